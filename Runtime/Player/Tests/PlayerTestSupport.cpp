/*
 * Prepares the classes these tests create and puts a fake clock behind the time manager while a
 * scoped object lives. A sleep then moves the fake time forward at once and is tallied instead of
 * waiting.
 */
#include "Runtime/Player/Tests/PlayerTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/ObjectTestClasses.h"
#include "Runtime/Player/TimeManager.h"

namespace playertests
{
void EnsurePlayerObjectModel()
{
    testclasses::EnsureObjectModel();
    InitializeManagerContextTypes();
}

namespace
{
void Sleep(double seconds, void* user)
{
    ScopedFakeTimeManagerClock& scoped = *static_cast<ScopedFakeTimeManagerClock*>(user);
    scoped.sleptSeconds += seconds;
    ++scoped.sleeps;
    // The overshoot is added to the clock only; sleptSeconds keeps the length that was asked for.
    scoped.clock.Advance(seconds + scoped.sleepOvershoot);
}

double Read(void* user)
{
    return static_cast<ScopedFakeTimeManagerClock*>(user)->clock.Now();
}
}

ScopedFakeTimeManagerClock::ScopedFakeTimeManagerClock(double startSeconds) : clock(startSeconds)
{
    // The clock keeps this pointer, so the object has to stay at its address until the destructor
    // resets the clock.
    SetTimeManagerClock({&Read, &Sleep, this});
}

ScopedFakeTimeManagerClock::~ScopedFakeTimeManagerClock()
{
    ResetTimeManagerClock();
}
}
