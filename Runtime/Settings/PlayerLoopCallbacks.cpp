#include "Runtime/Settings/PlayerLoopCallbacks.h"

// Zero-initialised before any constructor runs, so modules may store their slots from any
// start-up code.
static constinit PlayerLoopCallbacks s_PlayerLoopCallbacks = {};
static bool s_RenderingStageEnabled = true;

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return s_PlayerLoopCallbacks;
}

void PlayerLoopCallbacks::SetDisplayHook(int32_t slot, PlayerLoopDisplayFunction function)
{
    // Stored through a plain function pointer type; it is only ever called back as what it was.
    slots[slot] = reinterpret_cast<PlayerLoopFunction>(function);
}

PlayerLoopDisplayFunction PlayerLoopCallbacks::GetDisplayHook(int32_t slot) const
{
    return reinterpret_cast<PlayerLoopDisplayFunction>(slots[slot]);
}

void InvokePlayerLoopHook(int32_t slot)
{
    PlayerLoopFunction function = s_PlayerLoopCallbacks.slots[slot];
    if (function != nullptr)
        function();
}

void InvokeCanvasBatchHooks()
{
    InvokePlayerLoopHook(kCanvasBatchHookSlot);
    InvokePlayerLoopHook(kCanvasBatchFinishHookSlot);
}

void InvokeCanvasRenderHooks()
{
    InvokePlayerLoopHook(kCanvasRenderHookSlot);
    InvokePlayerLoopHook(kCanvasRenderFinishHookSlot);
}

static void InvokeDisplayHook(int32_t slot, int32_t display)
{
    PlayerLoopDisplayFunction function = s_PlayerLoopCallbacks.GetDisplayHook(slot);
    if (function != nullptr)
        function(display);
}

void InvokeDisplayCamerasRenderedHook(int32_t display)
{
    InvokeDisplayHook(kDisplayCamerasRenderedHookSlot, display);
}

void InvokeDisplayOverlayHook(int32_t display)
{
    InvokeDisplayHook(kDisplayOverlayHookSlot, display);
}

bool IsRenderingStageEnabled()
{
    return s_RenderingStageEnabled;
}

void SetRenderingStageEnabled(bool enabled)
{
    s_RenderingStageEnabled = enabled;
}

namespace
{
bool s_WorldPlayingThisFrame = true;
}

bool IsWorldPlayingThisFrame()
{
    return s_WorldPlayingThisFrame;
}

void SetWorldPlayingThisFrame(bool playing)
{
    s_WorldPlayingThisFrame = playing;
}
