#include "Runtime/Player/PlayerLoopFixedStep.h"
#include "Runtime/Player/Settings/TimeManager.h"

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
    return s_FixedStepSource();
}
