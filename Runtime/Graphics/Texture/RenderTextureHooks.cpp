/*
 * Holds the camera hook table and the extra device abilities that render textures consult, and
 * rounds float rectangles to pixels. The hook table starts as a copy of a null table and is
 * registered by name with its slots. Both records are handed out by reference, so a change made
 * through an accessor is seen by every later reader.
 */
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cmath>

namespace
{
// VR rendering is not built yet: eye textures keep their full size until it is.
float FullViewportScale() { return 1.0f; }

constexpr RenderTextureCameraHooks MakeNullRenderTextureCameraHooks()
{
    RenderTextureCameraHooks hooks{};
    hooks.vrRenderViewportScale = &FullViewportScale;
    return hooks;
}
constexpr RenderTextureCameraHooks kNullRenderTextureCameraHooks = MakeNullRenderTextureCameraHooks();
RenderTextureCameraHooks s_RenderTextureCameraHooks = kNullRenderTextureCameraHooks;
const HookSlotName kRenderTextureCameraHooksSlots[] = {
    HOOK_SLOT(RenderTextureCameraHooks, getCurrentCamera),
    HOOK_SLOT(RenderTextureCameraHooks, dropSurfaceReferences),
    HOOK_SLOT(RenderTextureCameraHooks, forgetTargetTexture),
    HOOK_SLOT(RenderTextureCameraHooks, vrRenderViewportScale),
};
RegisterHookTable s_RenderTextureCameraHooksRegistration("RenderTextureCameraHooks", s_RenderTextureCameraHooks, kRenderTextureCameraHooksSlots, &kNullRenderTextureCameraHooks);
RenderTextureCaps s_RenderTextureCaps;

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundRectEdgeToPixel(float value) { return int32_t(std::floor(value + 0.5f)); }
}

RenderTextureCameraHooks& GetRenderTextureCameraHooks() { return s_RenderTextureCameraHooks; }
RenderTextureCaps& GetRenderTextureCaps() { return s_RenderTextureCaps; }

RectInt RectToPixelRect(const Rectf& rect)
{
    RectInt pixels;
    pixels.x = RoundRectEdgeToPixel(rect.x);
    pixels.y = RoundRectEdgeToPixel(rect.y);
    // Rounding edges instead of sizes makes rectangles that share an edge meet without gap or
    // overlap. For x 10.4 and width 10.2 the edges become 10 and 21, so the width is 11.
    pixels.width = RoundRectEdgeToPixel(rect.x + rect.width) - pixels.x;
    pixels.height = RoundRectEdgeToPixel(rect.y + rect.height) - pixels.y;
    return pixels;
}
