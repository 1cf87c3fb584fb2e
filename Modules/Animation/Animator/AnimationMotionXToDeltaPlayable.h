#pragma once
// Turns the absolute root transform its inputs produce (the motion X: where the root is in the
// animation's own space this frame) into root motion: the displacement and turn since the
// previous frame, in the previous frame's root space. The first frame with a motion X after one
// without only stores it.
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Runtime/Animation/AnimationMath.h"

class AnimationMotionXToDeltaPlayable final : public AnimationPlayable
{
public:
    // The motion record is written by the root-motion pass: the delta replaces it there.
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    bool HasMotionXToDelta() override { return true; }

    bool HasPrevious() const { return m_HasPrevious; }

private:
    float4 m_PreviousPosition;
    float4 m_PreviousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PreviousScale{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_HasPrevious = false;
};
