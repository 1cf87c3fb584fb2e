// Advancing a legacy state: time by the global clock, the wrap into the clip's range, the clip
// events passed on the way, and the weight fade that may stop the state.
#include <cmath>
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Fades at or below this length are instant.
const float kInstantFadeLength = 0.001f;
// Gives a speed that an ordinary step overshoots: from 0 to 1, a step of 0.01 s adds 1000, and
// FadeStep then snaps to the target.
const float kInstantFadeSpeed = 100000.0f;
const float kSameTargetWeight = 0.0001f;

float FadeSpeedTowards(float target, float weight, float length)
{
    const float difference = target - weight;
    return length > kInstantFadeLength ? difference / length : difference * kInstantFadeSpeed;
}

void FireStateEvent(const AnimationEvent& event, Animation& owner, const AnimationState& state)
{
    GetAnimationModule().DispatchEvent(event, &owner, &state, nullptr, nullptr);
}
}

// Folds the time around the turn in the middle of a double pass. With start 0 and length 2, t = 3
// gives x = 1 and the answer 1, on the way back. The length divides, so it must be positive.
float PingPongValue(float start, float length, float t)
{
    const float d = t - start;
    const float x = d - std::floor(d / (2.0f * length)) * 2.0f * length - length;
    return length - std::fabs(x) + start;
}

// Events fire before the fade, so a step that stops the state still delivers those it passed. The
// fade takes the unscaled dt and runs on even at playback speed 0.
bool AnimationState::UpdateTime(Animation& owner, double now)
{
    const float dt = float(now - m_LastGlobalTime);
    m_LastGlobalTime = now;
    const float d = m_PlaybackSpeed * dt;
    if (d != 0.0f)
        AdvanceTime(owner, d);
    return UpdateFading(dt);
}

void AnimationState::AdvanceTime(Animation& owner, float d)
{
    const bool forward = m_PlaybackSpeed >= 0.0f;
    const double oldTime = m_Time;
    const double T = m_Time + d;
    // The playback time moves before the events fire, while the clip time stays old so that a
    // cursor search starts where this step began.
    m_Time = T;
    const float w = m_ClipTime + d;
    const float c0 = m_ClipTime;
    const float start = m_RangeStart;
    const float end = m_RangeEnd;
    const double length = double(end) - double(start);
    const bool events = HasFlag(kStateClipHasEvents) && m_Clip != nullptr;
    float c = w;
    switch (m_WrapMode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        c = start > T ? start : (T > end ? end : float(T));
        if (events)
            (void)FireEvents(forward, owner, false, float(T), start, start);
        break;
    case kWrapDefault:
        c = w;
        if (events)
            (void)FireEvents(forward, owner, false, w, start, start);
        break;
    case kWrapLoop:
    {
        // A range of no length cannot be looped through: the clip stays at its start.
        if (!(length > 0.0))
        {
            c = start;
            break;
        }
        const double wrapped = double(start) + (T - start) - std::floor((T - start) / length) * length;
        if (w >= end)
        {
            c = float(wrapped);
            // The playback time at which the finished pass began, used to place an event that a
            // handler stops on. Range 0 to 2 and T = 5 give c = 1 and b1 = 2; the new pass begins
            // a length later, at 4.
            const double b1 = T - (double(c) - start) - length;
            if (events && FireEvents(forward, owner, false, end, start, b1))
            {
                // The new pass starts at the first event, even when the search found nothing ahead
                // in the old one. A false return skips this, since a handler has moved or ended
                // the state.
                m_EventCursor = 0;
                SetCursorState(kCursorValid);
                (void)FireEvents(forward, owner, false, c, start, b1 + length);
            }
        }
        else if (w < start)
        {
            c = float(wrapped);
            const double b1 = (double(end) - c) + T;
            if (events && FireEvents(forward, owner, false, start, start, b1))
            {
                m_EventCursor = int32_t(m_Clip->GetEvents().size()) - 1;
                SetCursorState(kCursorValid);
                (void)FireEvents(forward, owner, false, c, start, b1 - length);
            }
        }
        else
        {
            c = w;
            if (events)
                (void)FireEvents(forward, owner, false, w, start, T - (double(w) - start));
        }
        break;
    }
    case kWrapPingPong:
    {
        if (!(length > 0.0))
        {
            c = start;
            break;
        }
        c = PingPongValue(start, float(length), float(T));
        if (!events)
            break;
        const double p0 = PingPongPass(oldTime);
        const double p1 = PingPongPass(T);
        const bool odd = std::fmod(p1, 2.0) != 0.0;
        // On odd passes the clip runs against the speed: range 0 to 2 with T = 3 is pass 1, so a
        // positive speed moves the clip backwards.
        const bool clipForward = odd ? !forward : forward;
        if (p0 == p1)
            (void)FireEvents(clipForward, owner, false, c, start, T - (double(c) - start));
        else if (clipForward)
        {
            // The old pass ran backward to the start and turned.
            const double b = forward ? T - (double(c) - start) : (double(c) - start) + T;
            if (FireEvents(false, owner, forward, start, start, b))
            {
                const AnimationClip::Events& list = m_Clip->GetEvents();
                // An event exactly at the start belonged to the run before the turn and is passed
                // over. With events at 0, 1 and 2 the cursor resumes at index 1.
                m_EventCursor = !list.empty() && list[0].time == start ? 1 : 0;
                SetCursorState(kCursorValid);
                (void)FireEvents(true, owner, !forward, c, end, b);
            }
        }
        else
        {
            // The old pass ran forward to the end and turned.
            const double b = forward ? T - (double(end) - c) : (double(end) - c) + T;
            if (FireEvents(true, owner, !forward, end, end, b))
            {
                const AnimationClip::Events& list = m_Clip->GetEvents();
                const int32_t count = int32_t(list.size());
                // The same rule at the other end: with events at 0, 1 and 2 and the end at 2, the
                // way back starts at index 1.
                m_EventCursor = count > 0 && list[size_t(count - 1)].time == end ? count - 2 : count - 1;
                SetCursorState(kCursorValid);
                (void)FireEvents(false, owner, forward, c, start, b);
            }
        }
        break;
    }
    default:
        ErrorString("Unknown wrapMode");
        c = w;
        break;
    }
    // A handler that set the time has moved the clip time on: its value stands.
    if (m_ClipTime == c0)
        m_ClipTime = c;
}

// Fires events from the cursor up to and including the bound. It answers false when a handler
// jumped, reversed, halted or ended the state, so that the caller fires no further pass. The pair
// a and b ties a clip time to a playback time.
bool AnimationState::FireEvents(bool forward, Animation& owner, bool reverse, float bound, float a, double b)
{
    if (m_Clip == nullptr)
        return true;
    if (GetCursorState() == kCursorSearch)
    {
        const AnimationClip::Events& list = m_Clip->GetEvents();
        const int32_t count = int32_t(list.size());
        // The clip time is still that of the step's beginning and equality counts, so an event at
        // 0 fires on a fresh forward start. The first hit is the nearest only if the events are in
        // time order.
        const float t0 = m_ClipTime;
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (list[size_t(i)].time >= t0)
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (list[size_t(i)].time <= t0)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventCursor = found;
            SetCursorState(kCursorValid);
        }
        else
            SetCursorState(kCursorNone);
    }
    // No event lies ahead since the last search: an index left from an earlier pass must not
    // fire after a jump of the time.
    if (GetCursorState() == kCursorNone)
        return true;
    const float s0 = m_PlaybackSpeed;
    const float c0 = m_ClipTime;
    for (;;)
    {
        // Handlers may replace the clip's events or make the clip go away: both are read again
        // before every event.
        if (m_Clip == nullptr)
            return true;
        const AnimationClip::Events& list = m_Clip->GetEvents();
        if (m_EventCursor < 0 || m_EventCursor >= int32_t(list.size()))
            return true;
        // The handler gets a copy: it may replace the events it is called from.
        const AnimationEvent event = list[size_t(m_EventCursor)];
        if (forward ? event.time > bound : event.time < bound)
            return true;
        const int32_t index = m_EventCursor;
        FireStateEvent(event, owner, *this);
        // A handler that removed this state's clip or the state itself ends the firing.
        if (HasFlag(kStateMarkedForDestruction))
            return false;
        if (GetCursorState() == kCursorSearch)
        {
            // The search state shows that the handler set the time, changed the sign of the speed
            // or stopped the state. An unchanged sign or a moved clip time means the handler's
            // time stands.
            if (legacy::SignOf(s0) == legacy::SignOf(m_PlaybackSpeed) || m_ClipTime != c0)
                return false;
            // The handler only reversed or stopped the playback: the state stays on the event.
            m_ClipTime = event.time;
            // With a = 0 and b = 4, an event at 0.5 lands on 3.5 in reverse and on 4.5 otherwise.
            m_Time = reverse ? b - (double(event.time) - a) : b + (double(event.time) - a);
            if (m_PlaybackSpeed == 0.0f)
            {
                SetCursorState(kCursorHalted);
                m_EventCursor = index;
            }
            else
            {
                SetCursorState(kCursorValid);
                // The new direction starts at the neighbour behind, so the event just fired is not
                // repeated: going forwards at index 3, the cursor moves to 2.
                m_EventCursor = forward ? index - 1 : index + 1;
            }
            return false;
        }
        m_EventCursor += forward ? 1 : -1;
    }
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    const float speed = FadeSpeedTowards(target, m_Weight, length);
    // A faster fade to the same target goes on: at 2 per second it is not slowed by a request that
    // works out at 0.5.
    const bool keepRunning = IsFading() && std::fabs(m_TargetWeight - target) <= kSameTargetWeight && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepRunning)
        m_FadeSpeed = speed;
    // At speed 0 a fade would not finish, because FadeStep asks for the target to be crossed; the
    // positive instant speed crosses it from a weight already there.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = kInstantFadeSpeed;
    m_TargetWeight = target;
    m_Flags |= kStateFading;
    SetFlag(kStateStopWhenFaded, stopWhenFaded);
    m_Flags &= uint8_t(~kStateAutoFadeOutStarted);
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= uint8_t(~(kStateFading | kStateAutoFadeOutStarted));
    SetFlag(kStateStopWhenFaded, stopWhenFaded);
}

bool AnimationState::FadeStep(bool force, float dt)
{
    m_Weight += dt * m_FadeSpeed;
    if (!force)
    {
        const bool completed = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
        if (!completed)
            return false;
    }
    const bool stop = HasFlag(kStateStopWhenFaded);
    // The step may overshoot: 0.95 at 1 per second for 0.1 s gives 1.05, so the target of 1 is set
    // exactly.
    m_Weight = m_TargetWeight;
    m_Flags &= uint8_t(~(kStateFading | kStateAutoFadeOutStarted));
    if (!stop)
        return false;
    // Must precede the rewind below, for EnterFinalSample needs the clip time at which the state
    // stopped.
    m_SavedClipTime = m_ClipTime;
    if (HasFlag(kStateEnabled) && HasFlag(kStateDestroyWhenStopped))
        m_Flags |= kStateMarkedForDestruction;
    m_Flags &= uint8_t(~(kStateEnabled | kStateStopWhenFaded));
    m_Time = 0.0;
    m_ClipTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, 0.0f);
    SetCursorState(kCursorSearch);
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool result = false;
    if (!HasFlag(kStateAutoFadeOutStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // How far playback has passed the start of the fade-out: a stop time of 2, a fade-out
        // length of 0.5 and a time of 1.6 give x = 0.1. Backwards, the fade begins that length
        // above the stop time.
        const float x = m_Speed >= 0.0f ? float(m_Time - double(m_StopTime - m_FadeOutLength))
                                        : float(double(m_StopTime + m_FadeOutLength) - m_Time);
        if (x > 0.0f)
        {
            m_FadeSpeed = FadeSpeedTowards(0.0f, m_Weight, m_FadeOutLength);
            if (std::fabs(m_FadeSpeed) <= 0.0001f)
                m_FadeSpeed = kInstantFadeSpeed;
            // The started flag keeps later steps from working out the speed anew from a shrinking
            // weight.
            m_Flags |= kStateFading | kStateStopWhenFaded | kStateAutoFadeOutStarted;
            m_TargetWeight = 0.0f;
            result = FadeStep(m_FadeOutLength == 0.0f, x);
        }
    }
    if (IsFading())
        result = FadeStep(false, dt);
    return result;
}
