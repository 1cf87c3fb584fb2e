/*
 * Applies a fixed rotation and translation to the root transform that the inputs leave in the
 * motion record. The inputs are evaluated first, then the root position is rotated and shifted and
 * the root rotation is turned by the same offset.
 */
#include "Modules/Animation/Animator/AnimationOffsetPlayable.h"

#include <cmath>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/MotionOutput.h"

AnimationOffsetPlayable::AnimationOffsetPlayable()
{
    SetPropagateSetTime(true);
}

Quaternionf AnimationOffsetPlayable::GetRotation() const
{
    const Quaternionf& q = m_Rotation;
    const float squaredLength = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN length also gives the identity. A stored (0,
    // 0, 0, 2) passes and comes out as (0, 0, 0, 1).
    if (!(squaredLength > 1e-30f))
        return Quaternionf::Identity();
    const float length = std::sqrt(squaredLength);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

void AnimationOffsetPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    if (output.pose == nullptr || output.pose->m_MotionOutput == nullptr)
        return;
    // The normalised rotation: a script's default quaternion is all zeros, which would zero the
    // root rotation and turn it into NaN once normalised downstream.
    const Quaternionf q = GetRotation();
    xform& root = output.pose->m_MotionOutput->RootX;
    const float3 v = root.t;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The rotation matrix of q written out, followed by the offset position. With 90 degrees about
    // y and position (0, 0, 5), a root at (0, 0, 1) moves to (1, 0, 5).
    root.t = float3((1.0f - 2.0f * y * y - 2.0f * z * z) * v.x + (2.0f * x * y - 2.0f * z * w) * v.y + (2.0f * x * z + 2.0f * y * w) * v.z + m_Position.x,
        (2.0f * x * y + 2.0f * z * w) * v.x + (1.0f - 2.0f * x * x - 2.0f * z * z) * v.y + (2.0f * y * z - 2.0f * x * w) * v.z + m_Position.y,
        (2.0f * x * z - 2.0f * y * w) * v.x + (2.0f * y * z + 2.0f * x * w) * v.y + (1.0f - 2.0f * x * x - 2.0f * y * y) * v.z + m_Position.z);
    // The offset stands on the left, so it acts after the root's own rotation, matching how the
    // position is carried.
    root.q = math::QuatMul(float4(x, y, z, w), root.q);
}
