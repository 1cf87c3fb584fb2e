#pragma once
// The first stage of every frame: work out the frame rate to aim at, hold the frame back to it
// when the hardware does not, and advance the clocks.
// Threads: main thread only.
#include <cstdint>

// How the software limiter is asked to wait: 0 no vertical sync (the script's target), 1 vertical
// sync the hardware cannot do itself, 2 a VR device that leaves pacing to the player.
enum FrameLimitMode : int32_t
{
    kFrameLimitNoVSync = 0,
    kFrameLimitSoftwareVSync = 1,
    kFrameLimitVRDevice = 2,
};

// The software limiter; by default the time manager's LimitFrameRate (the mode only tells why).
typedef void (*FrameRateLimiter)(FrameLimitMode mode, float targetFrameRate);
void SetFrameRateLimiter(FrameRateLimiter limiter);
void ResetFrameRateLimiter();

// The script property targetFrameRate of "Application"; 0 or less means no target. Stored
// unchanged.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t frameRate);

// The frame rate the pacing aims at, without limiting anything: -1 for none, at most 1,000.
float GetEffectiveTargetFrameRate();

// Slot 0: pacing, the camera motion-vector step, then TimeManager::Update.
void FramePacingStage();
