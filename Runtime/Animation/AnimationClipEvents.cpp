// A clip's timed events: keeping them in time order, telling users when the clip's length
// moves, and finding the ones a frame of playback crossed.
#include "Runtime/Animation/AnimationClip.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Objects/EngineMessages.h"

namespace
{
const float kLengthChangeTolerance = 0.00001f;

// A strict weak order even with NaN times (placed last): the standard sort reads out of bounds
// under a comparison that is not one, and event times come from scripts.
bool EarlierEvent(const AnimationEvent& a, const AnimationEvent& b)
{
    if (std::isnan(a.time))
        return false;
    return std::isnan(b.time) || a.time < b.time;
}

struct EventSpan
{
    float first;
    float last;
};

// The finite event times' extent; false when no event has one. Events are kept in time order,
// so the ends give it unless an end is not finite.
bool FiniteSpan(const AnimationClip::Events& events, EventSpan& span)
{
    if (events.empty())
        return false;
    span = {events.front().time, events.back().time};
    if (std::isfinite(span.first) && std::isfinite(span.last))
        return span.first <= span.last;
    span = {INFINITY, -INFINITY};
    for (const AnimationEvent& event : events)
        if (std::isfinite(event.time))
            span = {std::fmin(span.first, event.time), std::fmax(span.last, event.time)};
    return span.first <= span.last;
}

// cycle · length as the float product of a float cycle number wherever a float counts the cycle
// exactly (the double product of two 24-bit mantissas is exact), without leaving float range.
float CycleOffset(double cycle, float length)
{
    const double offset = cycle * length;
    return offset <= std::numeric_limits<float>::max() ? float(offset) : std::numeric_limits<float>::infinity();
}

void Fire(const AnimationEvent& event, Component* target, const EventFireRequest& request)
{
    // A copy: the called script may edit the clip's events while it runs.
    const AnimationEvent copy(event);
    GetAnimationModule().DispatchEvent(copy, target, nullptr, request.stateInfo, request.clipInfo);
}
}

EventCycles EventCyclesToScan(float from, float to, float length, bool looping, float firstEvent, float lastEvent)
{
    if (!(to >= length && length > 0.0f && looping))
        return {1.0, 0.0, 1};
    const double count = std::floor(double(to) / length) + 1.0;
    // Cycles before the first and after the last of these hold no event between the times.
    const double first = to > from ? std::floor((double(from) - lastEvent) / length) : std::floor((double(firstEvent) - from) / length);
    const double last = to > from ? std::floor((double(to) - firstEvent) / length) : std::floor((double(lastEvent) - to) / length);
    EventCycles cycles{count, std::max(0.0, first), 0};
    // The estimate may round either way: a first cycle whose latest event the walk would see at
    // or before the start (same float sum as the walk) holds nothing to fire.
    if (to > from && lastEvent + CycleOffset(cycles.first, length) <= from)
        cycles.first += 1.0;
    const double end = std::min(count - 1.0, last);
    if (end >= cycles.first)
        cycles.scanned = int(std::min(end - cycles.first + 1.0, double(kMaxScannedEventCycles)));
    return cycles;
}

void AnimationClip::NotifyEventsChanged(float stopBefore)
{
    InvalidateRange();
    const float stopAfter = GetLength();
    if (std::fabs(stopAfter - stopBefore) > kLengthChangeTolerance || m_Legacy)
    {
        NotifyUsers(kOnDidModifyMotion);
        TellAttachedStates(this);
    }
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const float stopBefore = GetLength();
    auto position = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                                     [](const AnimationEvent& e, float time) { return e.time < time; });
    m_Events.insert(position, event);
    NotifyEventsChanged(stopBefore);
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    const float stopBefore = GetLength();
    m_Events.assign(events, events + count);
    std::sort(m_Events.begin(), m_Events.end(), EarlierEvent);
    NotifyEventsChanged(stopBefore);
}

void AnimationClip::FireAnimationEvents(const EventFireRequest& request, Component* target)
{
    const float from = request.fromTime;
    const float to = request.toTime;
    EventSpan span;
    if (from == to || !std::isfinite(from) || !std::isfinite(to) || !FiniteSpan(m_Events, span))
        return;
    const bool forward = to > from;
    if (forward && std::signbit(request.speed))
        return;

    const float length = GetAverageDuration();
    const EventCycles cycles = EventCyclesToScan(from, to, length, IsLooping(), span.first, span.last);
    for (int k = 0; k < cycles.scanned; ++k)
    {
        const double cycle = cycles.first + k;
        const float offset = CycleOffset(cycle, length);
        const bool lastOfSeveral = cycles.count > 1.0 && cycle == cycles.count - 1.0;
        // By index: a called script may replace the events.
        if (forward)
        {
            for (size_t i = 0; i < m_Events.size(); ++i)
            {
                const float x = m_Events[i].time + offset;
                if (x > to)
                    break;
                if (from < x && !(lastOfSeveral && m_Events[i].time == 0.0f && !request.fireAtZero))
                    Fire(m_Events[i], target, request);
            }
        }
        else
        {
            for (size_t i = m_Events.size(); i-- > 0;)
            {
                if (i >= m_Events.size())
                    break;
                const float x = m_Events[i].time - offset;
                if (x >= to && x < from)
                    Fire(m_Events[i], target, request);
                if (x <= to)
                    break;
            }
        }
    }
}
