/*
 * Keeps the process-wide table of player-loop functions and, beside it, a record of who filled
 * each slot. The table is constant-initialised, and a static object registers it with the hook
 * system while this unit's constructors run. Installing goes through the checked entry points,
 * which range-test the slot and note the writer. The invoke functions read a slot, skip it when
 * null and otherwise call it. Two separate flags, for rendering stages and for the world playing,
 * are plain state that other code sets and polls.
 */
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include <array>
#include <cstddef>
#include "Runtime/Core/Hooks/HookTables.h"

// Zero-initialised before any constructor runs, so modules may install their slots from any
// start-up code.
static constinit PlayerLoopCallbacks s_PlayerLoopCallbacks = {};
static bool s_RenderingStageEnabled = true;

namespace
{
const int32_t kSlotCount = PlayerLoopCallbacks::kSlotCount;

// The slots are named by their numbers ("PlayerLoopCallbacks.88"), the numbers every writer uses.
struct SlotNames
{
    // Three digits and a terminator: the longest name is "128".
    char text[kSlotCount][4];
    HookSlotName slots[kSlotCount];
};
constexpr SlotNames MakeSlotNames()
{
    // Value-initialisation zeroes the text, which is where each name's terminating null comes
    // from.
    SlotNames names{};
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        int32_t length = 0;
        if (i >= 100)
            names.text[i][length++] = char('0' + i / 100);
        if (i >= 10)
            names.text[i][length++] = char('0' + i / 10 % 10);
        // For i = 105 the steps write '1', then 105 / 10 % 10 = '0', then '5'.
        names.text[i][length] = char('0' + i % 10);
    }
    return names;
}
constinit SlotNames s_SlotNames = MakeSlotNames();

struct SlotTableRegistration
{
    SlotTableRegistration()
    {
        // The names point into s_SlotNames itself, so they can only be filled in once the static
        // object exists. With 8-byte pointers slot 88 lies 704 bytes after the start of the array.
        for (int32_t i = 0; i < kSlotCount; ++i)
            s_SlotNames.slots[i] = HookSlotName{s_SlotNames.text[i], offsetof(PlayerLoopCallbacks, slots) + size_t(i) * sizeof(PlayerLoopFunction), true};
        RegisterHookTable::Register("PlayerLoopCallbacks", &s_PlayerLoopCallbacks, sizeof(PlayerLoopCallbacks), s_SlotNames.slots, kSlotCount, nullptr);
    }
};
SlotTableRegistration s_SlotTableRegistration;

// Parallel to the slot table. Only the pointers are kept, so the library and function strings must
// outlive the entry; literals do.
constinit PlayerLoopSlotWriter s_Writers[kSlotCount] = {};

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return s_PlayerLoopCallbacks;
}

bool InstallPlayerLoopSlot(int32_t slot, PlayerLoopFunction function, const char* library, const char* functionName)
{
    // The writer is recorded only after the install succeeds, so a refused second install leaves
    // the first writer's name in place.
    if (!IsSlot(slot) || !InstallHook(s_PlayerLoopCallbacks.slots[slot], function))
        return false;
    // "&Function" and "Function" name the same function.
    if (functionName != nullptr && functionName[0] == '&')
        ++functionName;
    s_Writers[slot] = PlayerLoopSlotWriter{library, functionName};
    return true;
}

void ClearPlayerLoopSlot(int32_t slot)
{
    if (!IsSlot(slot))
        return;
    ClearHook(s_PlayerLoopCallbacks.slots[slot]);
    s_Writers[slot] = PlayerLoopSlotWriter{};
}

PlayerLoopSlotWriter GetPlayerLoopSlotWriter(int32_t slot)
{
    // SetDisplayHook can empty a slot without touching s_Writers, so the slot itself decides
    // whether there is a writer to report.
    if (!IsSlot(slot) || s_PlayerLoopCallbacks.slots[slot] == nullptr)
        return PlayerLoopSlotWriter{};
    return s_Writers[slot];
}

void PlayerLoopCallbacks::SetDisplayHook(int32_t slot, PlayerLoopDisplayFunction function)
{
    // Stored through a plain function pointer type; it is only ever called back as what it was.
    // A null function empties the slot again.
    PlayerLoopFunction stored = reinterpret_cast<PlayerLoopFunction>(function);
    // This path has no range test and records no writer: the slot must be within 0..128, and a
    // refused install is not reported to the caller.
    if (stored == nullptr)
        ClearHook(slots[slot]);
    else
        (void)InstallHook(slots[slot], stored);
}

bool InstallPlayerLoopDisplayHook(int32_t slot, PlayerLoopDisplayFunction function, const char* library, const char* functionName)
{
    // Stored through the plain slot type and only ever called back as what it was.
    return InstallPlayerLoopSlot(slot, reinterpret_cast<PlayerLoopFunction>(function), library, functionName);
}

PlayerLoopDisplayFunction PlayerLoopCallbacks::GetDisplayHook(int32_t slot) const
{
    return reinterpret_cast<PlayerLoopDisplayFunction>(slots[slot]);
}

void InvokePlayerLoopHook(int32_t slot)
{
    // The index is used unchecked, so callers must pass a slot within 0..128.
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
    // The finishing hook has the lower number here, so the calls do not follow slot order.
    InvokePlayerLoopHook(kCanvasRenderHookSlot);
    InvokePlayerLoopHook(kCanvasRenderFinishHookSlot);
}

static void InvokeDisplayHook(int32_t slot, int32_t display)
{
    // Read back through the typed getter so that the call uses the signature the function was
    // defined with; calling it as a PlayerLoopFunction would be undefined and would pass no
    // display.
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
// Starts true, so code that asks before the first SetWorldPlayingThisFrame sees a playing world.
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
