#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/EngineMessages.h"

namespace
{
bool KeyLess(const BehaviourRange& entry, uint32_t stateKey, int32_t layerKey)
{
    if (entry.stateKey != stateKey)
        return entry.stateKey < stateKey;
    return entry.layerKey < layerKey;
}
}

BehaviourRangeResult FindBehaviourRange(const StateMachineBehaviourVectorDescription& table, uint32_t stateKey, int32_t layerKey)
{
    const dynamic_array<BehaviourRange>& ranges = table.m_StateMachineBehaviourRanges;
    const BehaviourRange* found = std::lower_bound(ranges.begin(), ranges.end(), 0, [&](const BehaviourRange& entry, int) {
        return KeyLess(entry, stateKey, layerKey);
    });
    if (found == ranges.end() || found->stateKey != stateKey || found->layerKey != layerKey)
        return {0, 0};
    return {found->first, found->count};
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Users(*this, kMemDynamicArray), m_Dependencies(*this, kMemDynamicArray)
{
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    NotifyObjectUsers(kOnDidModifyAnimatorController);
    m_Dependencies.Clear();
    m_Users.Clear();
    Super::MainThreadCleanup();
}

void RuntimeAnimatorController::RegisterClipDependencies()
{
    AnimationClipPPtrVector clips = CopyAnimationClips();
    m_Dependencies.Clear();
    m_Dependencies.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        if (reference.IsNull())
            continue;
        if (AnimationClip* clip = reference.Get())
            clip->AddObjectUser(m_Dependencies);
    }
}

IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController, {.persistentTypeID = 93, .isAbstract = true})
