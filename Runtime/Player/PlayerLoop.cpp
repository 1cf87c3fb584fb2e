/*
 * Runs one frame by walking call positions 1 to 114 and looking up each position's slot in
 * kSlotAtPosition, so the call order is kept apart from the slot numbers. The function pointers
 * live in the shared player loop table, which other code fills; this code only reads it.
 * PlayerLoop splits the walk into three ranges and repeats the middle one while
 * StepPlayerLoopFixedTime grants steps. FormatFrameSchedule walks the same order to print the
 * table as text.
 */
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopFixedStep.h"

static bool s_InPlayerLoop = false;
static bool s_BatchModeFrame = false;

// The slot of each call position, 1-based positions stored from index 0. The fixed-step
// section is positions 39 to 52.
static const uint8_t kSlotAtPosition[kPlayerLoopPositionCount] = {
    0, 1, 3, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    37, 29, 30, 31, 32, 33, 34, 35, 36, 38,
    39, 52, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
    53, 54, 55, 56, 61, 57, 58, 59, 60,
    62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76,
    81, 82, 114, 77, 78, 79,
    83, 84, 85, 86, 87, 88, 89, 90, 91, 92,
    80, 93, 94, 95, 115, 96, 97, 98, 99, 100, 101, 113,
    103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
};

int32_t GetPlayerLoopSlotAtPosition(int32_t position)
{
    if (position < 1 || position > kPlayerLoopPositionCount)
        return -1;
    // Slot numbers do not always follow the positions: position 3 reads index 2 and gives slot 3,
    // while position 4 gives slot 2.
    return kSlotAtPosition[position - 1];
}

static inline void CallPositions(const PlayerLoopFunction* slots, int32_t first, int32_t last)
{
    for (int32_t position = first; position <= last; ++position)
    {
        // The slot is read just before its call, so a stage that changes a later slot takes effect
        // within the same frame.
        PlayerLoopFunction function = slots[kSlotAtPosition[position - 1]];
        if (function != nullptr)
            function();
    }
}

void PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    // Every way out below this line must clear the flag again, or each later frame is refused as
    // recursive.
    s_InPlayerLoop = true;
    SetWorldPlayingThisFrame(IsWorldPlaying());

    const PlayerLoopFunction* slots = GetPlayerLoopCallbacks().slots;
    CallPositions(slots, 1, kFirstFixedStepPosition - 1);
    // The step is asked for before each pass, so two granted steps mean three questions and two
    // passes; a first answer of false skips the section.
    while (StepPlayerLoopFixedTime())
        CallPositions(slots, kFirstFixedStepPosition, kLastFixedStepPosition);
    CallPositions(slots, kLastFixedStepPosition + 1, kPlayerLoopPositionCount);

    s_InPlayerLoop = false;
}

void SetPlayerLoopBatchMode(bool batchMode)
{
    s_BatchModeFrame = batchMode;
}

bool IsPlayerLoopBatchMode()
{
    return s_BatchModeFrame;
}

static void AppendScheduleLine(core::string& out, const char* position, int32_t slot)
{
    PlayerLoopSlotWriter writer = GetPlayerLoopSlotWriter(slot);
    out += FormatString("%3s %3d %s %s\n", position, int(slot), writer.library != nullptr ? writer.library : "(unnamed)",
                        writer.function != nullptr ? writer.function : "(unnamed)");
}

core::string FormatFrameSchedule()
{
    const PlayerLoopFunction* slots = GetPlayerLoopCallbacks().slots;
    core::string out("Frame schedule: position slot library function\n");
    // Slots met in the ordered pass are marked even when empty, so the second pass lists just the
    // filled slots without a position.
    bool atPosition[PlayerLoopCallbacks::kSlotCount] = {};
    for (int32_t position = 1; position <= kPlayerLoopPositionCount; ++position)
    {
        int32_t slot = kSlotAtPosition[position - 1];
        atPosition[slot] = true;
        if (slots[slot] != nullptr)
            AppendScheduleLine(out, FormatString("%d", int(position)).c_str(), slot);
    }
    for (int32_t slot = 0; slot < PlayerLoopCallbacks::kSlotCount; ++slot)
        if (!atPosition[slot] && slots[slot] != nullptr)
            AppendScheduleLine(out, "-", slot);
    return out;
}
