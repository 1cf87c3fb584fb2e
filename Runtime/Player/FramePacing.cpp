#include "Runtime/Player/FramePacing.h"
#include "Runtime/Core/Modules/ClusterRendererInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/VR/VRPlayerCalls.h"
#include "Runtime/Camera/RenderManagerRegistration.h"
#include "Runtime/Settings/GameTimeHandOver.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"

static const float kMaxTargetFrameRate = 1000.0f;
static const int32_t kAssumedRefreshRate = 60;

static int32_t s_TargetFrameRate = -1;

static void LimitWithTimeManager(FrameLimitMode, float targetFrameRate)
{
    if (TimeManager* timeManager = GetTimeManagerPtr())
        timeManager->LimitFrameRate(targetFrameRate);
}

static FrameRateLimiter s_Limiter = &LimitWithTimeManager;

void SetFrameRateLimiter(FrameRateLimiter limiter)
{
    s_Limiter = limiter != nullptr ? limiter : &LimitWithTimeManager;
}

void ResetFrameRateLimiter()
{
    s_Limiter = &LimitWithTimeManager;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t frameRate)
{
    s_TargetFrameRate = frameRate;
}

// The quality level's, unless a VR device paces the frames itself.
static int32_t CurrentVSyncCount()
{
    if (VRDevicePacesFrames())
        return 0;
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}

static float TargetForVSyncCount(int32_t vSyncCount)
{
    float target;
    if (vSyncCount >= 1)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        int32_t refreshRate = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
        if (refreshRate <= 0)
            refreshRate = kAssumedRefreshRate;
        target = float(refreshRate) / float(vSyncCount);
    }
    else
        target = float(s_TargetFrameRate);
    if (target <= 0.0f)
        return -1.0f;
    return target > kMaxTargetFrameRate ? kMaxTargetFrameRate : target;
}

float GetEffectiveTargetFrameRate()
{
    return TargetForVSyncCount(CurrentVSyncCount());
}

static void LimitFrame()
{
    int32_t vSyncCount = CurrentVSyncCount();
    float target = TargetForVSyncCount(vSyncCount);
    if (vSyncCount == 0)
    {
        s_Limiter(kFrameLimitNoVSync, target < 0.0f ? kMaxTargetFrameRate : target);
        return;
    }
    // The limiter keeps the vsync count only when the device cannot wait that many refreshes;
    // else the swap waits and a second, software wait would slow the frame further.
    if (GetPlayerMaxSwapInterval() < vSyncCount)
        s_Limiter(kFrameLimitSoftwareVSync, target < 0.0f ? kMaxTargetFrameRate : target);
}

// A slave connected to its master takes its frame's time from the master's frame state, which
// the cluster's frame-sync slot loads later in the frame: it neither waits nor advances its own
// clock here.
static bool RunsOwnClock()
{
    const ClusterRendererInterface* cluster = GetClusterRendererInterface();
    return cluster == nullptr || cluster->IsMasterOfCluster() || cluster->IsDisconnected();
}

void FramePacingStage()
{
    const bool ownClock = RunsOwnClock();
    if (ownClock)
        LimitFrame();
    if (AnyCameraWantsMotionVectors())
        StoreMotionVectorMatrices();
    if (ownClock)
        if (TimeManager* timeManager = GetTimeManagerPtr())
            timeManager->Update();
    HandGameTimeToDelayedCalls();
}
