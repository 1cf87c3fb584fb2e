// The lighting and final phases of deferred shading: every visible light accumulated into
// G-buffer 3, and G-buffer 3 moved into the camera's target.
#include "Runtime/Camera/Deferred/DeferredShadingContext.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/Deferred/DeferredPathCommon.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// These index the passes of the built-in shading material: 0 lights a pixel and 1 moves the
// finished light into the camera's target.
const int32_t kLightPass = 0;
const int32_t kFinalPass = 1;
// Bit 128 is part of the stencil reference of G-buffer objects, so the final pass can tell drawn
// pixels from background. It is a float only because it travels as a shader property.
const float kStencilNonBackground = 128.0f;

// The names the lighting and final passes set every frame, registered with the static set.
struct ShadingPassNames
{
    ShadingPassNames()
    {
        normals.Init("_CameraNormalsTexture");
        lastNormals.Init("_LastCameraNormalsTexture");
        stencilNonBackground.Init("_StencilNonBackground");
        lightBuffer.Init("_LightBuffer");
    }
    FastPropertyName normals, lastNormals, stencilNonBackground, lightBuffer;
};
ShadingPassNames s_ShadingNames;
}

void RenderDeferredLighting(DeferredShadingContext& context, const Vector4f& fade)
{
    const PrePassContext& pass = context.pass;
    GfxDevice& device = *pass.device;
    // Must come before the lights: a light whose mesh is not loaded by now falls back to a screen
    // quad.
    LoadLightVolumeMeshes();
    ShaderPropertySheet* properties = pass.passContext->properties;
    if (properties != nullptr && context.gbuffer[kGBufferNormals] != nullptr)
    {
        properties->SetTextureByName(s_ShadingNames.normals, context.gbuffer[kGBufferNormals]);
        properties->SetTextureByName(s_ShadingNames.lastNormals, context.gbuffer[kGBufferNormals]);
    }
    // Light volumes and quads have to cover their pixels fully, so wireframe is off for the phase
    // and the old setting goes back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertCulling(false);

    LightBufferState state;
    InitLightBufferState(pass, *context.shadingMaterial, context.channels, context.receivers, fade, state);
    // With a buffer handed in, the light drawing binds it instead of making one of its own. For an
    // HDR camera this slot is the camera's own target and may be null, which is why
    // intoCameraTarget selects the binding there.
    state.lightBuffer = context.gbuffer[kGBufferLight];
    state.intoCameraTarget = pass.hdr;
    state.lightPass = kLightPass;
    state.blendFromMaterial = true;
    {
        // The scope ends before the wireframe setting is restored, and puts back the matrices that
        // the identity world matrix and the lights replaced.
        DeviceMatricesState savedMatrices(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        RunPrePassCameraEvent(pass, kCameraEventBeforeLighting);
        DrawVisibleLights(pass, state);
        // The last light leaves its keywords and stencil test behind; both are removed before the
        // commands of the after-lighting event run.
        ClearShadowKeywords(*pass.passContext);
        device.SetStencilState(state.disabledStencil, 0);
        RunPrePassCameraEvent(pass, kCameraEventAfterLighting);
    }
    device.SetWireframe(wireframe);
}

void RenderDeferredFinalPass(DeferredShadingContext& context)
{
    const PrePassContext& pass = context.pass;
    GfxDevice& device = *pass.device;
    BindCameraTarget(pass);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    ShaderPropertySheet* properties = pass.passContext->properties;
    if (properties != nullptr)
        properties->SetFloat(s_ShadingNames.stencilNonBackground, kStencilNonBackground, 0);
    ClearCamera(*pass.camera, true);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    if (properties != nullptr)
    {
        // The shader always gets some texture here: without G-buffer 3 it reads the built-in white
        // one.
        Texture* light = context.gbuffer[kGBufferLight] != nullptr ? static_cast<Texture*>(context.gbuffer[kGBufferLight])
                                                                   : static_cast<Texture*>(GetBuiltinWhiteTexture());
        properties->SetTextureByName(s_ShadingNames.lightBuffer, light);
    }
    RunPrePassCameraEvent(pass, kCameraEventBeforeFinalPass);
    // No source texture is passed, because the pass reads its input through the _LightBuffer
    // property set above.
    BlitTextureWithMaterial(*pass.passContext, nullptr, pass.target, 0, *context.shadingMaterial, kFinalPass, kBlitKeepViewport, -1, scale, offset);
    // Bound again so that the commands of the after event start from the camera's target, whatever
    // the blit left bound.
    BindCameraTarget(pass);
    RunPrePassCameraEvent(pass, kCameraEventAfterFinalPass);
    device.SetWireframe(wireframe);
}
