// Explicit target buffers of cameras, the camera target format, and the depth textures drawn
// before a camera's main render.
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const int32_t kRendererOpenGLES2 = 8;
const int32_t kRendererOpenGLES3 = 11;
const int32_t kRendererOpenGLCore = 17;
const int32_t kSoftParticlesKeyword = 21;
const int32_t kEventBeforeDepthTexture = 0;
const int32_t kEventAfterDepthTexture = 1;
const int32_t kEventBeforeDepthNormalsTexture = 2;
const int32_t kEventAfterDepthNormalsTexture = 3;
// These three serve both as indices into renderTextureFormatSupport and as the formats
// ChooseCameraTargetFormat returns, so their values must agree with that table.
const int32_t kRTFormatHalf = 2;
const int32_t kRTFormatFloatRGB111110 = 22;
const int32_t kRTFormatRGBA32Linear = 8;
const int32_t kReadWriteLinear = 1;
const int32_t kFilterPoint = 0;

// An id of none, an id whose object is gone and an id of some other object type all give null,
// which SetCameraTargetBuffers then treats as a screen buffer.
RenderTexture* ResolveOwner(InstanceID id)
{
    Object* object = id != kInstanceIDNone ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

RenderSurfaceHandle ColorSurfaceOrBackBuffer(RenderSurfaceHandle surface)
{
    return surface != nullptr ? surface : GetGfxDevice().GetBackBufferColorSurface();
}

RenderSurfaceHandle DepthSurfaceOrBackBuffer(RenderSurfaceHandle surface)
{
    return surface != nullptr ? surface : GetGfxDevice().GetBackBufferDepthSurface();
}

// A null surface on either side counts as a mismatch, so a missing surface is refused as a size
// error before its width is read.
bool SameSize(RenderSurfaceHandle a, RenderSurfaceHandle b)
{
    return a != nullptr && b != nullptr && a->width == b->width && a->height == b->height;
}
}

// Works in two stages: surfaces and owners are gathered into local arrays and checked there, and
// the camera is touched only once all the checks have passed. Mixed ownership is tested before
// size, so a call with both faults reports the ownership one.
TargetBuffersResult SetCameraTargetBuffers(Camera& camera, int32_t count, const CameraTargetBuffer* colors, CameraTargetBuffer depth)
{
    // The count comes from a script array; the camera keeps at most eight buffers.
    const int32_t limit = std::min(kMaxColorRenderTargets, std::max(GetGraphicsCaps().maxRenderTargets, 1));
    // With 4 device targets the limit is min(8, max(4, 1)) = 4 and a count of 5 is refused; a
    // device reporting 0 still allows 1. This has to precede the loop below, which writes count
    // entries into arrays of kMaxColorRenderTargets.
    if (count < 1 || count > limit || colors == nullptr)
    {
        ErrorStringObjectFormat(camera.GetInstanceID(), "Camera.SetTargetBuffers: %d color buffers given; this device takes 1 to %d.", count, limit);
        return TargetBuffersResult::kBadCount;
    }
    RenderSurfaceHandle colorSurfaces[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        colorSurfaces[i] = ColorSurfaceOrBackBuffer(colors[i].surface);
        owners[i] = ResolveOwner(colors[i].texture);
    }
    const RenderSurfaceHandle depthSurface = DepthSurfaceOrBackBuffer(depth.surface);
    const RenderTexture* depthOwner = ResolveOwner(depth.texture);

    if (count > 1)
    {
        for (int32_t i = 1; i < count; ++i)
        {
            // Comparing each buffer with the first is enough to make them all agree. Only having
            // an owner is compared, so buffers of different render textures pass.
            if ((owners[i] != nullptr) != (owners[0] != nullptr))
            {
                ErrorStringObject("You're trying to mix color buffers from RenderTexture and from screen.", camera.GetInstanceID());
                return TargetBuffersResult::kMixedColorBuffers;
            }
        }
    }
    // The colour buffers agree by now, so the first owner speaks for all of them.
    if ((owners[0] != nullptr) != (depthOwner != nullptr))
    {
        ErrorStringObject("You're trying to mix color and depth buffers from RenderTexture and from screen.", camera.GetInstanceID());
        return TargetBuffersResult::kMixedColorAndDepth;
    }
    for (int32_t i = 1; i < count; ++i)
    {
        if (!SameSize(colorSurfaces[i], colorSurfaces[0]))
        {
            ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.", camera.GetInstanceID());
            return TargetBuffersResult::kSizeMismatch;
        }
    }
    if (!SameSize(depthSurface, colorSurfaces[0]))
    {
        ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.", camera.GetInstanceID());
        return TargetBuffersResult::kSizeMismatch;
    }

    // Target texture and target buffers are alternatives, and the texture would win:
    // ReportReleasedCameraTargetSurface, for one, ignores the buffers of a camera that has a
    // target texture.
    if (camera.GetTargetTexture() != nullptr)
        camera.SetTargetTexture(nullptr);
    camera.SetTargetBuffers(count, colorSurfaces, depthSurface, owners);
    return TargetBuffersResult::kSet;
}

// A current target texture takes precedence and is bound as a single colour buffer with its own
// depth. Without one the camera's target buffers are used, and the current target texture may be
// updated to match them.
bool BindCameraTargetSurfaces(Camera& camera)
{
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t count = 1;
    if (RenderTexture* current = RenderTexture::EnsureCreated(camera.GetCurrentTargetTexture()))
    {
        colors[0] = current->GetColorSurface();
        depth = current->GetDepthSurface();
        owners[0] = current;
    }
    else
    {
        // A camera with no buffers reports a count below 1; the clamp still gives it slot 0, which
        // the back buffer can fill. The upper bound keeps the loop inside the local arrays.
        count = std::clamp(camera.GetTargetColorBufferCount(), 1, kMaxColorRenderTargets);
        for (int32_t i = 0; i < count; ++i)
        {
            colors[i] = camera.GetTargetColorBuffer(i);
            owners[i] = camera.GetTargetBufferTexture(i);
        }
        // Only the first colour slot and the depth fall back to the back buffer; an empty later
        // slot is passed on as null.
        colors[0] = ColorSurfaceOrBackBuffer(colors[0]);
        depth = DepthSurfaceOrBackBuffer(camera.GetTargetDepthBuffer());
        // With explicitly set buffers the current target texture stays null. Setting it to the
        // first owner would send the next bind down the texture branch, which binds one colour
        // buffer and that texture's own depth instead of the set.
        if (!camera.GetTargetBuffersSetExplicitly())
            camera.SetCurrentTargetTexture(owners[0]);
    }
    RenderTexture::SetActiveSurfaces(count, colors, depth, owners, 0, -1, 0, kRTBindKeepViewport);
    return colors[0] != nullptr && colors[0]->backBuffer;
}

void ReportReleasedCameraTargetTexture(RenderTexture& texture)
{
    // The lambda captures nothing, so the texture reaches it through the void pointer and is
    // compared by address alone.
    ForEachCamera(
        [](Camera& camera, void* released) {
            if (camera.GetEnabled() && camera.GetTargetTexture() == released)
                ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera.GetInstanceID());
        },
        &texture);
}

void ReportReleasedCameraTargetSurface(RenderSurfaceHandle surface)
{
    // A null surface would match cameras whose buffer entries are empty because they draw to the
    // back buffer, and they would be reported wrongly.
    if (surface == nullptr)
        return;
    ForEachCamera(
        [](Camera& camera, void* released) {
            // The buffers of a camera with a target texture are not in use;
            // ReportReleasedCameraTargetTexture covers that case.
            if (!camera.GetEnabled() || camera.GetTargetTexture() != nullptr)
                return;
            bool uses = camera.GetTargetDepthBuffer() == released;
            // The loop ends at the first match, so a camera is reported once even if the surface
            // fills several slots.
            for (int32_t i = 0; i < camera.GetTargetColorBufferCount() && !uses; ++i)
                uses = camera.GetTargetColorBuffer(i) == released;
            if (uses)
                ErrorStringObject("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
                                  camera.GetInstanceID());
        },
        surface);
}

// Tries the HDR formats first, then the linear 8-bit one, then the default. An HDR request is
// therefore no promise: when no HDR format is supported the result is the same as for a camera
// without HDR.
int32_t ChooseCameraTargetFormat(bool hdr, bool msaa, bool noFallback)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // The device is asked only when one exists, so a format can be chosen before there is a
    // graphics device.
    const bool gles2 = IsGfxDevice() && GetGfxDevice().GetRenderer() == kRendererOpenGLES2;
    // On OpenGL ES 2 a multisampled target gives up HDR, whatever the tier settings say.
    if (hdr && settings != nullptr && settings->GetActiveTierSettings().useHDR && !(msaa && gles2))
    {
        const int32_t mode = settings->GetActiveTierSettings().hdrMode;
        if (mode == 1 && caps.renderTextureFormatSupport[kRTFormatHalf])
            return kRTFormatHalf;
        if (mode == 2 && caps.renderTextureFormatSupport[kRTFormatFloatRGB111110])
            return kRTFormatFloatRGB111110;
        // Reached by mode 2 without support for its packed format, and by modes other than 1 and
        // 2. Mode 1 gets here only when half is unsupported, so it then drops to the formats
        // below.
        if (caps.renderTextureFormatSupport[kRTFormatHalf])
            return kRTFormatHalf;
    }
    // With noFallback set the default format is returned even where this one is supported.
    if (!noFallback && caps.renderTextureFormatSupport[kRTFormatRGBA32Linear])
        return kRTFormatRGBA32Linear;
    // No VR device supplies an eye-texture format in this player.
    return kRTFormatDefault;
}

namespace
{
bool IsDeferredPath(int32_t path)
{
    return path == kRenderingPathLegacyDeferred || path == kRenderingPathDeferred;
}

bool ShadowsPossible()
{
    // Missing quality settings count as shadows off, and so does a shadow distance of zero.
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().shadows != 0 && quality->GetCurrent().shadowDistance > 0.0f &&
           GetGraphicsCaps().hasDepthTextures;
}

// Whether the screen-space shadows of a forward camera need the depth texture.
bool ScreenSpaceShadowsNeedDepth(const CullResults& cull)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !settings->GetActiveTierSettings().useCascadedShadowMaps)
        return false;
    // Mode 0 is taken as the shader being switched off, as RenderDepthNormalsTexture also takes
    // it; without that shader nothing would read the depth for shadows.
    if (settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == 0)
        return false;
    // A replacement shader without lighting passes draws nothing that receives shadows.
    if (const Shader* replacement = cull.camera.replacementShader)
    {
        // A replacement shader that has no parsed form is treated like one without lighting
        // passes.
        const ParsedShader* parsed = replacement->GetParsedForm();
        if (parsed == nullptr || !parsed->HasLightingPasses())
            return false;
    }
    // The light culling marks a cull whose directional lights include one with shadows.
    const CullResultsSharedData* shared = cull.GetSharedData();
    return shared != nullptr && shared->lights.hasDirShadowLights && ShadowsPossible();
}

// A pooled texture of the current camera's pixel size, named, point filtered, bound and cleared.
RenderTexture* TakeDepthTarget(int32_t colorFormat, const char* name, const ColorRGBAf& clearColor)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // Null from the pool is passed on, and the callers then report the texture as not drawn.
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, kDepthFormat24Stencil, colorFormat, 0, kReadWriteLinear, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kFilterPoint);
    // The texture has to be bound before the clear, and it stays bound on return because the
    // callers draw straight into it.
    RenderTexture::SetActive(texture);
    const float color[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    GetGfxDevice().Clear(kClearColor | kClearDepth | kClearStencil, color, 1.0f, 0);
    return texture;
}

void SetGlobalTexture(ShaderPassContext& context, const char* name, RenderTexture* texture)
{
    if (context.properties != nullptr)
        context.properties->SetTextureByName(FastPropertyName::FromName(name), texture);
}

// Null is accepted because a camera has no earlier texture the first time one is drawn for it.
void ReturnToPool(RenderTexture* texture)
{
    if (texture != nullptr && GetTempRenderTexturePool() != nullptr)
        GetTempRenderTexturePool()->ReleaseTempBuffer(texture);
}

// The new texture stays attached to the camera after the draw and goes back to the pool only when
// the next depth draw replaces it. True means the texture was made and published, even when there
// were no shared results and it holds nothing but the clear values.
bool RenderDepthTexture(Camera& camera, void* shared, ShaderPassContext& context)
{
    // SetDepthTextures sets both textures at once, so the depth-normals one is read first and
    // handed back unchanged.
    RenderTexture* keepNormals = camera.GetBuiltinRenderTexture(kCameraDepthNormalsTexture);
    ReturnToPool(camera.GetBuiltinRenderTexture(kCameraDepthTexture));
    // The camera lets go of the returned texture before a new one is requested; if the pool then
    // has none, the camera is left with null and not with a texture somebody else may be given.
    camera.SetDepthTextures(nullptr, keepNormals);
    RenderTexture* texture = TakeDepthTarget(kRTFormatDepth, "Camera DepthTexture", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    if (texture == nullptr)
        return false;
    camera.SetDepthTextures(texture, keepNormals);
    SetupCameraRenderDefault(camera, context, 0);
    FireCameraEvent(camera, kEventBeforeDepthTexture);
    // Every opaque node through its shadow-caster pass.
    if (shared != nullptr)
        RenderDepthPassObjects(GetGfxDevice(), camera, *static_cast<CullResultsSharedData*>(shared), ReplacementChoice(), false, context);
    // Resets a flag the last object drawn may have left set, so that later draws do not inherit
    // it.
    GetGfxDevice().SetOddNegativeScale(false);
    // Both names are set before the closing event, so whatever runs on that event already finds
    // the new texture.
    SetGlobalTexture(context, "_CameraDepthTexture", texture);
    SetGlobalTexture(context, "_LastCameraDepthTexture", texture);
    FireCameraEvent(camera, kEventAfterDepthTexture);
    return true;
}

// Follows the steps of RenderDepthTexture, but needs a shader from the graphics settings. That is
// settled before anything is released: without settings or shader the camera keeps the
// depth-normals texture it had, while a failed request to the pool leaves it with none.
bool RenderDepthNormalsTexture(Camera& camera, void* shared, ShaderPassContext& context)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    Shader* shader = builtin.m_Mode != 0 ? builtin.m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return false;
    // RenderCameraDepthTextures draws depth first, so this is the depth texture of the current
    // render when one was drawn.
    RenderTexture* keepDepth = camera.GetBuiltinRenderTexture(kCameraDepthTexture);
    ReturnToPool(camera.GetBuiltinRenderTexture(kCameraDepthNormalsTexture));
    camera.SetDepthTextures(keepDepth, nullptr);
    RenderTexture* texture = TakeDepthTarget(kRTFormatARGB32, "Camera DepthNormalsTexture", ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    if (texture == nullptr)
        return false;
    camera.SetDepthTextures(keepDepth, texture);
    SetupCameraRenderDefault(camera, context, 0);
    FireCameraEvent(camera, kEventBeforeDepthNormalsTexture);
    // Every node with the depth-normals shader's sub-shader of its "RenderType".
    if (shared != nullptr)
        RenderReplacementObjects(GetGfxDevice(), camera, *static_cast<CullResultsSharedData*>(shared), shader, "RenderType", context);
    GetGfxDevice().SetOddNegativeScale(false);
    SetGlobalTexture(context, "_CameraDepthNormalsTexture", texture);
    SetGlobalTexture(context, "_LastCameraDepthNormalsTexture", texture);
    FireCameraEvent(camera, kEventAfterDepthNormalsTexture);
    return true;
}
}

// Starts from the camera's own depth texture mode, adds depth when screen-space shadows need it,
// and draws depth before depth-normals. For example, a forward camera with mode 0 and a shadowed
// directional light gets wanted = depth and, if the draw succeeds, the answer kDrewDepthTexture.
uint32_t RenderCameraDepthTextures(Camera& camera, const CullResults& cull, void* sharedRenderData, int32_t)
{
    ShaderPassContext& context = GetDefaultPassContext();
    // The default pass context is shared between cameras, so the keyword an earlier camera enabled
    // is cleared before this one decides.
    context.keywords.Disable(kSoftParticlesKeyword);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softParticles = !camera.GetOrthographic() && quality != nullptr && quality->GetCurrent().softParticles;
    const bool deferred = IsDeferredPath(camera.CalculateRenderingPath());
    // A deferred camera needs the keyword set here, because wanted becomes 0 below and the
    // function returns before the forward branch that enables it.
    if (softParticles && deferred)
        context.keywords.Enable(kSoftParticlesKeyword);

    // The deferred paths make their own depth and depth-normals textures from the G-buffer pass.
    uint32_t wanted = camera.GetDepthTextureMode() & (kDepthTextureModeDepth | kDepthTextureModeDepthNormals);
    // This also discards what the camera's mode asked for, so the answer for a deferred camera is
    // 0.
    if (deferred)
        wanted = 0;
    else if (ScreenSpaceShadowsNeedDepth(cull))
        wanted |= kDepthTextureModeDepth;
    if (wanted == 0 || !GetGraphicsCaps().hasDepthTextures || !IsCameraValidToRender(camera))
        return 0;

    uint32_t drawn = 0;
    if (wanted & kDepthTextureModeDepth)
    {
        if (softParticles)
            context.keywords.Enable(kSoftParticlesKeyword);
        // Bits are set only for draws that succeeded: with both textures wanted and the
        // depth-normals shader switched off, the answer is 1.
        if (RenderDepthTexture(camera, sharedRenderData, context))
            drawn |= kDrewDepthTexture;
    }
    if ((wanted & kDepthTextureModeDepthNormals) && RenderDepthNormalsTexture(camera, sharedRenderData, context))
        drawn |= kDrewDepthNormalsTexture;
    const int32_t renderer = GetGfxDevice().GetRenderer();
    // The depth draws bound their own textures, and on the OpenGL renderers the camera's current
    // target is bound again here. On other renderers, or after the early return above, callers
    // cannot count on this function having bound it.
    if (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererOpenGLCore)
        RenderTexture::SetActive(camera.GetCurrentTargetTexture());
    return drawn;
}
