#include "Runtime/Animation/AvatarRootMotion.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/MotionVelocity.h"

namespace
{
MotionVelocity VelocityOf(const MotionOutput& motion)
{
    MotionVelocity velocity;
    velocity.DeltaTime = motion.DeltaTime;
    velocity.Velocity = motion.Velocity;
    velocity.AngularVelocity = motion.AngularVelocity;
    return velocity;
}

// Where a foot goal was before this step, carried by the step's motion D: the translation of
// D * (foot * inverse(footDelta)). An axis the foot's scale flattens takes no offset.
__m128 PreviousFootPosition(const xform& d, const xform& foot, const xform& footDelta)
{
    __m128 e = math::QuatRotate4(math::QuatConjugate4(footDelta.q.Load()), _mm_sub_ps(_mm_setzero_ps(), footDelta.t.Load()));
    const __m128 flat = _mm_cmplt_ps(_mm_andnot_ps(math::Splat(-0.0f), foot.s.Load()), math::Splat(1e-9f));
    e = _mm_andnot_ps(flat, e);
    const __m128 dq = d.q.Load();
    __m128 p = _mm_add_ps(math::QuatRotate4(dq, foot.t.Load()), d.t.Load());
    return _mm_add_ps(p, math::QuatRotate4(math::QuatMul4(dq, foot.q.Load()), e));
}

float FootSpeed(const xform& footDelta, float deltaTime)
{
    return deltaTime == 0.0f ? 0.0f : math::Length3(footDelta.t.Load()) / deltaTime;
}

__m128 Lerp(__m128 a, __m128 b, float w)
{
    return _mm_add_ps(a, _mm_mul_ps(math::Splat(w), _mm_sub_ps(b, a)));
}

void ScaleTranslation(xform& x, float scale)
{
    x.t = float3(x.t.x * scale, x.t.y * scale, x.t.z * scale);
}
}

void AvatarEvaluateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace)
{
    if (!AvatarConstantIsHuman(constant) || workspace.m_MotionOutput == nullptr)
        return;
    MotionOutput& motion = *workspace.m_MotionOutput;
    const Human& human = *constant.m_Human;
    xform d = GetMotionStep(VelocityOf(motion));
    const __m128 previousLeft = PreviousFootPosition(d, motion.LeftFootX, motion.LeftFootDeltaX);
    const __m128 previousRight = PreviousFootPosition(d, motion.RightFootX, motion.RightFootDeltaX);
    const float leftSpeed = FootSpeed(motion.LeftFootDeltaX, motion.DeltaTime);
    const float rightSpeed = FootSpeed(motion.RightFootDeltaX, motion.DeltaTime);

    if (!memory.m_FirstEval)
    {
        // The pivot the previous step left against where the feet now say it was.
        const float4 c(Lerp(previousLeft, previousRight, memory.m_PivotWeight));
        const float k = input.m_FeetPivotActive * motion.MotionXZWeight;
        const float3 o((memory.m_Pivot.x - c.x) * k, 0.0f, (memory.m_Pivot.z - c.z) * k);
        d.t = float3(_mm_add_ps(d.t.Load(), math::QuatRotate4(d.q.Load(), o.Load())));
        MotionVelocity velocity = VelocityOf(motion);
        SetVelocityFromTranslation(velocity, d);
        motion.Velocity = velocity.Velocity;
    }

    // The pivot moves toward the slower foot: a fast left foot puts it on the right one.
    const float speedSum = leftSpeed + rightSpeed;
    const float r = speedSum > 0.0f ? std::clamp(leftSpeed / speedSum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight = (r - 0.5f) * motion.MotionXZWeight + 0.5f;
    memory.m_Pivot = float3(Lerp(motion.LeftFootX.t.Load(), motion.RightFootX.t.Load(), memory.m_PivotWeight));
    memory.m_Pivot.w = 0.0f;

    ScaleTranslation(d, human.m_Scale);
    math::ComposeXform(memory.m_AvatarX, d, output.m_RootMotionX);
}

void AvatarAccumulateRootMotion(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput&)
{
    if (workspace.m_MotionOutput == nullptr)
        return;
    // Built again from the velocity, so that a pivot correction of this update is included.
    xform d = GetMotionStep(VelocityOf(*workspace.m_MotionOutput));
    if (AvatarConstantIsHuman(constant))
        ScaleTranslation(d, constant.m_Human->m_Scale);
    xform moved;
    math::ComposeXform(memory.m_AvatarX, d, moved);
    memory.m_AvatarX = moved;
}
