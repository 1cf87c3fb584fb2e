/*
 * Runs the deferred shading path for one camera. Objects are sorted and classified, those the path
 * cannot take go to the forward list, and the rest fill the G-buffer; depth, reflections, lighting
 * and the final pass then build on it in that order. A context structure carries the G-buffer
 * textures, per-object flags and materials between the steps. Pass keywords and the stencil flag
 * are shared with the rest of the renderer, so they are saved at the start and put back on both
 * ways out that follow. If the path cannot run, its objects are handed forward instead of being
 * lost.
 */
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredDepthTextures.h"
#include "Runtime/Camera/Deferred/DeferredPathCommon.h"
#include "Runtime/Camera/Deferred/DeferredReflections.h"
#include "Runtime/Camera/Deferred/DeferredShadingContext.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const uint32_t kBuiltinMaterialHideFlags = 61;
const int32_t kDeferredShadingMinimumPasses = 2;
const int32_t kDeferredReflectionsMinimumPasses = 1;
const int32_t kMinimumRenderTargetsForShadowMask = 5;

// Slot 0 holds the lighting material and slot 1 the reflections material.
PPtr<Material> s_Materials[2];

// The material of a built-in shader setting, made once per shader; null when the setting is
// disabled or its shader has fewer passes than the path needs.
Material* GetBuiltinMaterial(int32_t kind, int32_t slot, int32_t minimumPasses)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* builtin = settings != nullptr ? &settings->GetBuiltinShaderSettings(kind) : nullptr;
    Shader* shader = builtin != nullptr && builtin->m_Mode != 0 ? builtin->m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = s_Materials[slot].Get();
    // A changed shader setting is noticed here, and the material is rebuilt for the new shader.
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
        s_Materials[slot] = material;
    }
    // The pass count is checked after the material has been stored, so an unsuitable shader gives
    // null each time without a new material being made each frame.
    return material != nullptr && material->GetPassCount() >= minimumPasses ? material : nullptr;
}

// Chooses where the shadow mask is kept. With shadow-masked light maps, a device with 5 render
// targets stores it in the G-buffer, one with 4 uses the forward mode, and without such light maps
// there is none.
int32_t ShadowMaskModeOf()
{
    if (!CurrentLightmapsUseShadowMask())
        return kDeferredShadowMaskNone;
    return GetGraphicsCaps().maxRenderTargets >= kMinimumRenderTargetsForShadowMask ? kDeferredShadowMaskGBuffer : kDeferredShadowMaskForward;
}

bool IsMainLightMixed(const PrePassContext& context)
{
    // A cull without a main light counts as not mixed.
    const ActiveLight* main = MainLightOf(context);
    return main != nullptr && main->lightmapBakeType == 1;
}

// The names a frame publishes its depth and G-buffer under, registered with the static set so
// that every frame finds them ready.
struct PublishedTextureNames
{
    PublishedTextureNames()
    {
        depth.Init("_CameraDepthTexture");
        lastDepth.Init("_LastCameraDepthTexture");
        static const char* const kNames[kGBufferCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                          "_CameraGBufferTexture3", "_CameraGBufferTexture4"};
        for (int32_t i = 0; i < kGBufferCount; ++i)
            gbuffer[i].Init(kNames[i]);
    }
    FastPropertyName depth, lastDepth;
    FastPropertyName gbuffer[kGBufferCount];
};
PublishedTextureNames s_PublishedNames;

void PublishDepthAndGBuffer(const DeferredShadingContext& context, RenderTexture* depthTexture)
{
    ShaderPropertySheet* properties = context.pass.passContext->properties;
    if (properties == nullptr)
        return;
    if (GetGraphicsCaps().hasDepthTextures && depthTexture != nullptr)
    {
        properties->SetTextureByName(s_PublishedNames.depth, depthTexture);
        properties->SetTextureByName(s_PublishedNames.lastDepth, depthTexture);
    }
    // Empty slots are skipped, so their names keep whatever was bound to them before.
    for (int32_t i = 0; i < kGBufferCount; ++i)
        if (context.gbuffer[i] != nullptr)
            properties->SetTextureByName(s_PublishedNames.gbuffer[i], context.gbuffer[i]);
}

void HandEverythingForward(const ForwardRenderObject* objects, uint32_t count, dynamic_array<ForwardRenderObject>& forward)
{
    for (uint32_t i = 0; i < count; ++i)
        forward.push_back(objects[i]);
}
}

Material* GetDeferredShadingMaterial()
{
    return GetBuiltinMaterial(kBuiltinShaderDeferred, 0, kDeferredShadingMinimumPasses);
}

// Drops the references only; the next frame that needs a material makes it again.
void ResetDeferredShadingMaterials()
{
    for (PPtr<Material>& material : s_Materials)
        material = PPtr<Material>();
    ResetDeferredReflectionsState();
}

void RenderDeferredShading(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque,
                           dynamic_array<ForwardRenderObject>& forward, PrePassOutputs& out)
{
    // Cleared first, so the early returns leave no outputs from an earlier frame.
    out = PrePassOutputs();
    Camera* camera = loop.GetCamera();
    ShaderPassContext* passContext = GetDefaultPassContextPtr();
    Material* shading = GetDeferredShadingMaterial();
    if (camera == nullptr || passContext == nullptr || !IsGfxDevice() || shading == nullptr)
    {
        // Without the path's shader the forward loop draws what it can.
        HandEverythingForward(opaque.data(), uint32_t(opaque.size()), forward);
        return;
    }
    const ShaderKeywordSet savedKeywords = passContext->keywords;
    const bool savedPassSetsStencil = passContext->passSetsStencil;

    DeferredShadingContext context;
    context.pass = MakePrePassContext(loop, results, *camera, *passContext);
    // The context points into the caller's array, which must not grow or shrink until the path is
    // done.
    context.objects = opaque.data();
    context.count = uint32_t(opaque.size());
    context.shadingMaterial = shading;
    context.shadowMaskMode = ShadowMaskModeOf();
    context.mainLightMixed = IsMainLightMixed(context.pass);
    GfxDevice& device = *context.pass.device;

    const PrePassSortInput sort = {context.pass.nodes, PrePassUsesDistanceSorting(camera->GetOpaqueSortMode(), GetGraphicsCaps().isPowerVRGpu)};
    // Sorting has to come before classification, because the flags and subshader indices are
    // stored by object position.
    SortPrePassObjects(sort, context.objects, context.count);
    const ActiveLights& lights = context.pass.shared->lights;
    ClassifyDeferredObjects(context, GetLayersExcludedByLights(lights.lights.data(), uint32_t(lights.lights.size())), forward);

    const Vector4f fade = SetupDeferredFadeValues(loop, device);
    // While the G-buffer and reflections are drawn, the last two components are held at 1: a fade
    // of (a, b, c, d) is bound as (a, b, 1, 1). The full vector returns before lighting.
    SetBuiltinVector(device.GetBuiltinParamValues(), kBuiltinVecLightmapFade, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    SetupDeferredAmbient(device);

    context.reflectionsMaterial = GetBuiltinMaterial(kBuiltinShaderDeferredReflections, 1, kDeferredReflectionsMinimumPasses);
    // Reflections need both an enabled setting and a usable material; otherwise the step is
    // skipped.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        context.reflections = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode != 0 && context.reflectionsMaterial != nullptr;
    // From here on the path binds the stencil states; passes only hand over their references.
    passContext->passSetsStencil = false;

    if (!RenderGBuffer(context))
    {
        // Nothing was drawn: every object the path kept goes to the forward loop.
        for (uint32_t i = 0; i < context.count; ++i)
            if ((context.flags[i] & kDeferredObjectToForward) == 0 && context.subShaders[i] >= 0)
                forward.push_back(context.objects[i]);
        passContext->passSetsStencil = savedPassSetsStencil;
        passContext->keywords = savedKeywords;
        BindCameraTarget(context.pass);
        return;
    }
    // The default result, which stands on renderers where the resolve below leaves the outputs
    // untouched.
    out.depthTexture = context.gbuffer[kGBufferAlbedo];

    AddReceiverBoundsMargin(context.receivers);
    const ActiveLight* mainLight = MainLightOf(context.pass);
    const bool wantsDepth = (camera->GetDepthTextureMode() & kDepthTextureModeDepth) != 0;
    if (GetGraphicsCaps().hasDepthTextures && (IsDirectionalWithShadows(mainLight) || wantsDepth))
    {
        // The forward objects must be in the depth before it is resolved, or shadows and depth
        // effects would miss them. If the camera asks for depth, all of them are added; if just
        // the directional shadows need it, a smaller set is enough.
        RenderForwardObjectsDepth(context.pass, forward.data(), uint32_t(forward.size()), context.gbuffer[kGBufferAlbedo],
                                  context.gbuffer[kGBufferAlbedo]->GetColorSurface(), context.pass.targetDepth, wantsDepth);
        if (context.pass.hdr)
            BindCameraTarget(context.pass);
    }
    ResolveDeferredDepthTexture(context.pass, out.depthTexture, out.depthFromDeferred);
    // Published before reflections and lighting, whose shaders read these textures by name.
    PublishDepthAndGBuffer(context, out.depthTexture);

    if (context.reflections)
    {
        RenderTexture* reflections = RenderDeferredReflections(context);
        BlendDeferredReflections(context, reflections);
    }
    // Lighting needs the real shadow fade in all four components again.
    SetBuiltinVector(device.GetBuiltinParamValues(), kBuiltinVecLightmapFade, fade);
    RenderDeferredLighting(context, fade);
    passContext->passSetsStencil = true;

    if (context.pass.hdr)
    {
        // HDR has no final pass to draw, but its two camera events still run so that commands
        // attached to them are not lost.
        RunPrePassCameraEvent(context.pass, kCameraEventBeforeFinalPass);
        RunPrePassCameraEvent(context.pass, kCameraEventAfterFinalPass);
    }
    else
        RenderDeferredFinalPass(context);

    if ((camera->GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
        out.depthNormalsTexture = CombineDepthNormalsTexture(context.pass);

    // The steps above may have left another target bound, and both the stencil clear and the
    // forward loop after it need the camera's.
    BindCameraTarget(context.pass);
    if (camera->GetClearStencilAfterLightingPass())
    {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearStencil, none, 1.0f, 0);
    }
    device.SetViewMatrix(context.pass.viewMatrix);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // The component is written straight into the parameter storage, so the changed flag has to be
    // raised by hand for the new value to be picked up.
    builtins.GetVector(kBuiltinVecWorldTransformParams)[3] = 1.0f;
    builtins.changed = 1;
    device.SetInvertCulling(false);
    passContext->passSetsStencil = savedPassSetsStencil;
    passContext->keywords = savedKeywords;
}
