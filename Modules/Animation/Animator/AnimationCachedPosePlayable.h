#pragma once
// Replays a pose captured from the Animator's own last pose. The controller playable puts one
// behind every state mixer and one as the snapshot input of every layer's state machine mixer:
// a state with nothing to play, or an interrupted transition, then holds the character's last
// pose instead of snapping to the defaults. The state machine asks for a capture; the capture
// happens at the next CommitBindings that brings a pose. Scripts never create it.
#include "Modules/Animation/Animator/AnimationPlayable.h"

struct AnimationNodeOutput;

class AnimationCachedPosePlayable final : public AnimationPlayable
{
public:
    ~AnimationCachedPosePlayable() override;

    // A pose for the evaluation constant's layout (with motion and human poses as it asks).
    void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved) override;
    void DeallocateBindings() override;
    // A pending capture copies `pose` (values, mask, motion, human poses); without a pose it stays
    // pending.
    void CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose) override;
    // The captured motion, the root values and (all-values pass) the floats.
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    // Every captured value but the root's, and the human poses.
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;

    const AnimationNodeOutput* GetCachedPose() const { return m_CachedPose; }

    // Set by the state machine.
    bool captureRequested = false;
    // Written into the output with the replayed human pose.
    bool footIK = false;

private:
    AnimationNodeOutput* m_CachedPose = nullptr;
};
