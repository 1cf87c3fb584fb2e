/*
 * Answers the legacy component's questions about time from a held reading while one is set, and
 * from the time manager otherwise.
 */
#include "Modules/Animation/Legacy/LegacyAnimationClock.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Borrowed from the caller of HoldClock; null means the time manager answers.
const LegacyClockReading* s_HeldReading = nullptr;
}

namespace legacy
{
double GameTime()
{
    if (s_HeldReading != nullptr)
        return s_HeldReading->time;
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

bool InFixedTimeStep()
{
    if (s_HeldReading != nullptr)
        return s_HeldReading->inFixedStep;
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->IsUsingFixedTimeStep();
}

void HoldClock(const LegacyClockReading* reading)
{
    s_HeldReading = reading;
}
}
