#pragma once
// An animation playable that reports the clips and events it is given and counts the binding
// calls it receives, for tests of the playable base, the output and the Animator.
#include <vector>
#include "Modules/Animation/Animator/AnimationPlayable.h"

namespace animatortest
{
class TestAnimationPlayable final : public AnimationPlayable
{
public:
    void CollectAnimationClips(AnimationClipList& clips) override
    {
        for (AnimationClip* clip : reportedClips)
            clips.push_back(clip);
        AnimationPlayable::CollectAnimationClips(clips);
    }
    void CollectAnimationEvents(AnimationEventList& events, float weight) override
    {
        eventWeights.push_back(weight);
        AnimationPlayable::CollectAnimationEvents(events, weight);
    }
    void CollectControllerPlayables(AnimationPlayableList& playables) override
    {
        ++controllerCollections;
        AnimationPlayable::CollectControllerPlayables(playables);
    }
    void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved) override
    {
        ++allocations;
        AnimationPlayable::AllocateBindings(constant, reserved);
    }
    void CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose) override
    {
        ++commits;
        AnimationPlayable::CommitBindings(constant, pose);
    }

    std::vector<AnimationClip*> reportedClips;
    std::vector<float> eventWeights;
    int controllerCollections = 0;
    int allocations = 0;
    int commits = 0;
};
}
