/*
 * Replaces the motion of the root-motion pass by the change of the root's absolute transform since
 * the previous frame. The inputs run first and fill the motion record; the stored previous
 * transform is then compared with the new one, and the result is written back as velocities or as
 * per-frame amounts. The history lives in the members, so the pass must run once per frame and in
 * frame order.
 */
#include "Modules/Animation/Animator/AnimationMotionXToDeltaPlayable.h"

#include <cmath>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/MotionOutput.h"

namespace
{
// Computes q * v * conjugate(q), which is a pure rotation only for a unit quaternion.
float4 Rotate(const float4& q, const float4& v)
{
    const float4 r = math::QuatMul(math::QuatMul(q, float4(v.x, v.y, v.z, 0.0f)), math::Conjugate(q));
    return float4(r.x, r.y, r.z, 0.0f);
}

// Velocity and angular velocity of a displacement and a turn over deltaTime (0 for no time).
void SetMotionDelta(MotionOutput& motion, const float4& displacement, const float4& turn, float deltaTime)
{
    // Zeroed first, so that no elapsed time or no turn leaves clean zeros and nothing is divided
    // by 0.
    motion.Velocity = float4();
    motion.AngularVelocity = float4();
    if (deltaTime == 0.0f)
        return;
    motion.Velocity = float4(displacement.x / deltaTime, displacement.y / deltaTime, displacement.z / deltaTime, 0.0f);
    // q and -q are the same rotation. Choosing w >= 0 takes the short way round: w = -0.5 would
    // mean 240 degrees, 0.5 means 120 degrees the other way.
    const float4 q = turn.w < 0.0f ? float4(-turn.x, -turn.y, -turn.z, -turn.w) : turn;
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s != 0.0f)
    {
        const float k = RotationAngleOverSine(s) / deltaTime;
        motion.AngularVelocity = float4(q.x * k, q.y * k, q.z * k, 0.0f);
    }
}
}

void AnimationMotionXToDeltaPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    if (output.pose == nullptr || output.pose->m_MotionOutput == nullptr)
        return;
    // The inputs computed this pass's motion record, and with it the motion X.
    const bool hadPrevious = m_HasPrevious;
    // The flag tells whether the inputs delivered motion this frame. Without it the history is
    // dropped, so a later frame is not compared with an outdated transform.
    m_HasPrevious = output.pose->m_MotionFlag;
    if (!m_HasPrevious)
        return;
    MotionOutput& motion = *output.pose->m_MotionOutput;
    // A reference into the record. SetMotionDelta writes only the velocities, so MotionX still
    // holds this frame's transform when it is stored below.
    const xform& motionX = motion.MotionX;
    if (hadPrevious)
    {
        const float deltaTime = input.frameInput != nullptr ? input.frameInput->m_DeltaTime : 0.0f;
        // The conjugate is the inverse of a unit rotation. If the previous root's z axis pointed
        // along world x and the root moved 2 along x, the displacement becomes 2 along z.
        const float4 inverse = math::Conjugate(m_PreviousRotation);
        const float4 displacement = Rotate(inverse, float4(motionX.t.x - m_PreviousPosition.x, motionX.t.y - m_PreviousPosition.y,
                                                         motionX.t.z - m_PreviousPosition.z, 0.0f));
        const float4 turn = math::QuatMul(inverse, motionX.q);
        motion.DeltaTime = deltaTime;
        SetMotionDelta(motion, displacement, turn, deltaTime);
        // Without velocity blending the record carries amounts per frame: 0.5 units in 0.25
        // seconds become a velocity of 2 and then 0.5 again.
        if (input.frameInput == nullptr || !input.frameInput->m_LinearVelocityBlending)
        {
            motion.Velocity = float4(motion.Velocity.x * deltaTime, motion.Velocity.y * deltaTime, motion.Velocity.z * deltaTime, 0.0f);
            motion.AngularVelocity = float4(motion.AngularVelocity.x * deltaTime, motion.AngularVelocity.y * deltaTime,
                motion.AngularVelocity.z * deltaTime, 0.0f);
        }
    }
    // Stored last, after the old values were read, and also on a frame that had no previous one.
    m_PreviousPosition = float4(motionX.t.x, motionX.t.y, motionX.t.z, 0.0f);
    m_PreviousRotation = motionX.q;
    m_PreviousScale = float4(motionX.s.x, motionX.s.y, motionX.s.z, 1.0f);
}
