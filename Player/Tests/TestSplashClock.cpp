/*
 * Registers a splash clock that reads time since start-up until the time manager has counted a
 * frame, then game time.
 */
#include "Player/Tests/TestSplashClock.h"
#include <cstring>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
double GameClockOnceRunning(void*)
{
    const TimeManager* time = GetTimeManagerPtr();
    // No manager yet, or a frame count of 0, means the loop has not run.
    if (time == nullptr || time->GetFrameCount() < 1)
        return GetTimeSinceStartup();
    return time->GetCurTime();
}
} // namespace

void InstallTestSplashClock(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-test-splash-game-clock") == 0)
        {
            SetSplashScreenClock(&GameClockOnceRunning, nullptr);
            return;
        }
}
