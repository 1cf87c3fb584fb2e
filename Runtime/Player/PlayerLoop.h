#pragma once
// One frame of the game. Modules store plain functions into fixed slots of one process-wide
// table when they start and store null when they shut down; PlayerLoop calls the non-null stage
// slots in a fixed order, with a fixed-step section in the middle that repeats while the time
// manager grants fixed steps. Hook slots are never called by PlayerLoop itself: stage functions
// (and a few entry points below) call them from inside their own work.
// Threads: main thread only. Slots are plain pointers written outside PlayerLoop.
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

// Runs one frame. A call from inside a frame logs an error and returns at once; the outer frame
// goes on undisturbed.
void PlayerLoop();
// The world-playing flag as it was copied at the start of the current frame.
bool IsWorldPlayingThisFrame();

// The main loop records whether the frame runs in batch mode before it calls PlayerLoop.
void SetPlayerLoopBatchMode(bool batchMode);
bool IsPlayerLoopBatchMode();

// The hook pairs for modules that run them outside the frame (a camera rendered on its own, a
// screen capture). Each skips a null slot.
void InvokeCanvasBatchHooks();           // 117, then 118
void InvokeCanvasRenderHooks();          // 120, then 119
void InvokeDisplayCamerasRenderedHook(int32_t display); // 121
void InvokeDisplayOverlayHook(int32_t display);         // 122
// Calls one hook slot when it is set.
void InvokePlayerLoopHook(int32_t slot);

// The slot called at each call position, for code that must follow the frame's order (tests,
// tools); positions are 1-based as in the order table.
int32_t GetPlayerLoopSlotAtPosition(int32_t position);
static const int32_t kPlayerLoopPositionCount = 114;
static const int32_t kFirstFixedStepPosition = 39;
static const int32_t kLastFixedStepPosition = 52;
