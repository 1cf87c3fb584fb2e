#pragma once
// A controller with a plain clip list and behaviour tables set by the test, for what the
// controller base class does on its own and for animators that need some controller.
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"

namespace animatortest
{
class TestAnimatorController final : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestAnimatorController, RuntimeAnimatorController)
public:
    using Super::Super;

    const ControllerConstant* GetControllerConstant(bool) override { return nullptr; }
    AnimatorClipSet* GetClipSet() override { return nullptr; }
    const AnimationClipPPtrVector& GetAnimationClips() override { return clips; }
    core::string StringFromID(uint32_t) const override { return core::string(); }
    const StateMachineBehaviourVector& GetBehaviours() override { return behaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourRanges() override { return ranges; }
    bool IsMultiThreaded() const override { return false; }
    AnimationClipPPtrVector CopyAnimationClips() override { return clips; }

    AnimationClipPPtrVector clips;
    StateMachineBehaviourVector behaviours;
    StateMachineBehaviourVectorDescription ranges;
};
}
