/*
 * Implements the transport calls shared by every playback on top of the virtual hooks and the
 * clock, plus the correction of drift against a time reference. A seek marks the clock, stores the
 * caller's callback and passes a trampoline to the internal seek; the trampoline sets the clock
 * and then calls back. A drift correction takes the same route with its own trampoline, holding
 * the clock instead of marking it as seeking.
 */
#include "Modules/Video/Playback/VideoPlayback.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Drift within this many frames is left alone; beyond the clamp it is counted as this many.
constexpr double kResyncToleranceFrames = 5.0;
constexpr double kResyncClampFrames = 20.0;
constexpr double kFirstLookAhead = 0.5;
constexpr double kLookAheadGrowth = 1.5;

// A resync target inside [0, length]: a looping clip wraps it (a negative one from the end).
double WrapResyncTarget(double target, double length, bool looping)
{
    // With a length of 10, a looping target of 12.5 becomes 2.5, and -1 stays -1 after fmod, which
    // keeps the sign, so the length is added to give 9. Without looping 12.5 is clamped to 10.
    if (looping && length > 0.0 && (target >= length || target < 0.0))
    {
        target = std::fmod(target, length);
        if (target < 0.0)
            target += length;
    }
    return std::clamp(target, 0.0, std::max(length, 0.0));
}
} // namespace

VideoPlayback::VideoPlayback() : m_TrackTargets(kMemVideo) {}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::SetPlaybackSpeed(float speed)
{
    VideoClock& clock = GetClock();
    // Read before the rate changes and written back after it, so that the new rate applies only
    // from this moment on.
    const double time = clock.GetTime();
    SetClockRate(speed);
    clock.SetTime(time);
}

void VideoPlayback::Play()
{
    OnPlay();
    GetClock().Start();
}

void VideoPlayback::Pause()
{
    OnPause();
    GetClock().Pause();
}

void VideoPlayback::Stop()
{
    OnStop();
    GetClock().Stop();
}

bool VideoPlayback::IsPlayingOrPaused()
{
    return GetClock().IsRunning() || GetClock().IsPaused();
}

void VideoPlayback::Seek(double time, VideoSeekCompletedCallback completed, void* userData)
{
    GetClock().SetSeeking();
    // Stored before the seek is requested because the trampoline reads them. There is one slot, so
    // a newer seek replaces the callback of an older one.
    m_SeekCompletedCallback = completed;
    m_SeekCompletedUserData = userData;
    SeekToTime(time, &SeekTrampoline, this);
}

void VideoPlayback::SeekFrame(int64_t frame, VideoSeekCompletedCallback completed, void* userData)
{
    GetClock().SetSeeking();
    m_SeekCompletedCallback = completed;
    m_SeekCompletedUserData = userData;
    SeekToFrame(frame, &SeekTrampoline, this);
}

void VideoPlayback::StepForward()
{
    AdvanceOneFrame();
    GetClock().SetTime(GetTime());
}

void VideoPlayback::SetTimeReference(VideoTimeReference* reference, VideoClockResyncCallback resynced, void* userData)
{
    GetClock().SetReference(reference);
    m_ClockResyncCallback = resynced;
    m_ClockResyncUserData = userData;
}

void VideoPlayback::SeekTrampoline(void* userData, double)
{
    VideoPlayback& playback = *static_cast<VideoPlayback*>(userData);
    playback.GetClock().SetTime(playback.GetTime());
    if (playback.m_SeekCompletedCallback)
        playback.m_SeekCompletedCallback(playback.m_SeekCompletedUserData);
}

void VideoPlayback::ResyncTrampoline(void* userData, double)
{
    VideoPlayback& playback = *static_cast<VideoPlayback*>(userData);
    playback.GetClock().ClearHold();
    if (playback.m_ClockResyncCallback)
        playback.m_ClockResyncCallback(playback.m_ClockResyncUserData, playback.GetTime());
}

void VideoPlayback::ComputeResync()
{
    if (!CanSetTime() || !IsPlaying())
        return;
    VideoClock& clock = GetClock();
    const double length = GetLength();
    const bool looping = IsLooping();
    double drift = 0.0;
    if (!clock.ComputeDrift(looping, &drift, length))
        return;
    const double fps = GetFrameRate();
    // Without a frame rate no frame count of drift can be told apart.
    if (!(fps > 0.0))
        return;
    // At 30 fps a drift of 2 s is cut to 20/30 = 0.667 s, and anything up to 5/30 = 0.167 s counts
    // as in step.
    drift = std::clamp(drift, -kResyncClampFrames / fps, kResyncClampFrames / fps);
    if (std::fabs(drift) <= kResyncToleranceFrames / fps)
    {
        m_ResyncLookAhead = kFirstLookAhead;
        return;
    }
    if (drift < 0.0)
        m_ResyncLookAhead = kFirstLookAhead;
    const double target = WrapResyncTarget(clock.GetReferenceTime() + std::fabs(drift) * m_ResyncLookAhead, length, looping);
    if (drift > 0.0)
    {
        if (m_ResyncLookAhead > kFirstLookAhead)
            WarningString("Video playback resync operation did not correct the drift properly.  Trying a consecutive resync operation further ahead.");
        // Each further correction of a positive drift aims further past the reference, by 0.5,
        // 0.75, then 1.125 times the drift, until a check finds the clock within tolerance or the
        // drift negative.
        m_ResyncLookAhead *= kLookAheadGrowth;
    }
    // Held before the seek is requested, since its completion is what clears the hold.
    clock.SetHold();
    SeekToTime(target, &ResyncTrampoline, this);
}
