// The clips of the legacy Animation component and the states built from them: lazy building,
// adding clips (possibly as cropped copies the component owns), removing them, lookups, and the
// destruction of states, deferred while the component updates.
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectInstantiation.h"

namespace
{
bool ClipNamed(AnimationClip* clip, const core::string& name)
{
    return clip != nullptr && std::strcmp(clip->GetName(), name.c_str()) == 0;
}

const int32_t kNoFirstFrame = -2147483647 - 1;
const int32_t kNoLastFrame = 2147483647;
}

bool Animation::CheckLegacyClip(AnimationClip& clip)
{
    if (clip.IsLegacy())
        return true;
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, clip.GetInstanceID(),
        "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip.GetName(), GetName());
    return false;
}

int32_t Animation::WrapModeFor(AnimationClip& clip) const
{
    return clip.GetWrapMode() != kWrapDefault ? clip.GetWrapMode() : m_WrapMode;
}

AnimationState* Animation::NewState(const core::string& name, AnimationClip* clip, double startTime)
{
    AnimationState* state = TOVAN_NEW(AnimationState, kMemAnimation)();
    state->Init(name, clip, clip != nullptr ? WrapModeFor(*clip) : m_WrapMode, false, startTime);
    m_AnimationStates.push_back(state);
    return state;
}

void Animation::BuildAnimationStates()
{
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        DestroyState(m_AnimationStates[i]);
    m_AnimationStates.reserve(m_Animations.size());
    const double startTime = legacy::GameTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = DereferenceClip(entry);
        if (clip == nullptr || !CheckLegacyClip(*clip))
            continue;
        NewState(core::string(clip->GetName()), clip, startTime);
    }
    if (m_CullingType == kCullingBasedOnRenderers)
        RebuildRendererList();
    m_DirtyMask |= kAnimationDirtyBindings;
    AddToManager();
}

void Animation::EnsureStatesBuilt()
{
    if (m_AnimationStates.empty() && !m_Animations.empty())
        BuildAnimationStates();
}

void Animation::AddClip(AnimationClip* clip)
{
    if (clip != nullptr)
        AddClip(clip, core::string(clip->GetName()), kNoFirstFrame, kNoLastFrame, false);
}

void Animation::AddClip(AnimationClip* clip, const core::string& name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    if (clip == nullptr || !CheckLegacyClip(*clip))
        return;
    const bool wholeClip = firstFrame == kNoFirstFrame && lastFrame == kNoLastFrame;
    AnimationClip* used = clip;
    if (!wholeClip || !ClipNamed(clip, name))
    {
        Object* copy = CloneSingle(*clip);
        if (copy == nullptr || !copy->Is<AnimationClip>())
            return;
        used = static_cast<AnimationClip*>(copy);
        used->SetName(name.c_str());
        if (!wholeClip)
        {
            used->ClearCurves();
            const float rate = clip->GetSampleRate();
            AnimationClip::CopyCurvesInRange(*clip, *used, addLoopFrame, float(firstFrame) / rate, float(lastFrame) / rate);
            used->NotifyClipModified();
        }
        auto at = std::lower_bound(m_OwnedClips.begin(), m_OwnedClips.end(), used->GetInstanceID());
        if (at == m_OwnedClips.end() || *at != used->GetInstanceID())
            m_OwnedClips.insert(at, used->GetInstanceID());
    }
    const PPtr<AnimationClip> reference = PPtr<AnimationClip>::FromInstanceID(used->GetInstanceID());
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
        if (ClipNamed(DereferenceClip(entry), name))
        {
            entry = reference;
            replaced = true;
            break;
        }
    if (!replaced)
        m_Animations.push_back(reference);
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kAnimationDirtyBindings;
    if (AnimationState* old = GetState(name))
        DestroyState(old);
    NewState(name, used, legacy::GameTime());
}

void Animation::RemoveClip(AnimationClip* clip)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (DereferenceClip(m_Animations[i]) == clip)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (i < m_AnimationStates.size() && m_AnimationStates[i]->GetClip() == clip)
            DestroyState(m_AnimationStates[i]);
    m_DirtyMask |= kAnimationDirtyBindings;
}

void Animation::RemoveClipByName(const core::string& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (ClipNamed(DereferenceClip(m_Animations[i]), name))
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (i < m_AnimationStates.size() && m_AnimationStates[i]->GetName() == name)
            DestroyState(m_AnimationStates[i]);
    m_DirtyMask |= kAnimationDirtyBindings;
}

AnimationState* Animation::GetState(const core::string& name)
{
    EnsureStatesBuilt();
    // The hash only spares the byte comparison of names that differ.
    const uint32_t hash = StateNameHash(name.data(), name.size());
    for (AnimationState* state : m_AnimationStates)
        // A state destroyed from inside the update waits there for its deletion; it is gone for
        // every lookup already.
        if (state->GetNameHash() == hash && !state->HasFlag(kStateMarkedForDestruction) && state->GetName().size() == name.size() &&
            std::memcmp(state->GetName().data(), name.data(), name.size()) == 0)
            return state;
    return nullptr;
}

int32_t Animation::GetStateCount()
{
    EnsureStatesBuilt();
    return int32_t(m_AnimationStates.size());
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    EnsureStatesBuilt();
    return index >= 0 && index < int32_t(m_AnimationStates.size()) ? m_AnimationStates[size_t(index)] : nullptr;
}

AnimationState* Animation::GetStateForClip(AnimationClip* clip)
{
    EnsureStatesBuilt();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::HasState(AnimationState* state)
{
    EnsureStatesBuilt();
    return OwnsState(state) ? state : nullptr;
}

bool Animation::OwnsState(const AnimationState* state) const
{
    return state != nullptr && std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

AnimationClip* Animation::GetClipByName(const core::string& name) const
{
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = DereferenceClip(entry);
        if (ClipNamed(clip, name))
            return clip;
    }
    return nullptr;
}

void Animation::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

void Animation::SampleDefaultClip(double time)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr || GetGameObjectPtr() == nullptr)
        return;
    SampleAnimation(GetGameObject(), *clip, float(time), WrapModeFor(*clip));
}

bool Animation::GetFirstPlayingStateOnLayer(int32_t layer, AnimationState*& found)
{
    for (AnimationState* state : m_AnimationStates)
        if (state->GetLayer() == layer && state->IsEnabled())
        {
            found = state;
            return true;
        }
    found = nullptr;
    return false;
}

void Animation::DestroyState(AnimationState* state)
{
    auto at = std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state);
    if (at == m_AnimationStates.end())
        return;
    if (m_UpdateDepth > 0)
    {
        // The update may still hold this state: it stops taking part now and goes when the
        // update has finished with its states.
        state->SetFlag(kStateMarkedForDestruction, true);
        state->SetFlag(kStateEnabled, false);
        for (size_t i = m_Queue.size(); i-- > 0;)
            if (m_Queue[i].state == state)
                m_Queue.erase(m_Queue.begin() + i);
        m_ActiveStateCount = 0;
        m_DirtyMask |= kAnimationDirtyBindings;
        return;
    }
    DeleteState(size_t(at - m_AnimationStates.begin()));
}

void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    m_AnimationStates.erase(m_AnimationStates.begin() + index);
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            m_Queue.erase(m_Queue.begin() + i);
    // Clones borrowing this state's slots keep a copy of their own.
    if (state->HasFlag(kStateOwnsCurveSlots) && state->GetCurveSlots() != nullptr)
        for (AnimationState* other : m_AnimationStates)
            if (!other->HasFlag(kStateOwnsCurveSlots) && other->GetCurveSlots() == state->GetCurveSlots())
                other->TakeOwnCopyOfCurveTargets();
    // A new state may later take the freed address: the active list is rebuilt from scratch.
    m_ActiveStateCount = 0;
    m_DirtyMask |= kAnimationDirtyBindings;
    TOVAN_DELETE(state, kMemAnimation);
}

void Animation::DeleteMarkedStates(AnimationState** alsoDropFrom, size_t& dropCount)
{
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!state->HasFlag(kStateMarkedForDestruction))
            continue;
        dropCount = size_t(std::remove(alsoDropFrom, alsoDropFrom + dropCount, state) - alsoDropFrom);
        DeleteState(i);
        m_DirtyMask |= kAnimationDirtySort;
    }
}
