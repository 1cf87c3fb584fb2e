#pragma once
// The clock the legacy Animation component reads: the game time scripts see and whether the
// player loop is inside a fixed step, both from the time manager's active clock (0 and no fixed
// step without a time manager). Main thread only.

// A reading held by hand, for tests that step the legacy component through chosen times.
struct LegacyClockReading
{
    double time = 0.0;
    bool inFixedStep = false;
};

namespace legacy
{
double GameTime();
bool InFixedTimeStep();
// Until called again with null, the clock answers from `reading`, which the caller keeps alive
// and may change between calls.
void HoldClock(const LegacyClockReading* reading);
}
