#include "Runtime/Player/PlayerLoopFixedStep.h"
#include "Runtime/Settings/GameTimeHandOver.h"
#include "Runtime/Settings/TimeManager.h"

static bool StepTimeManagerFixedTime()
{
    TimeManager* timeManager = GetTimeManagerPtr();
    return timeManager != nullptr && timeManager->StepFixedTime();
}

static FixedStepSource s_FixedStepSource = &StepTimeManagerFixedTime;

void SetPlayerLoopFixedStepSource(FixedStepSource source)
{
    s_FixedStepSource = source != nullptr ? source : &StepTimeManagerFixedTime;
}

void ResetPlayerLoopFixedStepSource()
{
    s_FixedStepSource = &StepTimeManagerFixedTime;
}

bool StepPlayerLoopFixedTime()
{
    bool stepped = s_FixedStepSource();
    // Inside a fixed step the current time is the fixed-step time; after the last, the frame's.
    HandGameTimeToDelayedCalls();
    return stepped;
}
