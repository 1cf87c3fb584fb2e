#pragma once
// What the player's tests share: the object model with every class registered and the manager
// slots resolved, and a fake clock installed as the time manager's real time.
#include "Runtime/Testing/FakeClock.h"

namespace playertests
{
void EnsurePlayerObjectModel();

// While alive, the time manager reads this clock and its sleeps advance it.
class ScopedFakeTimeManagerClock
{
public:
    explicit ScopedFakeTimeManagerClock(double startSeconds = 0.0);
    ~ScopedFakeTimeManagerClock();
    FakeClock clock;
    // Added to every sleep, so that the wait after it finds the budget spent.
    double sleepOvershoot = 0.000001;
    double sleptSeconds = 0.0;
    int sleeps = 0;
};
}
