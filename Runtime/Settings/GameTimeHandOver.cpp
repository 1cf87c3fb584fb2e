/*
 * Copies four clock readings from the time manager into one GameTime record and passes them to the
 * delayed calls together.
 */
#include "Runtime/Settings/GameTimeHandOver.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Settings/TimeManager.h"

void HandGameTimeToDelayedCalls()
{
    GameTime time;
    if (const TimeManager* timeManager = GetTimeManagerPtr())
    {
        time.fixedTime = timeManager->GetFixedTime();
        time.frameTime = timeManager->GetDynamicClock().time;
        time.currentTime = timeManager->GetCurTime();
        time.frameCount = timeManager->GetFrameCount();
    }
    SetGameTime(time);
}
