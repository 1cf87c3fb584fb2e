#pragma once
// The table of the frame's stage slots. Modules install plain functions into fixed slots of one
// process-wide table when they start and clear them when they shut down; the player loop calls
// the filled stage slots in a fixed order. Hook slots are never called by the player loop
// itself: stage functions (and the entry points below) call them from inside their own work.
// The table sits low so that every module can fill it; the player loop that runs it sits at the
// top. It is a registered hook table, so each slot has one writer (a second install is refused
// and logged with the slot's number); an empty slot is the stage of a subsystem that is not
// built, which the loop skips, so the start-up check leaves these slots out.
// Threads: main thread only. Slots are written outside the player loop.
#include <cstdint>

typedef void (*PlayerLoopFunction)();
// The two per-display hooks take the display index.
typedef void (*PlayerLoopDisplayFunction)(int32_t display);

enum PlayerLoopHookSlot : int32_t
{
    kXRBeforePresentHookSlot = 102,
    kCanvasBatchHookSlot = 117,
    kCanvasBatchFinishHookSlot = 118,
    kCanvasRenderFinishHookSlot = 119,
    kCanvasRenderHookSlot = 120,
    kDisplayCamerasRenderedHookSlot = 121,
    kDisplayOverlayHookSlot = 122,
    kXRLateUpdateHookSlot = 123,
    kXRAfterRenderHookSlot = 124,
    kLateUpdateHook125Slot = 125,
    kBeforeRenderHookSlot = 126,
    kLateUpdateHook127Slot = 127,
    kTextRenderingHookSlot = 128,
};

struct PlayerLoopCallbacks
{
    static const int32_t kSlotCount = 129;
    // Zero-filled at start-up; a null slot is skipped.
    PlayerLoopFunction slots[kSlotCount];

    // Slots 121 and 122 hold display functions; these store and read them typed.
    void SetDisplayHook(int32_t slot, PlayerLoopDisplayFunction function);
    PlayerLoopDisplayFunction GetDisplayHook(int32_t slot) const;
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();

// Fills one slot under the one-writer rule and records its writer (the owning library and the
// function's name) for the printed frame schedule. Use the macro, which names the function.
bool InstallPlayerLoopSlot(int32_t slot, PlayerLoopFunction function, const char* library, const char* functionName);
#define INSTALL_PLAYER_LOOP_SLOT(slot, function, library) InstallPlayerLoopSlot((slot), (function), (library), #function)
// The same for the display hooks (121, 122), which are called with the display's index.
bool InstallPlayerLoopDisplayHook(int32_t slot, PlayerLoopDisplayFunction function, const char* library, const char* functionName);
#define INSTALL_PLAYER_LOOP_DISPLAY_HOOK(slot, function, library) InstallPlayerLoopDisplayHook((slot), (function), (library), #function)
// Empties one slot and forgets its writer.
void ClearPlayerLoopSlot(int32_t slot);

struct PlayerLoopSlotWriter
{
    const char* library;  // null when the slot is empty or was filled without a name (tests)
    const char* function;
};
// Who filled a slot; both null for an empty slot or one outside the table.
PlayerLoopSlotWriter GetPlayerLoopSlotWriter(int32_t slot);

// The hook pairs for modules that run them outside the frame (a camera rendered on its own, a
// screen capture). Each skips a null slot.
void InvokeCanvasBatchHooks();           // 117, then 118
void InvokeCanvasRenderHooks();          // 120, then 119
void InvokeDisplayCamerasRenderedHook(int32_t display); // 121
void InvokeDisplayOverlayHook(int32_t display);         // 122
// Calls one hook slot when it is set.
void InvokePlayerLoopHook(int32_t slot);

// The world-playing flag as the player loop copied it at the start of the current frame; many
// stages of the modules work only while it is set.
bool IsWorldPlayingThisFrame();
void SetWorldPlayingThisFrame(bool playing);

// Gate of every rendering stage of every module; nothing in the player clears it.
bool IsRenderingStageEnabled();
void SetRenderingStageEnabled(bool enabled);
