/*
 * Runs one camera's light pre-pass. DoPrePassRenderLoop gathers the frame's pointers into a
 * PrePassContext, sorts the opaque list and publishes the fade and ambient values; base pass,
 * depth, lighting and final pass then follow in that order. Each stage feeds a later one: the base
 * pass fills the leftovers and the receivers, the depth step adds the leftovers' depth, and
 * lighting reads the normals and that depth. The light buffer travels in a LightBufferState handed
 * by reference to each light draw. The legacy deferred material stays cached in a file-wide
 * pointer between frames.
 */
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/Deferred/DeferredPathCommon.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredDepthTextures.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using namespace prepass;

const uint32_t kLegacyDeferredHideFlags = 61;
const int32_t kLegacyDeferredMinimumPasses = 2;
const int32_t kFakeLightBufferSize = 16;
// Added on both sides along each axis, so a flat receiver still gives a box with some thickness.
const float kReceiverBoundsMargin = 0.01f;

// Kept across frames and cameras. A new material is made when the pointer gives none or when the
// setting names another shader.
PPtr<Material> s_LegacyDeferredMaterial;

// The legacy deferred material of the built-in setting, made once per shader; null when the
// setting gives no shader with both of its passes.
Material* GetLegacyDeferredMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* builtin = settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred) : nullptr;
    // A mode of 0 counts as no shader, even when m_Shader still points to one.
    Shader* shader = builtin != nullptr && builtin->m_Mode != 0 ? builtin->m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = s_LegacyDeferredMaterial.Get();
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, kLegacyDeferredHideFlags);
        s_LegacyDeferredMaterial = material;
    }
    // The pass count is tested on each call and not just at creation: a shader with one pass still
    // gets a cached material, but the caller sees null and skips the lighting stage.
    return material != nullptr && material->GetPassCount() >= kLegacyDeferredMinimumPasses ? material : nullptr;
}

// Gives -1 for an unknown name. The callers keep the answer in a function-local static, so a name
// is looked up once per process.
int32_t BuiltinVectorIndex(const char* name)
{
    int index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}

// The sRGB curve up to 1, then a plain 2.2 power for brighter values. For example 0.04 takes the
// linear part and gives about 0.0031, 0.5 gives about 0.214, and 2 gives about 4.59. Exactly 1 is
// returned untouched, so white stays exact.
float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// Records are keyed by the instance ID of the light's owner. Null means there is no cache, no
// light data or no record, and RenderPrePassLight is still called with it.
const CachedShadowRecord* CachedShadowsOf(const PrePassContext& context, const ActiveLight& light)
{
    return context.shadowCache != nullptr && light.light != nullptr ? context.shadowCache->Find(light.light->m_OwnerInstanceID) : nullptr;
}

void PublishLightingInputs(const PrePassContext& context, RenderTexture* normals, RenderTexture* depthTexture)
{
    ShaderPropertySheet* properties = context.passContext->properties;
    if (properties == nullptr)
        return;
    // Without a depth texture both depth names keep whatever they held before; the normals are set
    // regardless.
    if (GetGraphicsCaps().hasDepthTextures && depthTexture != nullptr)
    {
        properties->SetTextureByName(FastPropertyName::FromName("_CameraDepthTexture"), depthTexture);
        properties->SetTextureByName(FastPropertyName::FromName("_LastCameraDepthTexture"), depthTexture);
    }
    properties->SetTextureByName(FastPropertyName::FromName("_CameraNormalsTexture"), normals);
    properties->SetTextureByName(FastPropertyName::FromName("_LastCameraNormalsTexture"), normals);
}

// Every visible light into the light buffer, the main light last; the buffer, or the 16 x 16
// stand-in when no light was drawn (null when the pool had neither).
RenderTexture* RenderLighting(const PrePassContext& context, Material& material, const LayerStencilChannels& channels, const PrePassReceivers& receivers,
                              const Vector4f& fade)
{
    GfxDevice& device = *context.device;
    // Light shapes must be filled to cover their pixels, so wireframe is off while lights are
    // drawn and the saved value goes back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetInvertCulling(false);
    LightBufferState state;
    InitLightBufferState(context, material, channels, receivers, fade, state);
    {
        // The block limits the life of the saved matrices: the world matrix is the identity for
        // both camera events and for the lights between them.
        DeviceMatricesState savedMatrices(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        RunPrePassCameraEvent(context, kCameraEventBeforeLighting);

        DrawVisibleLights(context, state);

        ClearShadowKeywords(*context.passContext);
        // The lights are done with their own fade values, so the final pass gets the x and y
        // computed for the frame, with z and w set to 1. When no legacy material exists this
        // function does not run, and the vector set by SetupDeferredFadeValues is not replaced
        // here.
        SetBuiltinVector(device.GetBuiltinParamValues(), kBuiltinVecLightmapFade, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
        // The stencil test used for the lights must not mask the draws that follow.
        device.SetStencilState(state.disabledStencil, 0);
        // A pool that gave no light buffer leaves the final pass with the built-in texture.
        if (state.lightBuffer == nullptr && !state.lightBufferRefused)
        {
            // Reached when no light asked for a buffer. A single flat colour reads the same at any
            // coordinate, so 16 x 16 texels serve any camera size.
            state.lightBuffer = TakeBuiltinTemporary(kBuiltinRTLightBuffer, kFakeLightBufferSize, kFakeLightBufferSize, 0, kRTFormatARGB32, 0, "Fake Light Buffer");
            if (state.lightBuffer != nullptr)
            {
                RenderTexture::SetActive(state.lightBuffer, 0, -1, 0, 0);
                // The value for "no light" depends on the encoding: 1 without HDR and 0 with it,
                // the same choice as the white or black texture the final pass falls back to.
                const float clear = context.hdr ? 0.0f : 1.0f;
                const float color[4] = {clear, clear, clear, clear};
                device.Clear(kClearColor | kClearDepth | kClearStencil, color, 1.0f, 0);
            }
        }
        RunPrePassCameraEvent(context, kCameraEventAfterLighting);
    }
    device.SetWireframe(wireframe);
    return state.lightBuffer;
}
}

// Call it while the camera's target is bound, because the surfaces and the viewport are read from
// the device's current state. The context holds plain pointers, so the loop, cull results, camera
// and pass context must outlive it.
PrePassContext MakePrePassContext(ForwardRenderLoop& loop, CullResults& results, Camera& camera, ShaderPassContext& passContext)
{
    PrePassContext context;
    context.camera = &camera;
    context.results = &results;
    context.shared = &loop.GetSharedData();
    context.nodes = &context.shared->nodeQueue;
    context.passContext = &passContext;
    context.device = &GetGfxDevice();
    context.shadowCache = static_cast<ShadowCache*>(camera.GetShadowCache());
    context.viewMatrix = camera.GetWorldToCameraMatrix();
    const ShadowCullingInput* input = loop.GetShadowCullingInput();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The distance of the shadow cull wins; without one the quality settings supply it, and with
    // no quality level it is 0.
    context.shadowDistance = input != nullptr ? input->shadowDistance : (quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetShadowDistance() : 0.0f);
    context.target = camera.GetCurrentTargetTexture();
    if (context.target != nullptr && !context.target->IsCreated())
        (void)context.target->Create();
    context.targetColor = context.device->GetActiveRenderColorSurface(0);
    context.targetDepth = context.device->GetActiveRenderDepthSurface();
    context.cameraViewport = context.device->GetViewport();
    context.hdr = camera.IsUsingHDRTarget();
    context.stereo = camera.GetStereoEnabled();
    return context;
}

// Publishes the shadow fade and the sphere it is centred on, and returns the fade so that the
// lighting stage can use the same numbers. Without shadow culling input the fade is (0, 0, 0, 1)
// and the sphere is all zero.
Vector4f SetupDeferredFadeValues(const ForwardRenderLoop& loop, GfxDevice& device)
{
    Vector4f fade(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f sphere(0.0f, 0.0f, 0.0f, 0.0f);
    if (const ShadowCullingInput* input = loop.GetShadowCullingInput())
    {
        float shadowDistance = 0.0f, radius = 0.0f;
        input->GetShadowSphere(sphere, shadowDistance, radius);
        GetShadowFadeParameters(input->cameraFar, fade, 1.0f, shadowDistance, radius);
    }
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    SetBuiltinVector(builtins, kBuiltinVecLightmapFade, fade);
    static const int32_t fadeCenter = BuiltinVectorIndex("tovan_ShadowFadeCenterAndType");
    if (fadeCenter >= 0)
        SetBuiltinVector(builtins, fadeCenter, sphere);
    return fade;
}

// Leaves the previous ambient value in place when there are no render settings or the built-in
// name is unknown. In linear colour space the three colour channels are converted, while alpha
// passes through as it is.
void SetupDeferredAmbient(GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    static const int32_t ambient = BuiltinVectorIndex("tovan_Ambient");
    if (settings == nullptr || ambient < 0)
        return;
    ColorRGBAf color = settings->GetAmbientSkyColor();
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinear(color.r);
        color.g = GammaToLinear(color.g);
        color.b = GammaToLinear(color.b);
    }
    SetBuiltinVector(device.GetBuiltinParamValues(), ambient, Vector4f(color.r, color.g, color.b, color.a));
}

// Passes all pixels on both faces. The memset also clears padding bytes, so two descriptions built
// this way are equal byte for byte.
const DeviceStencilState* CreateDisabledStencilState(GfxDevice& device)
{
    GfxStencilStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.readMask = 0xFF;
    desc.writeMask = 0xFF;
    desc.front.compareFunction = kCompareAlways;
    desc.back.compareFunction = kCompareAlways;
    return device.CreateStencilState(desc);
}

// Must run after the base pass, which fills the leftovers, and before lighting, which samples the
// result. On OpenGL ES 2.0 the objects' depth is drawn into a texture of its own and the leftovers
// are added to that; elsewhere the leftovers are drawn into the camera's depth first and the
// texture is resolved from it afterwards.
void MakeDeferredDepthTexture(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count, const dynamic_array<ForwardRenderObject>& leftovers,
                      const ActiveLight* mainLight, PrePassOutputs& out)
{
    const bool gles2 = context.device->GetRenderer() == kGfxRendererOpenGLES20;
    RenderTexture* owner = context.target;
    RenderSurfaceHandle color = context.targetColor;
    RenderSurfaceHandle depth = context.targetDepth;
    if (gles2)
    {
        out.depthTexture = RenderBasePassDepth(context, objects, count);
        out.depthFromDeferred = out.depthTexture != nullptr;
        if (out.depthTexture != nullptr)
        {
            // Redirects the leftovers into the new texture. If none could be made, they go to the
            // camera's own surfaces.
            owner = out.depthTexture;
            color = out.depthTexture->GetColorSurface();
            depth = out.depthTexture->GetDepthSurface();
        }
    }
    const bool cameraWantsDepth = (context.camera->GetDepthTextureMode() & kDepthTextureModeDepth) != 0;
    // The leftovers' depth costs extra draws, so it is added just for a shadowed directional main
    // light or a camera that asks for a depth texture.
    if (GetGraphicsCaps().hasDepthTextures && (IsDirectionalWithShadows(mainLight) || cameraWantsDepth))
        RenderForwardObjectsDepth(context, leftovers.data(), uint32_t(leftovers.size()), owner, color, depth, cameraWantsDepth);
    if (!gles2)
        ResolveDeferredDepthTexture(context, out.depthTexture, out.depthFromDeferred);
}

// Stores addresses of the material, channels and receivers, so these must live as long as the
// state. Without quality levels or graphics settings the matching fields keep their defaults. The
// light buffer is not made here.
void InitLightBufferState(const PrePassContext& context, Material& material, const LayerStencilChannels& channels, const PrePassReceivers& receivers,
                          const Vector4f& fade, LightBufferState& state)
{
    state.material = &material;
    state.channels = &channels;
    state.receivers = &receivers;
    state.fade = fade;
    state.disabledStencil = CreateDisabledStencilState(*context.device);
    if (const QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && quality->GetLevelCount() > 0)
    {
        state.shadowsMode = quality->GetCurrent().shadows;
        state.shadowProjection = quality->GetCurrent().shadowProjection;
    }
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        state.cascadedShadowMaps = graphics->GetActiveTierSettings().useCascadedShadowMaps;
}

// The main light sits in slot 0 and is drawn after the loop, without the on-screen test. With
// three lights and a main light the order is 1, 2, 0; without a main light it is 0, 1, 2.
void DrawVisibleLights(const PrePassContext& context, LightBufferState& state)
{
    const ActiveLights& lights = context.shared->lights;
    const uint32_t first = lights.hasMainLight ? 1u : 0u;
    for (uint32_t i = first; i < lights.lights.size(); ++i)
        if (lights.lights[i].isOnScreen)
            RenderPrePassLight(context, lights.lights[i], CachedShadowsOf(context, lights.lights[i]), state);
    if (lights.hasMainLight && !lights.lights.empty())
        RenderPrePassLight(context, lights.lights[0], CachedShadowsOf(context, lights.lights[0]), state);
}

// Points into the shared light array, so the result is valid until that array changes.
const ActiveLight* MainLightOf(const PrePassContext& context)
{
    const ActiveLights& lights = context.shared->lights;
    return lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
}

// Both the culled light's flag and the light's own shadow type must agree; either one alone is not
// enough. Null is accepted and gives false.
bool IsDirectionalWithShadows(const ActiveLight* light)
{
    return light != nullptr && light->lightType == kLightDirectional && light->castsShadows && light->light != nullptr &&
           light->light->m_Shadows.m_Type != 0;
}

// An empty box stays empty. A floor with minimum and maximum y of 0 becomes -0.01 to 0.01.
void AddReceiverBoundsMargin(PrePassReceivers& receivers)
{
    if (receivers.IsEmpty())
        return;
    const Vector3f margin(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
    receivers.bounds = MinMaxAABB(receivers.bounds.m_Min - margin, receivers.bounds.m_Max + margin);
}

// Covers the light volume meshes and the depth-normals material as well, so later frames have to
// obtain them again.
void ResetPrePassMaterials()
{
    s_LegacyDeferredMaterial = PPtr<Material>();
    ResetLightVolumeMeshes();
    ResetDepthNormalsMaterial();
}

void DoPrePassRenderLoop(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque,
                         dynamic_array<ForwardRenderObject>& leftovers, PrePassOutputs& out)
{
    out = PrePassOutputs();
    Camera* camera = loop.GetCamera();
    ShaderPassContext* passContext = GetDefaultPassContextPtr();
    if (camera == nullptr || passContext == nullptr || !IsGfxDevice())
    {
        // Nothing can be rendered here, so the whole list is handed to the forward loop and `out`
        // keeps its null textures.
        for (const ForwardRenderObject& object : opaque)
            leftovers.push_back(object);
        return;
    }
    const PrePassContext context = MakePrePassContext(loop, results, *camera, *passContext);
    GfxDevice& device = *context.device;

    const PrePassSortInput sort = {context.nodes, PrePassUsesDistanceSorting(camera->GetOpaqueSortMode(), GetGraphicsCaps().isPowerVRGpu)};
    // Must come first: the base, depth and final passes all walk this same array and rely on one
    // order.
    SortPrePassObjects(sort, opaque.data(), uint32_t(opaque.size()));
    const Vector4f fade = SetupDeferredFadeValues(loop, device);
    SetupDeferredAmbient(device);

    LayerStencilChannels channels;
    const ActiveLights& lights = context.shared->lights;
    // Built from the culling masks of all lights before the base pass, since the base pass and the
    // lighting stage must be given the same channels.
    BuildLayerStencilChannels(GetLayersExcludedByLights(lights.lights.data(), uint32_t(lights.lights.size())), channels);
    // Until the final pass this path binds the stencil states; passes only hand over references.
    passContext->passSetsStencil = false;

    PrePassReceivers receivers;
    RenderTexture* normals = RenderPrePassBasePass(context, opaque.data(), uint32_t(opaque.size()), channels, leftovers, receivers);
    if (normals == nullptr)
    {
        // Leaving early must still undo the flag set above, or later passes in this context would
        // not set their stencil.
        passContext->passSetsStencil = true;
        BindCameraTarget(context);
        return;
    }
    AddReceiverBoundsMargin(receivers);
    MakeDeferredDepthTexture(context, opaque.data(), uint32_t(opaque.size()), leftovers, MainLightOf(context), out);

    RenderTexture* lightBuffer = nullptr;
    // With no usable material the buffer stays null, and the final pass still draws the objects.
    if (Material* material = GetLegacyDeferredMaterial())
    {
        LoadLightVolumeMeshes();
        PublishLightingInputs(context, normals, out.depthTexture);
        lightBuffer = RenderLighting(context, *material, channels, receivers, fade);
    }
    passContext->passSetsStencil = true;
    if (camera->GetClearStencilAfterLightingPass())
    {
        // The lighting stage leaves another target active, so the camera's must be bound before
        // its stencil can be cleared.
        BindCameraTarget(context);
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearStencil, none, 1.0f, 0);
    }
    RenderPrePassFinalPass(context, opaque.data(), uint32_t(opaque.size()), lightBuffer);

    if ((camera->GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
    {
        out.depthNormalsTexture = CombineDepthNormalsTexture(context);
        // Building the combined texture changes the target; whatever draws next expects the
        // camera's.
        BindCameraTarget(context);
    }
    device.SetViewMatrix(context.viewMatrix);
    device.SetInvertCulling(false);
}
