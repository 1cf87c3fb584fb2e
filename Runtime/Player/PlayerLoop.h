#pragma once
// One frame of the game. PlayerLoop calls the non-null stage slots of the player loop table in a
// fixed order, with a fixed-step section in the middle that repeats while the time manager grants
// fixed steps.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

// Runs one frame. A call from inside a frame logs an error and returns at once; the outer frame
// goes on undisturbed.
void PlayerLoop();

// The main loop records whether the frame runs in batch mode before it calls PlayerLoop.
void SetPlayerLoopBatchMode(bool batchMode);
bool IsPlayerLoopBatchMode();

// The slot called at each call position, for code that must follow the frame's order (tests,
// tools); positions are 1-based as in the order table.
int32_t GetPlayerLoopSlotAtPosition(int32_t position);
static const int32_t kPlayerLoopPositionCount = 114;
static const int32_t kFirstFixedStepPosition = 39;
static const int32_t kLastFixedStepPosition = 52;

// The frame as it is filled now, one line per filled slot: "<position> <slot> <library>
// <function>" in call order (the fixed-step positions repeat while steps are granted), then the
// filled hook slots that stages call from inside their work, with "-" for the position. The
// header line names the columns.
core::string FormatFrameSchedule();
