// Binding render textures (or the back buffer) as the device's render targets: resolving the
// multisampled textures that stop being targets, then the viewport and projection flip that suit the
// new target.
#include <algorithm>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
// Setup flag bits formed from the binding flags.
const uint32_t kSetupColorLoadForced = 1;
const uint32_t kSetupDepthLoadForced = 2;
// Makes ResolveLeavingTargets also resolve surfaces that remain bound in the new setup.
const uint32_t kSetupResolveStaying = 8;
const uint32_t kSetupDeviceFlag = 16;
// Makes ApplyRenderTargetSetup skip the resolve step altogether.
const uint32_t kSetupNoResolve = 32;
const uint8_t kLoadActionDontCare = 2;
const float kClearBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Binding flags without a setup bit, such as kRTBindKeepViewport, are lost in this translation.
// That is why ApplyRenderTargetSetup is also given the original binding flags.
uint32_t SetupFlagsOf(uint32_t bindFlags)
{
    uint32_t flags = 0;
    flags |= (bindFlags & kRTBindColorDontCare) != 0 ? kSetupColorLoadForced : 0;
    flags |= (bindFlags & kRTBindDepthDontCare) != 0 ? kSetupDepthLoadForced : 0;
    flags |= (bindFlags & kRTBindResolveStayingTargets) != 0 ? kSetupResolveStaying : 0;
    flags |= (bindFlags & kRTBindDeviceFlag) != 0 ? kSetupDeviceFlag : 0;
    flags |= (bindFlags & kRTBindNoResolve) != 0 ? kSetupNoResolve : 0;
    return flags;
}

// Takes the surface's pending actions into the setup and clears them on the surface.
void TakePendingActions(RenderSurfaceBase& surface, uint8_t& load, uint8_t& store, bool forceDontCare)
{
    // Forcing "don't care" replaces the load action only; the store action still comes from the
    // surface.
    load = forceDontCare ? kLoadActionDontCare : surface.loadAction;
    store = surface.storeAction;
    // Zeroing makes the actions one-shot: they apply to this bind, and the next one starts from 0
    // unless they are set again.
    surface.loadAction = 0;
    surface.storeAction = 0;
}

bool IsAmongColors(const RenderSurfaceSetup& setup, RenderSurfaceHandle surface)
{
    for (int i = 0; i < setup.colorCount; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}

// Must run before SetRenderTargets, because it reads the old targets from the device. If A and B
// are bound and the new setup holds only A, A is skipped and B is resolved, provided its texture
// is multisampled.
void ResolveLeavingTargets(GfxDevice& device, const RenderSurfaceSetup& setup)
{
    const int bound = device.GetActiveRenderTargetCount();
    for (int i = 0; i < bound; ++i)
    {
        RenderSurfaceHandle color = device.GetActiveRenderColorSurface(i);
        if (color != nullptr && IsAmongColors(setup, color) && (setup.flags & kSetupResolveStaying) == 0)
            continue;
        // A slot without a color surface is traced to its texture through the depth surface.
        RenderTexture* owner = FindRenderTextureOfSurface(color != nullptr ? color : device.GetActiveRenderDepthSurface());
        // Nothing is resolved for a surface that belongs to no render texture, for a
        // single-sampled texture, or for one flagged as having no resolved surface.
        if (owner == nullptr || owner->GetAntiAliasing() <= 1 || (owner->GetFlags() & kRTFlagNoResolvedColorSurface) != 0)
            continue;
        if (owner->GetResolvedColorSurface() != nullptr && owner->GetColorSurface() != nullptr)
            device.ResolveColorSurface(owner->GetColorSurface(), owner->GetResolvedColorSurface());
    }
}

bool IsXRActive()
{
    // A missing pool counts as XR being inactive.
    const TempRenderTexturePool* pool = GetTempRenderTexturePool();
    return pool != nullptr && pool->GetActiveVRUsage() != 0;
}

Rectf ViewportFor(bool backBuffer, const RenderTexture* owner, int width, int height)
{
    const bool xrActive = IsXRActive();
    // A texture target outside XR is covered completely. Only the back buffer, or any target while
    // XR is active, goes on to ask the camera.
    if (!backBuffer && !xrActive)
        return Rectf(0.0f, 0.0f, float(width), float(height));
    CurrentCameraInfo camera;
    bool (*getCamera)(CurrentCameraInfo&) = GetRenderTextureCameraHooks().getCurrentCamera;
    // The hook is optional. If it is absent, returns false or reports a camera that is not
    // rendering, the fallbacks at the end decide.
    if (getCamera != nullptr && getCamera(camera) && camera.isRendering)
    {
        if (xrActive && !backBuffer)
            return camera.pixelRect;
        // Only back buffer targets get this far, as texture targets have returned by now. For an
        // eye texture the viewport shrinks from the origin: a scale of 0.5 on 2000 by 1000 gives
        // 1000 by 500.
        if (owner != nullptr && (owner->GetFlags() & kRTFlagEyeTexture) != 0)
        {
            float (*viewportScale)() = GetRenderTextureCameraHooks().vrRenderViewportScale;
            const float scale = viewportScale != nullptr ? viewportScale() : 1.0f;
            return Rectf(0.0f, 0.0f, scale * float(width), scale * float(height));
        }
        const Rectf& n = camera.normalizedViewport;
        // The normalized rectangle is scaled to the target: x 0.5, y 0, width 0.5, height 1 on
        // 1920 by 1080 gives 960, 0, 960, 1080.
        return Rectf(n.x * float(width), n.y * float(height), n.width * float(width), n.height * float(height));
    }
    if (xrActive && owner != nullptr)
        return Rectf(0.0f, 0.0f, float(owner->GetWidth()), float(owner->GetHeight()));
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the result is a default-constructed rectangle.
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())) : Rectf();
}

// The first color surface must not be null, since its size is read below; SetActiveSurfaces
// returns before calling this if it is.
bool ApplyRenderTargetSetup(GfxDevice& device, const RenderSurfaceSetup& setup, RenderTexture* const* owners, uint32_t bindFlags)
{
    const bool backBuffer = setup.color[0] != nullptr && setup.color[0]->backBuffer;
    if ((setup.flags & kSetupNoResolve) == 0)
        ResolveLeavingTargets(device, setup);
    device.SetRenderTargets(setup);
    // A back buffer's record may not know its size (a threaded device's is made before the
    // window is); the device answers it for the bound target.
    const int width = std::max(1, (backBuffer ? device.GetActiveRenderTargetWidth() : setup.color[0]->width) >> setup.mipLevel);
    // Each mip level halves the size, and the lower bound of 1 keeps a thin target from vanishing:
    // a height of 4 at level 3 would otherwise shift to 0.
    const int height = std::max(1, (backBuffer ? device.GetActiveRenderTargetHeight() : setup.color[0]->height) >> setup.mipLevel);
    // Only the first owner decides the viewport and the flip; the owners of further color slots
    // are not looked at.
    RenderTexture* owner = owners != nullptr ? owners[0] : nullptr;
    if ((bindFlags & kRTBindKeepViewport) == 0)
        device.SetViewport(RectToPixelRect(ViewportFor(backBuffer, owner, width, height)));
    const bool flip = !backBuffer && owner != nullptr && owner->NeedsVerticalFlip();
    device.SetInvertProjectionMatrix(flip);
    return true;
}

// The range comes from the surface's size, not from whether its texture has mips; SetActive zeroes
// the level for textures without them. A back buffer has one level, so the result there is 0.
int ClampMipLevel(const RenderSurfaceBase& firstColor, int mipLevel)
{
    const int mipCount = firstColor.backBuffer ? 1 : CalculateMipMapCount3D(std::max(firstColor.width, 1), std::max(firstColor.height, 1), 1);
    return std::clamp(mipLevel, 0, mipCount - 1);
}
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    // When EnsureCreated yields null, both handles stay null and SetActiveSurfaces binds the back
    // buffer instead.
    RenderTexture* owner = EnsureCreated(texture);
    RenderSurfaceHandle color = owner != nullptr ? owner->m_ColorSurface : nullptr;
    RenderSurfaceHandle depth = owner != nullptr ? owner->m_DepthSurface : nullptr;
    if (owner == nullptr || !owner->HasMipMap())
        mipLevel = 0;
    return SetActiveSurfaces(1, &color, depth, &owner, mipLevel, cubeFace, depthSlice, flags);
}

bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture** owners, int mipLevel,
                                      int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceSetup setup;
    // At least one slot is set up even for a count of 0, and the index check below then keeps
    // colors[0] from being read, so that slot gets the back buffer.
    setup.colorCount = std::clamp(count, 1, kMaxColorRenderTargets);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceHandle color = colors != nullptr && i < count ? colors[i] : nullptr;
        setup.color[i] = color != nullptr ? color : device.GetBackBufferColorSurface();
        if (setup.color[i] != nullptr)
            TakePendingActions(*setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i], (flags & kRTBindColorDontCare) != 0);
    }
    setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        TakePendingActions(*setup.depth, setup.depthLoadAction, setup.depthStoreAction, (flags & kRTBindDepthDontCare) != 0);
    // The device had no back buffer surface to offer either. Returning here leaves the bound
    // targets as they were.
    if (setup.color[0] == nullptr)
        return false;
    // The level is limited by the first color surface alone but applies to the whole setup.
    setup.mipLevel = ClampMipLevel(*setup.color[0], mipLevel);
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = SetupFlagsOf(flags);
    return ApplyRenderTargetSetup(device, setup, owners, flags);
}

bool RenderTexture::SetActiveForDepthSlice(RenderTexture* texture, int depthSlice)
{
    RenderTexture* owner = EnsureCreated(texture);
    RenderSurfaceHandle color = owner != nullptr ? owner->m_ColorSurface : nullptr;
    RenderSurfaceHandle depth = owner != nullptr ? owner->m_DepthSurface : nullptr;
    // With no flags set, this bind resolves the targets being left and replaces the viewport, so a
    // caller that needs the old viewport must save it.
    return SetActiveSurfaces(1, &color, depth, &owner, 0, -1, depthSlice, 0);
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = device.GetActiveRenderColorSurface(index);
    // For a depth-only binding the color handle is null, so the texture is found through its depth
    // surface.
    return FindRenderTextureOfSurface(color != nullptr ? color : device.GetActiveRenderDepthSurface());
}

void RenderTexture::ClearContents(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Slots that are not read stay null, which the check of colors[0] before the restore relies
    // on.
    RenderSurfaceHandle colors[kMaxColorRenderTargets] = {};
    RenderTexture* owners[kMaxColorRenderTargets] = {};
    const int count = std::min(device.GetActiveRenderTargetCount(), kMaxColorRenderTargets);
    bool bound = false;
    // The loop stops at the first match, so the arrays may be partly filled then. That does no
    // harm, because they are needed for the restore only when there was no match.
    for (int i = 0; i < count && !bound; ++i)
    {
        colors[i] = device.GetActiveRenderColorSurface(i);
        owners[i] = GetActive(i);
        bound = owners[i] == texture;
    }
    if (bound)
    {
        device.Clear(kClearAll, kClearBlack, 1.0f, 0);
        return;
    }
    // Binding would fall back to the back buffer and the clear would wipe the screen instead.
    if (!texture->Create())
        return;
    // Depth surface, cube face and viewport must be read before the texture is bound, since
    // binding overwrites them.
    RenderSurfaceHandle depth = device.GetActiveRenderDepthSurface();
    const int cubeFace = device.GetActiveCubeFace();
    const RectInt viewport = device.GetViewport();
    SetActiveForDepthSlice(texture, texture->m_Dimension == kTexDim2DArray ? -1 : 0);
    device.Clear(kClearAll, kClearBlack, 1.0f, 0);
    const int restoreSlice = colors[0] != nullptr && colors[0]->dim == kTexDim2DArray ? -1 : 0;
    // Besides restoring the old targets, this bind resolves the texture just cleared if it is
    // multisampled and has a resolved surface, because flags of 0 leave the resolve step on.
    SetActiveSurfaces(count, colors, depth, owners, 0, cubeFace, restoreSlice, 0);
    // Has to come last, as the bind above sets a viewport of its own.
    device.SetViewport(viewport);
}
