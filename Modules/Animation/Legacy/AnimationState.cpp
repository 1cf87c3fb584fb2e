/*
 * Sets up a playback state from a clip and keeps its time, clip time, stop time and event cursor
 * in step when one of them is set. Init reads the clip's range first, because the stop time and
 * clip time derive from it. A jump of time fires no events here: it puts the cursor in the search
 * state, which the next advance resolves. Curve slots are owned or borrowed from another state, as
 * a flag records. Changes that affect bindings or layers only raise dirty bits for a later
 * TakeDirtyMask.
 */
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/Transform.h"

namespace
{
InstanceID IdOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetInstanceID() : kInstanceIDNone;
}
}

AnimationState::AnimationState()
{
    m_ClipLink.owner = this;
}

AnimationState::~AnimationState()
{
    ReleaseScriptingObject();
    m_MixingTransforms.clear_dealloc();
    FreeCurveTargets();
    // A node left in the clip's list would lead the next clip change to a destroyed state.
    m_ClipLink.Unlink();
}

void AnimationState::ReleaseScriptingObject()
{
    if (!m_ScriptingHandle.HasHandle())
        return;
    void (*clearLink)(void*) = GetScriptingHooks().clearWrapperLink;
    if (void* managed = m_ScriptingHandle.GetTarget(); managed != nullptr && clearLink != nullptr)
        clearLink(managed);
    m_ScriptingHandle.Release();
}

void AnimationState::ReadClipRange()
{
    m_RangeStart = 0.0f;
    m_RangeEnd = 0.0f;
    if (m_Clip != nullptr)
        m_Clip->GetRange(m_RangeStart, m_RangeEnd);
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime)
{
    m_EventFlags = uint8_t((m_EventFlags & ~1) | (isClone ? 1 : 0));
    // A repeated Init with the same clip keeps the existing link instead of inserting the node
    // twice.
    const bool inClipList = m_ClipLink.IsLinked() && m_Clip == clip;
    m_Clip = clip;
    m_Flags &= uint8_t(~kStateClipHasEvents);
    if (clip != nullptr)
    {
        ReadClipRange();
        if (!inClipList)
            m_ClipLink.LinkAfter(clip->GetAttachedStates());
        SetName(name);
        if (!clip->GetEvents().empty())
            m_Flags |= kStateClipHasEvents;
    }
    m_Weight = 0.0f;
    // Fading, enabled and destruction flags are dropped, but slot ownership must survive or the
    // array would no longer be freed.
    m_Flags &= uint8_t(kStateOwnsCurveSlots | kStateClipHasEvents);
    m_BlendMode = kBlendModeBlend;
    m_FadeOutLength = 0.0f;
    m_EventCursor = -1;
    SetCursorState(kCursorSearch);
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = m_PlaybackSpeed = 1.0f;
    m_WrapMode = wrapMode;
    UpdateStopTimeFor(1.0f);
    // A range of 0.5 to 2 starts at clip time 0.5 with kWrapOnce, while kWrapDefault leaves 0 as
    // it is.
    m_ClipTime = WrapTime(m_RangeStart, m_RangeEnd, wrapMode, 0.0f);
    m_DirtyMask = kStateDirtyBindings | kStateDirtyLayer;
}

// Only the default and once modes have an end to reach: for a range of 0 to 2 it is 2 played
// forwards and 0 played backwards. The infinities put it out of reach for the rest.
void AnimationState::UpdateStopTimeFor(float speed)
{
    const bool clamped = m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce;
    if (clamped)
        m_StopTime = speed >= 0.0f ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = speed >= 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetTime(float t)
{
    m_Time = t;
    m_ClipTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, t);
    SetCursorState(kCursorSearch);
}

double AnimationState::PingPongPass(double time) const
{
    const double length = double(m_RangeEnd) - double(m_RangeStart);
    if (!(length > 0.0))
        return 0.0;
    // For a range of 0 to 2, time 3 lies in pass 1 and time -1 in pass -1, both odd and so
    // backwards.
    return std::floor((time - double(m_RangeStart)) / length);
}

void AnimationState::SetSpeed(float s)
{
    if (GetCursorState() != kCursorHalted)
    {
        if (legacy::SignOf(m_Speed) != legacy::SignOf(s))
            SetCursorState(kCursorSearch);
    }
    else if (s != 0.0f)
    {
        // The event under a halted cursor has already fired, so resuming steps past it. On an odd
        // ping-pong pass the clip runs against the speed, so a positive speed moves the cursor
        // down.
        int32_t direction = s > 0.0f ? 1 : -1;
        if (m_WrapMode == kWrapPingPong && std::fmod(PingPongPass(m_Time), 2.0) != 0.0)
            direction = -direction;
        SetCursorState(kCursorValid);
        m_EventCursor += direction;
    }
    m_Speed = m_PlaybackSpeed = s;
    UpdateStopTimeFor(s);
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_ClipTime = WrapTime(m_RangeStart, m_RangeEnd, mode, float(m_Time));
    UpdateStopTimeFor(m_Speed);
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarting the clock keeps the disabled span out of the next step: off at 10 and on again at
    // 15 advances from 15.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = legacy::GameTime();
    SetFlag(kStateEnabled, enabled);
}

void AnimationState::AllocateCurveTargets(int32_t count)
{
    FreeCurveTargets();
    m_Flags |= kStateOwnsCurveSlots;
    m_CurveSlotCount = count;
    if (count > 0)
    {
        m_CurveSlots = static_cast<void**>(TOVAN_MALLOC(kMemAnimation, sizeof(void*) * size_t(count)));
        std::fill(m_CurveSlots, m_CurveSlots + count, nullptr);
    }
}

void AnimationState::ShareCurveTargets(const AnimationState& other)
{
    // This runs while the ownership flag still describes the old array; clearing the flag first
    // would leak it.
    FreeCurveTargets();
    m_Flags &= uint8_t(~kStateOwnsCurveSlots);
    // The array is only borrowed: the other state must keep it alive, or this one must take its
    // own copy first.
    m_CurveSlots = other.m_CurveSlots;
    m_CurveSlotCount = other.m_CurveSlotCount;
}

void AnimationState::FreeCurveTargets()
{
    if (HasFlag(kStateOwnsCurveSlots) && m_CurveSlots != nullptr)
        TOVAN_FREE(kMemAnimation, m_CurveSlots);
    m_CurveSlots = nullptr;
    m_CurveSlotCount = 0;
}

void AnimationState::TakeOwnCopyOfCurveTargets()
{
    if (HasFlag(kStateOwnsCurveSlots))
        return;
    void** borrowed = m_CurveSlots;
    const int32_t count = m_CurveSlotCount;
    m_CurveSlots = nullptr;
    AllocateCurveTargets(count);
    if (count > 0 && borrowed != nullptr)
        std::copy(borrowed, borrowed + count, m_CurveSlots);
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    const InstanceID id = IdOf(transform);
    auto at = std::lower_bound(m_MixingTransforms.begin(), m_MixingTransforms.end(), id,
        [](const MixingTransform& entry, InstanceID value) { return entry.transform < value; });
    // Adding a transform again keeps the first entry, including its recursive setting.
    if (at == m_MixingTransforms.end() || at->transform != id)
        m_MixingTransforms.insert(at, MixingTransform{id, recursive});
    m_DirtyMask |= kStateDirtyBindings;
}

void AnimationState::RemoveMixingTransform(Transform* transform)
{
    const InstanceID id = IdOf(transform);
    auto at = std::lower_bound(m_MixingTransforms.begin(), m_MixingTransforms.end(), id,
        [](const MixingTransform& entry, InstanceID value) { return entry.transform < value; });
    if (at != m_MixingTransforms.end() && at->transform == id)
        m_MixingTransforms.erase(at);
    else
        ErrorStringObjectFormat(kInstanceIDNone,
            "RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove transforms that have been added through AddMixingTransform",
            transform != nullptr ? transform->GetName() : "");
    m_DirtyMask |= kStateDirtyBindings;
}

bool AnimationState::ShouldMixTransform(Transform* transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const InstanceID id = IdOf(transform);
    // The list is scanned in order, since a recursive entry can match a transform with a different
    // id. Such an entry is resolved by id on each call, so one whose transform no longer exists
    // matches nothing.
    for (const MixingTransform& entry : m_MixingTransforms)
    {
        if (entry.recursive)
        {
            Object* found = FindObjectInIdMap(entry.transform);
            if (found != nullptr && found->Is<Transform>() && transform != nullptr && transform->IsChildOf(static_cast<Transform*>(found)))
                return true;
        }
        else if (entry.transform == id)
            return true;
    }
    return false;
}

// Pairs with LeaveFinalSample. FadeStep saved the clip time before rewinding: a state stopped at
// 1.9 and rewound to 0 is sampled at 1.9 after this swap, and the second swap restores 0.
void AnimationState::EnterFinalSample()
{
    m_Flags |= kStateEnabled;
    std::swap(m_ClipTime, m_SavedClipTime);
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
}

void AnimationState::LeaveFinalSample()
{
    m_Flags &= uint8_t(~kStateEnabled);
    std::swap(m_ClipTime, m_SavedClipTime);
    m_Weight = m_SavedWeight;
}

void OnClipChangedForStates(AnimationClip* clip, AnimationClipStateNode& states)
{
    if (clip != nullptr)
    {
        for (AnimationClipStateNode* node = states.next; node != nullptr && node != &states; node = node->next)
        {
            AnimationState& state = *static_cast<AnimationStateClipLink*>(node)->owner;
            state.ReadClipRange();
            state.m_DirtyMask |= kStateDirtyBindings;
            state.SetFlag(kStateClipHasEvents, !clip->GetEvents().empty());
        }
        return;
    }
    for (AnimationClipStateNode* node = states.next; node != nullptr && node != &states; node = node->next)
    {
        AnimationState& state = *static_cast<AnimationStateClipLink*>(node)->owner;
        state.m_Flags &= uint8_t(~kStateClipHasEvents);
        state.m_DirtyMask |= kStateDirtyBindings;
        state.m_Clip = nullptr;
    }
    // Unlinking waits until the walk above is over, as that walk reads each node's next pointer.
    while (states.next != nullptr && states.next != &states)
        states.next->Unlink();
}
