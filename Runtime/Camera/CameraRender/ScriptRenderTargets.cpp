/*
 * Takes script render buffers to bound targets in four steps: resolve each buffer, validate the
 * set, take the pending actions, then bind. The order matters, because taking the actions
 * dereferences the surfaces without a check and so needs a set that validated as kNone. Taking
 * them also clears them on the surfaces, so the returned record is the only copy left for the bind
 * step.
 */
#include "Runtime/Camera/CameraRender/ScriptRenderTargets.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Ten buffers are cut to the first eight, which keeps the fixed-size arrays below within bounds.
// Zero or less passes through and makes the loops do nothing.
int32_t UsedCount(int32_t count) { return std::min(count, int32_t(kMaxColorRenderTargets)); }

// A null surface counts as not from the screen, which ValidateRenderTargets has to allow for.
bool FromScreen(const RenderSurfaceBase* surface) { return surface != nullptr && surface->backBuffer; }

bool IsMemoryless(const RenderSurfaceBase* surface) { return surface != nullptr && (surface->flags & kSurfaceCreateMemoryless) != 0; }
}

ResolvedRenderBuffer ResolveRenderBuffer(const ScriptRenderBuffer& buffer, GfxDevice& device)
{
    ResolvedRenderBuffer resolved;
    if (buffer.surface == nullptr)
        return resolved;
    if (buffer.instanceID == 0)
    {
        RenderSurfaceBase* color = device.GetBackBufferColorSurface();
        RenderSurfaceBase* depth = device.GetBackBufferDepthSurface();
        // The script's pointer is only compared until it matches a current back buffer surface.
        // The owner stays null, which marks a screen buffer in the result.
        if (buffer.surface == color || buffer.surface == depth)
            resolved.surface = static_cast<RenderSurfaceBase*>(buffer.surface);
        return resolved;
    }
    Object* object = FindObjectInIdMap(buffer.instanceID);
    // The id may no longer name a render texture, so the type is tested before the cast.
    RenderTexture* texture = object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    if (texture == nullptr)
        return resolved;
    // The pointer may name any of the three surfaces, and the one stored is the texture's own
    // handle. If none matches, the result stays empty.
    for (RenderSurfaceHandle surface : {texture->GetColorSurface(), texture->GetResolvedColorSurface(), texture->GetDepthSurface()})
    {
        if (surface != nullptr && surface == buffer.surface)
        {
            resolved.surface = surface;
            resolved.owner = texture;
        }
    }
    return resolved;
}

const char* RenderTargetErrorMessage(RenderTargetError error)
{
    switch (error)
    {
        case RenderTargetError::kEmptyColor: return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
        case RenderTargetError::kBadDepth: return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
        case RenderTargetError::kBadColor: return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        case RenderTargetError::kMixedColor:
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
        case RenderTargetError::kColorScreenDepthTexture:
            return "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
        case RenderTargetError::kDepthScreenColorTexture:
            return "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
        case RenderTargetError::kNone: break;
    }
    return "";
}

// Reports the first problem found, so the order of checks decides the message: a missing depth
// surface is reported before a missing colour one.
RenderTargetError ValidateRenderTargets(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth)
{
    if (count <= 0 || colors == nullptr)
        return RenderTargetError::kEmptyColor;
    const int32_t n = UsedCount(count);
    if (depth.surface == nullptr)
        return RenderTargetError::kBadDepth;
    const bool colorScreen = FromScreen(colors[0].surface);
    // The first colour buffer sets the kind that the depth buffer must share. A null first colour
    // looks like a texture here, so against a screen depth it is singled out as kBadColor before
    // the mismatch is named.
    if (colorScreen != FromScreen(depth.surface))
    {
        if (colors[0].surface == nullptr)
            return RenderTargetError::kBadColor;
        return colorScreen ? RenderTargetError::kColorScreenDepthTexture : RenderTargetError::kDepthScreenColorTexture;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        if (colors[i].surface == nullptr)
            return RenderTargetError::kBadColor;
        // For example, colours {screen, texture} with a screen depth pass the check above and fail
        // here at index 1.
        if (FromScreen(colors[i].surface) != colorScreen)
            return RenderTargetError::kMixedColor;
    }
    return RenderTargetError::kNone;
}

RenderTargetActions TakePendingActions(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth)
{
    RenderTargetActions actions;
    for (int32_t i = 0; i < UsedCount(count); ++i)
    {
        RenderSurfaceBase* surface = colors[i].surface;
        actions.colorLoad[i] = surface->loadAction;
        actions.colorStore[i] = surface->storeAction;
        // Clearing makes the actions last for one bind only. A surface listed twice gives its
        // actions to the first slot, and the second reads 0.
        surface->loadAction = surface->storeAction = 0;
    }
    actions.depthLoad = depth.surface->loadAction;
    actions.depthStore = depth.surface->storeAction;
    depth.surface->loadAction = depth.surface->storeAction = 0;
    return actions;
}

bool BindRenderTargets(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth, const RenderTargetActions& actions,
                       int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    const int32_t n = UsedCount(count);
    for (int32_t i = 0; i < n; ++i)
    {
        // One action at 0 is enough to refuse. Since taking the actions resets them, a script must
        // set both again before each bind of a memoryless surface.
        if (IsMemoryless(colors[i].surface) && (actions.colorLoad[i] == 0 || actions.colorStore[i] == 0))
        {
            WarningStringFormat("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i);
            return false;
        }
    }
    if (IsMemoryless(depth.surface) && (actions.depthLoad == 0 || actions.depthStore == 0))
    {
        WarningString("Memoryless depth RenderBuffer can't be used with load/store action.");
        return false;
    }
    // Only the first n entries are filled, and n is passed along with the arrays, so the rest must
    // not be read.
    RenderSurfaceHandle surfaces[kMaxColorRenderTargets];
    RenderTexture* owners[kMaxColorRenderTargets];
    for (int32_t i = 0; i < n; ++i)
    {
        surfaces[i] = colors[i].surface;
        owners[i] = colors[i].owner;
    }
    return RenderTexture::SetActiveSurfaces(n, surfaces, depth.surface, owners, mipLevel, cubeFace, depthSlice, 0);
}
