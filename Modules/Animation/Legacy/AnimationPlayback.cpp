// Playback control of the legacy Animation component: play, cross-fade, blend, queued clones,
// stop, rewind, the playing queries, layer synchronisation and explicit sampling. These change
// states and the queue only; the pose is written by the next update or by Sample.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const float kInstantCrossFade = 0.001f;
const char kQueuedCloneSuffix[] = " - Queued Clone";

// The name a state answers to when stopped or queried by name: a clone's is its source's.
const core::string& PlayedName(const AnimationState& state)
{
    return state.IsClone() ? state.GetSourceName() : state.GetName();
}
}

void GetLongestRemainingTime(const dynamic_array<AnimationState*>& states, int32_t layer, float& overall, float& inLayer)
{
    overall = 0.0f;
    inLayer = 0.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    for (const AnimationState* state : states)
    {
        if (!state->IsEnabled())
            continue;
        const bool sameLayer = state->GetLayer() == layer;
        if (state->GetWrapMode() != kWrapDefault && state->GetWrapMode() != kWrapOnce)
        {
            overall = infinity;
            if (sameLayer)
                inLayer = infinity;
            continue;
        }
        const float remaining = state->GetLength() - float(state->GetTime());
        if (remaining > overall)
            overall = remaining;
        if (sameLayer && remaining > inLayer)
            inLayer = remaining;
    }
}

void Animation::LogStateNotFound(const core::string& name) const
{
    ErrorStringObjectFormat(GetInstanceID(),
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this function only for existing animations.",
        name.c_str(), name.c_str());
}

void Animation::LogStateNotAttached(const AnimationState& state) const
{
    ErrorStringObjectFormat(GetInstanceID(),
        "The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation state that is attached to the same animation component.",
        state.GetName().c_str());
}

void Animation::CrossFade(AnimationState& target, int32_t playMode, bool removeQueued, float fadeLength)
{
    const bool all = (playMode & kPlayStopAll) != 0;
    const bool instant = fadeLength <= kInstantCrossFade;
    bool found = false;
    // In locals: the stores into the states would otherwise make every pass read them again.
    AnimationState* const* states = m_AnimationStates.data();
    const size_t count = m_AnimationStates.size();
    const int32_t layer = target.GetLayer();
    for (size_t i = 0; i < count; ++i)
    {
        AnimationState& state = *states[i];
        if (&state == &target)
        {
            found = true;
            state.SetEnabled(true);
            if (instant)
                state.SetWeightImmediate(1.0f, false);
            else
                state.FadeTo(1.0f, fadeLength, false);
            state.SetFadeOutLength(fadeLength);
            continue;
        }
        if (!all && state.GetLayer() != layer)
            continue;
        if (instant)
        {
            state.Stop();
            state.SetWeight(0.0f);
        }
        else
            state.FadeTo(0.0f, fadeLength, true);
    }
    if (removeQueued)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            if (all || m_Queue[i].state->GetLayer() == target.GetLayer())
                RemoveQueuedEntry(i, true);
            else
                ++i;
        }
    }
    if (!found)
        LogStateNotAttached(target);
}

void Animation::RemoveQueuedEntry(size_t index, bool flagForDestruction)
{
    AnimationState* clone = m_Queue[index].state;
    m_Queue.erase(m_Queue.begin() + index);
    if (!flagForDestruction)
        return;
    clone->Stop();
    clone->SetFlag(kStateDestroyWhenStopped, true);
    clone->SetFlag(kStateMarkedForDestruction, true);
}

void Animation::CrossFadeByName(const core::string& name, int32_t playMode, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        CrossFade(*state, playMode, true, fadeLength);
    else
        LogStateNotFound(name);
}

void Animation::Blend(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!OwnsState(&state))
    {
        LogStateNotAttached(state);
        return;
    }
    state.SetEnabled(true);
    state.FadeTo(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

void Animation::BlendByName(const core::string& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        Blend(*state, targetWeight, fadeLength);
    else
        LogStateNotFound(name);
}

void Animation::PlayState(AnimationState& state, int32_t playMode)
{
    if (playMode == kPlayQueued)
        (void)QueuePlay(&state);
    else
        CrossFade(state, playMode, true, 0.0f);
}

bool Animation::Play(const core::string& name, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogStateNotFound(name);
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

bool Animation::PlayDefault(int32_t playMode)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return false;
    EnsureStatesBuilt();
    AnimationState* state = GetStateForClip(clip);
    if (state == nullptr)
    {
        LogMessage("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLogLog, GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

AnimationState* Animation::CloneStateForQueue(AnimationState& source)
{
    core::string name(source.GetName());
    name.append(kQueuedCloneSuffix);
    AnimationState* clone = TOVAN_NEW(AnimationState, kMemAnimation)();
    clone->Init(name, source.GetClip(), source.GetWrapMode(), true, legacy::GameTime());
    clone->SetSourceName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->ShareCurveTargets(source);
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kAnimationDirtySort;
    return clone;
}

AnimationState* Animation::QueueCrossFade(AnimationState* state, int32_t queueMode, int32_t playMode, float fadeLength)
{
    EnsureStatesBuilt();
    if (state == nullptr)
        return nullptr;
    if (!OwnsState(state))
    {
        LogStateNotAttached(*state);
        return nullptr;
    }
    AnimationState* clone = CloneStateForQueue(*state);
    clone->SetFlag(kStateDestroyWhenStopped, true);
    if (queueMode != 0)
        CrossFade(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

AnimationState* Animation::QueueCrossFadeByName(const core::string& name, int32_t queueMode, int32_t playMode, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogStateNotFound(name);
        return nullptr;
    }
    return QueueCrossFade(state, queueMode, playMode, fadeLength);
}

AnimationState* Animation::QueuePlay(AnimationState* state)
{
    EnsureStatesBuilt();
    if (state == nullptr)
        return nullptr;
    if (!OwnsState(state))
    {
        LogStateNotAttached(*state);
        return nullptr;
    }
    AnimationState* clone = CloneStateForQueue(*state);
    clone->SetFlag(kStateDestroyWhenStopped, true);
    m_Queue.push_back(QueuedAnimation{0, 0.0f, clone});
    return clone;
}

void Animation::ProcessQueue(bool& needsSample)
{
    bool haveOverall = false;
    bool haveLayer = false;
    int32_t cachedLayer = 0;
    float overall = 0.0f;
    float inLayer = 0.0f;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedAnimation entry = m_Queue[i];
        float bound;
        if (entry.playMode == kPlayStopAll)
        {
            if (!haveOverall)
            {
                float unused = 0.0f;
                GetLongestRemainingTime(m_AnimationStates, entry.state->GetLayer(), overall, unused);
                haveOverall = true;
            }
            bound = overall;
        }
        else
        {
            if (!haveLayer || cachedLayer != entry.state->GetLayer())
            {
                float unused = 0.0f;
                cachedLayer = entry.state->GetLayer();
                GetLongestRemainingTime(m_AnimationStates, cachedLayer, unused, inLayer);
                haveLayer = true;
            }
            bound = inLayer;
        }
        if (entry.fadeLength >= bound)
        {
            m_Queue.erase(m_Queue.begin() + i);
            CrossFade(*entry.state, entry.playMode, false, entry.fadeLength);
            haveOverall = haveLayer = false;
            needsSample = true;
        }
        else
            ++i;
    }
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queue.clear();
}

void Animation::StopByName(const core::string& name)
{
    for (AnimationState* state : m_AnimationStates)
        if (PlayedName(*state) == name)
            state->Stop();
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state->GetSourceName() == name)
            RemoveQueuedEntry(i, false);
}

void Animation::Rewind()
{
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::RewindByName(const core::string& name)
{
    if (m_AnimationStates.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_AnimationStates)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingByName(const core::string& name)
{
    if (AnimationState* state = GetState(name))
        if (state->IsEnabled())
            return true;
    for (const AnimationState* state : m_AnimationStates)
        if (state->IsClone() && state->IsEnabled() && state->GetSourceName() == name)
            return true;
    return false;
}

void Animation::AddSyncedLayer(int32_t layer)
{
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

void Animation::SyncLayer(int32_t layer)
{
    float weightSum = 0.0f;
    float speedSum = 0.0f;
    float timeSum = 0.0f;
    for (const AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float weight = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetNormalizingLength();
        weightSum += weight;
        speedSum += state->GetSpeed() / length * weight;
        timeSum += float(state->GetTime() / length) * weight;
    }
    if (!(weightSum > 0.0001f))
        return;
    speedSum /= weightSum;
    timeSum /= weightSum;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetNormalizingLength();
        state->SetPlaybackSpeed(speedSum * length);
        state->SetTime(timeSum * length);
    }
}

void Animation::Sample()
{
    bool needsSample = false;
    for (AnimationState* state : m_AnimationStates)
    {
        m_DirtyMask |= uint32_t(state->TakeDirtyMask());
        needsSample = needsSample || state->TakesPartInPose();
    }
    if (needsSample)
        SampleInternal();
}
