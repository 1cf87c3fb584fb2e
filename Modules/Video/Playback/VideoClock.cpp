/*
 * Keeps time by anchors instead of counting ticks: a time is the present reading, or the one
 * stored at pause, minus a start anchor, times the rate. Start, Pause and SetTime keep the
 * reference's readings here and call hooks in which VideoPlaybackClock does the same with real
 * time. ComputeDrift compares the two resulting times.
 */
#include "Modules/Video/Playback/VideoClock.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Settings/TimeManager.h"

double GetVideoRealTime()
{
    return GetTimeManager().GetRealtimeSinceStartup();
}

double VideoClock::ReferenceNow() const
{
    return m_Reference ? m_Reference->GetTime() : 0.0;
}

void VideoClock::Start()
{
    const int32_t previous = m_State;
    m_ResyncHold = false;
    m_Seeking = false;
    m_State = kVideoClockRunning;
    if (m_Reference)
    {
        // Resuming moves the anchor on by the length of the pause, so elapsed time continues:
        // anchor 1, paused at 5, resumed at 8 gives anchor 4, and 8 - 4 equals 5 - 1.
        if (previous == kVideoClockPaused)
            m_ReferenceStart += m_Reference->GetTime() - m_ReferencePause;
        else if (previous == kVideoClockStopped)
            m_ReferenceStart = m_Reference->GetTime();
    }
    OnStart(previous);
}

void VideoClock::Pause()
{
    const int32_t previous = m_State;
    m_State = kVideoClockPaused;
    m_ReferencePause = ReferenceNow();
    OnPause(previous);
}

void VideoClock::Stop()
{
    const int32_t previous = m_State;
    m_State = kVideoClockStopped;
    OnStop(previous);
}

void VideoClock::SetTime(double t)
{
    m_Seeking = false;
    const double rate = GetRate();
    if (rate <= 0.0)
        return;
    // Times are (now - anchor) * rate, so t = 6 at rate 2 puts the anchors 3 seconds back.
    const double unscaled = t / rate;
    // During a resync the reference anchor stays: the seek's completion re-anchors both.
    if (!m_ResyncHold)
        m_ReferenceStart = (m_State == kVideoClockPaused ? m_ReferencePause : ReferenceNow()) - unscaled;
    OnSetTime(unscaled);
}

void VideoClock::SetReference(VideoTimeReference* reference)
{
    m_Reference = reference;
    // The hooks get the current state as the previous one, so VideoPlaybackClock keeps its anchors
    // and its own time is undisturbed by the new reference.
    if (m_State == kVideoClockRunning)
    {
        m_ResyncHold = false;
        m_Seeking = false;
        OnStart(kVideoClockRunning);
    }
    else if (m_State == kVideoClockPaused)
    {
        m_ReferencePause = ReferenceNow();
        OnPause(kVideoClockPaused);
    }
}

double VideoClock::GetReferenceTime()
{
    if (m_State == kVideoClockPaused)
        return GetRate() * (m_ReferencePause - m_ReferenceStart);
    if (m_Reference)
        return GetRate() * (m_Reference->GetTime() - m_ReferenceStart);
    return 0.0;
}

bool VideoClock::ComputeDrift(bool looping, double* drift, double length)
{
    if (m_ResyncHold || m_Seeking || !m_Reference)
        return false;
    const double reference = GetReferenceTime();
    const double clock = GetTime();
    // Without looping the reference may run past the end: with length 10, reference 12 and clock
    // 9.9 the drift is 0.1, not 2.1.
    if (!looping)
    {
        *drift = std::min(length, reference) - clock;
        return true;
    }
    // A clip without length has no loop point to measure across.
    const double wrapped = length > 0.0 ? std::fmod(reference, length) : reference;
    const double d = wrapped - clock;
    *drift = d;
    // Near the loop point the plain difference is almost a whole clip. With length 10, reference
    // 9.8 and clock 0.1 give 9.7, corrected to -0.3; reference 0.2 and clock 9.9 give -9.7,
    // corrected to 0.3.
    if (wrapped > clock && wrapped + d > length && clock - d < 0.0)
        *drift = wrapped - clock - length;  // the clock has wrapped, the reference not yet
    else if (clock > wrapped && clock - d > length && wrapped + d < 0.0)
        *drift = length - clock + wrapped;  // the reference has wrapped, the clock not yet
    return true;
}

double VideoPlaybackClock::GetTime()
{
    if (m_State == kVideoClockPaused)
        return (m_PauseRealTime - m_StartRealTime) * m_Rate;
    if (m_State == kVideoClockRunning)
        return (GetVideoRealTime() - m_StartRealTime) * m_Rate;
    return 0.0;
}

void VideoPlaybackClock::OnStart(int32_t previousState)
{
    // Starting a stopped clock starts at 0, whatever was set while it was stopped.
    if (previousState == kVideoClockPaused)
        m_StartRealTime += GetVideoRealTime() - m_PauseRealTime;
    else if (previousState == kVideoClockStopped)
        m_StartRealTime = GetVideoRealTime();
}

void VideoPlaybackClock::OnPause(int32_t previousState)
{
    // A repeated pause keeps the first reading, or the frozen time would jump forward.
    if (previousState == kVideoClockPaused)
        return;
    m_PauseRealTime = GetVideoRealTime();
    if (previousState == kVideoClockStopped)
        m_StartRealTime = m_PauseRealTime;
}

void VideoPlaybackClock::OnSetTime(double unscaledTime)
{
    m_StartRealTime = (m_State == kVideoClockPaused ? m_PauseRealTime : GetVideoRealTime()) - unscaledTime;
}
