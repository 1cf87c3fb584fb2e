/*
 * Keeps the clip reference and the clock of a clip node, with the flags that event collection
 * reads. Time moves by AdvanceTime, SetTime or PlaceOnStateTime, and each records where the step
 * began, except AdvanceTime while paused. Changing or losing the clip marks the bindings dirty.
 */
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/IdMap.h"

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    m_ClipID = clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone;
    MarkBindingsDirty(*this);
}

AnimationClip* AnimationClipPlayable::GetLiveClip()
{
    // The stored pointer is only compared, not followed, since its object may already be
    // destroyed.
    if (m_Clip != nullptr && FindObjectInIdMap(m_ClipID) != m_Clip)
    {
        m_Clip = nullptr;
        m_ClipID = kInstanceIDNone;
        MarkBindingsDirty(*this);
    }
    return m_Clip;
}

void AnimationClipPlayable::SetTime(double time)
{
    // Read before the base call overwrites the current time.
    m_PreviousTime = float(GetTime());
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::PlaceOnStateTime(double time, float previousTime)
{
    AnimationPlayable::SetTime(time);
    m_PreviousTime = previousTime;
    // A step from 0 to 0.5 goes straight to kAdvanced without setting kStateEntered; a step from 0
    // to 0 leaves the state at kNeverAdvanced.
    if (m_FirstEvalState == kNeverAdvanced && double(previousTime) != time)
        m_FirstEvalState = kAdvanced;
}

void AnimationClipPlayable::PrefetchStateFields() const
{
    // The playable's time and flags, the state fields, the clip and the event code.
    const char* start = reinterpret_cast<const char*>(this);
    PrefetchBytes(start, size_t(reinterpret_cast<const char*>(&m_StateEventCode + 1) - start));
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    if (GetPlayState() == kPlayStatePaused)
    {
        AnimationPlayable::AdvanceTime(delta);
        return;
    }
    m_PreviousTime = float(GetTime());
    m_StateEventCode = kNoStateEvent;
    // With steps of 0, 0.02 and 0.02 the state stays kNeverAdvanced, then becomes kFirstAdvance
    // with kStateEntered, then kAdvanced with the code back at kNoStateEvent.
    if (m_FirstEvalState == kFirstAdvance)
        m_FirstEvalState = kAdvanced;
    else if (m_FirstEvalState == kNeverAdvanced && delta != 0.0)
    {
        m_StateEventCode = kStateEntered;
        m_FirstEvalState = kFirstAdvance;
    }
    AnimationPlayable::AdvanceTime(delta);
}

void AnimationClipPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    if (AnimationClip* clip = GetLiveClip())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(AnimationPlayableList& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}
