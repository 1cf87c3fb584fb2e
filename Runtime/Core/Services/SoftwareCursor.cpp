/*
 * Draws the cursor image through a table of function pointers, so this code needs no direct call
 * into graphics or input. The table starts with no-op entries and is registered by name with its
 * slot list, and higher layers replace entries through GetSoftwareCursorHooks. DrawSoftwareCursor
 * reads the same table on each call, and leaves early unless there is a texture and drawing is
 * wanted.
 */
#include "Runtime/Core/Services/SoftwareCursor.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cmath>

namespace
{
// The software cursor's drawing side is not built yet: their slots hold no-op functions until they
// are.
constexpr SoftwareCursorHooks MakeNullSoftwareCursorHooks()
{
    // A new hook needs an entry here, a slot in the list below and a term in HooksComplete.
    SoftwareCursorHooks hooks{};
    hooks.cursorTexture = NULL_HOOK(SoftwareCursorHooks, cursorTexture);
    hooks.textureSize = NULL_HOOK(SoftwareCursorHooks, textureSize);
    hooks.shouldDrawCursor = NULL_HOOK(SoftwareCursorHooks, shouldDrawCursor);
    hooks.cursorHotspot = NULL_HOOK(SoftwareCursorHooks, cursorHotspot);
    hooks.mousePosition = NULL_HOOK(SoftwareCursorHooks, mousePosition);
    hooks.saveMatrices = NULL_HOOK(SoftwareCursorHooks, saveMatrices);
    hooks.restoreMatrices = NULL_HOOK(SoftwareCursorHooks, restoreMatrices);
    hooks.setupPixelMatrices = NULL_HOOK(SoftwareCursorHooks, setupPixelMatrices);
    hooks.drawTexture = NULL_HOOK(SoftwareCursorHooks, drawTexture);
    return hooks;
}
constexpr SoftwareCursorHooks kNullSoftwareCursorHooks = MakeNullSoftwareCursorHooks();
// Constant-initialised, so the table is filled before any dynamic initialiser runs.
SoftwareCursorHooks s_Hooks = kNullSoftwareCursorHooks;
const HookSlotName kSoftwareCursorHooksSlots[] = {
    HOOK_SLOT(SoftwareCursorHooks, cursorTexture),
    HOOK_SLOT(SoftwareCursorHooks, textureSize),
    HOOK_SLOT(SoftwareCursorHooks, shouldDrawCursor),
    HOOK_SLOT(SoftwareCursorHooks, cursorHotspot),
    HOOK_SLOT(SoftwareCursorHooks, mousePosition),
    HOOK_SLOT(SoftwareCursorHooks, saveMatrices),
    HOOK_SLOT(SoftwareCursorHooks, restoreMatrices),
    HOOK_SLOT(SoftwareCursorHooks, setupPixelMatrices),
    HOOK_SLOT(SoftwareCursorHooks, drawTexture),
};
RegisterHookTable s_SoftwareCursorHooksRegistration("SoftwareCursorHooks", s_Hooks, kSoftwareCursorHooksSlots, &kNullSoftwareCursorHooks);

bool HooksComplete()
{
    const SoftwareCursorHooks& h = s_Hooks;
    return h.cursorTexture && h.textureSize && h.shouldDrawCursor && h.cursorHotspot && h.mousePosition
        && h.saveMatrices && h.restoreMatrices && h.setupPixelMatrices && h.drawTexture;
}
}

SoftwareCursorHooks& GetSoftwareCursorHooks()
{
    return s_Hooks;
}

void DrawSoftwareCursor(int32_t display)
{
    if (!HooksComplete())
        return;
    void* texture = s_Hooks.cursorTexture();
    if (texture == nullptr || !s_Hooks.shouldDrawCursor())
        return;

    // Saved only after the early returns, so each save meets its restore.
    s_Hooks.saveMatrices();
    s_Hooks.setupPixelMatrices(display);
    float mouseX = 0.0f, mouseY = 0.0f, hotX = 0.0f, hotY = 0.0f;
    s_Hooks.mousePosition(mouseX, mouseY);
    s_Hooks.cursorHotspot(hotX, hotY);
    int32_t width = 0, height = 0;
    s_Hooks.textureSize(texture, width, height);
    // The hotspot is measured down from the image's top, and y grows upwards here: the image
    // hangs below its top edge, hence the negative height.
    SoftwareCursorRect rect = { std::trunc(mouseX) - hotX, std::trunc(mouseY) + hotY, float(width), -float(height) };
    // With the mouse at (100.7, 50.2), hotspot (4, 3) and a 32 by 32 texture, the rectangle is x
    // 96, y 53, width 32, height -32: the hotspot, 3 below the top edge, lands on y 50.
    s_Hooks.drawTexture(rect, texture, kNeutralGUIColour);
    s_Hooks.restoreMatrices();
}
