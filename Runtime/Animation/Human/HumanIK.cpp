// The humanoid IK pass: look-at with its cone clamp (body, head, eyes), then the four limb goals'
// positions and hints, then their rotations. Works in place on the caller's poses and keeps no
// state, so the Animator runs it per humanoid inside its jobs.
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/Internal/ShortestArc.h"
#include "Runtime/Animation/LimbSolvers.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
using humanpose::IsPresent;
using humanpose::NodeOf;
using humanpose::StepWeight;

const float3 kHeadAimAxis(0.0f, 1.0f, 0.0f);
const float3 kEyeAimAxis(-1.0f, 0.0f, 0.0f);

// cos h by the fixed polynomial (the sine of a quarter turn minus h, in turns).
float ConeCosine(float h)
{
    float t = h * 0.15915494f;
    float c = 0.25f - std::fabs(t - std::trunc(t));
    float c2 = c * c;
    return c * (6.283185f + c2 * (-41.34166f + c2 * (81.60182f + c2 * (-76.56862f + c2 * 39.657032f))));
}

struct LookAt
{
    const Human& human;
    SkeletonPose& local;
    SkeletonPose& global;
    int32_t head;

    float3 EyePoint() const
    {
        const xform& h = global.m_X[head];
        if (!IsPresent(human, kLeftEye) || !IsPresent(human, kRightEye))
            return h.t;
        const xform* reference = human.m_SkeletonPose->m_X.Get();
        __m128 eyes = _mm_mul_ps(_mm_add_ps(reference[NodeOf(human, kLeftEye)].t.Load(), reference[NodeOf(human, kRightEye)].t.Load()), _mm_set1_ps(0.5f));
        return float3(humanpose::ZeroW4(_mm_add_ps(h.t.Load(), math::QuatRotate4(h.q.Load(), _mm_mul_ps(h.s.Load(), eyes)))));
    }

    float4 HeadFrame() const { return float4(humanpose::AxesRotation4(human, head, global.m_X[head].q.Load())); }

    // Turns `node` about itself so the aim point (from `eye` along the frame's axis) meets the
    // target, then refreshes its local rotation.
    void Turn(int32_t node, const float3& eye, const float4& frame, const float3& axis, const float3& target, float weight)
    {
        float4 r = ComputeAimRotation(global.m_X[node].t, eye, frame, axis, target, float4(weight, weight, weight, weight));
        global.m_X[node].q.Store(humanpose::NormalizeRotation4(math::QuatMul4(r.Load(), global.m_X[node].q.Load())));
        SkeletonPoseComputeLocalQChain(*human.m_Skeleton, global, local, node, node);
    }

    // The target pulled back into the cone the clamp weight allows around straight ahead.
    float3 Clamp(const float3& target, float clampWeight) const
    {
        float3 eye = EyePoint();
        __m128 d = _mm_sub_ps(target.Load(), eye.Load());
        float n = math::Length3(humanpose::ZeroW4(d));
        __m128 ahead = math::QuatRotate4(HeadFrame().Load(), float3(0.0f, -n, 0.0f).Load());
        float4 r(math::ShortestArc4(ahead, d));
        if (r.w < 0.0f)
            r = float4(-r.x, -r.y, -r.z, -r.w);
        float c = ConeCosine((1.0f - clampWeight) * 180.0f * 0.017453292f / 2.0f);
        if (r.w < c)
        {
            float k = (c - r.w) / c;
            r = float4((1.0f - k) * r.x, (1.0f - k) * r.y, (1.0f - k) * r.z, c + k * (1.0f - c));
        }
        return float3(humanpose::ZeroW4(_mm_add_ps(eye.Load(), math::QuatRotate4(r.Load(), ahead))));
    }

    void Body(const float3& target, float w)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        bool chest = IsPresent(human, kChest);
        bool upperChest = IsPresent(human, kUpperChest);
        struct Step
        {
            int32_t bone;
            float weight;
        };
        const Step steps[3] = {{kSpine, chest ? w * 0.5f : w}, {kChest, upperChest ? w * 0.5f : w}, {kUpperChest, w}};
        int32_t previous = -1;
        for (const Step& step : steps)
        {
            if (!IsPresent(human, step.bone))
                continue;
            int32_t node = NodeOf(human, step.bone);
            if (previous >= 0)
                SkeletonPoseComputeGlobalChain(skeleton, local, global, head, previous);
            Turn(node, global.m_X[head].t, HeadFrame(), kHeadAimAxis, target, step.weight);
            previous = node;
        }
    }

    void Head(const float3& target, float w)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        SkeletonPoseComputeGlobalChain(skeleton, local, global, head, NodeOf(human, kSpine));
        if (IsPresent(human, kNeck))
            Turn(NodeOf(human, kNeck), EyePoint(), HeadFrame(), kHeadAimAxis, target, w * 0.5f);
        for (int pass = 0; pass < 3; ++pass)
        {
            Turn(head, EyePoint(), HeadFrame(), kHeadAimAxis, target, w * w);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, head, head);
        }
    }

    void Eyes(const float3& target, float w)
    {
        for (int32_t bone : {int32_t(kLeftEye), int32_t(kRightEye)})
        {
            if (!IsPresent(human, bone))
                continue;
            int32_t node = NodeOf(human, bone);
            SkeletonPoseComputeGlobalChain(*human.m_Skeleton, local, global, node, NodeOf(human, kSpine));
            float4 frame(humanpose::AxesRotation4(human, node, global.m_X[node].q.Load()));
            Turn(node, global.m_X[node].t, frame, kEyeAimAxis, target, w);
        }
    }
};

void SolveGoalPosition(const Human& human, const HumanGoal& goal, int32_t index, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const humanpose::GoalLimb& limb = humanpose::kGoalLimbs[index];
    int32_t top = NodeOf(human, limb.top), middle = NodeOf(human, limb.middle), end = NodeOf(human, limb.end);
    float v = StepWeight(goal.m_WeightT);
    if (v > 0.0f)
    {
        SkeletonPoseComputeGlobalChain(skeleton, local, global, end, NodeOf(human, kHips));
        __m128 at = global.m_X[end].t.Load();
        float3 partWay(_mm_add_ps(at, _mm_mul_ps(_mm_set1_ps(v), _mm_sub_ps(goal.m_X.t.Load(), at))));
        float stretch = v * (index < 2 ? human.m_LegStretch : human.m_ArmStretch);
        LimbStretch(skeleton, top, middle, end, partWay, stretch, local, global);
        // The stretch moves only the middle and end offsets, and the solve needs only the top
        // and its ancestors current: it recomputes the middle and end before it reads them.
        TwoBoneIKSolve(skeleton, top, middle, end, goal.m_X.t, local, v, global);
    }
    float hint = StepWeight(goal.m_HintWeightT);
    if (hint > 0.0f)
    {
        // The two-bone solve leaves the chain from the top down current.
        if (!(v > 0.0f))
            SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
        LimbHintSolve(skeleton, top, middle, end, goal.m_HintT, local, hint, 0.05f, global);
    }
}

void SolveGoalRotation(const Human& human, const HumanGoal& goal, int32_t index, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work)
{
    float v = StepWeight(goal.m_WeightR);
    if (!(v > 0.0f))
        return;
    const Skeleton& skeleton = *human.m_Skeleton;
    const humanpose::GoalLimb& limb = humanpose::kGoalLimbs[index];
    int32_t end = NodeOf(human, limb.end);
    const Axes* axes = humanpose::NodeAxes(human, end);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, NodeOf(human, kHips));
    __m128 current = humanpose::AxesRotation4(human, end, global.m_X[end].q.Load());
    __m128 wanted = math::Hemisphere4(current, goal.m_X.q.Load());
    __m128 blended = humanpose::NormalizeRotation4(_mm_add_ps(current, _mm_mul_ps(_mm_set1_ps(v), _mm_sub_ps(wanted, current))));
    if (axes != nullptr)
        blended = humanpose::NormalizeRotation4(math::QuatMul4(blended, math::QuatConjugate4(axes->m_PostQ.Load())));
    int32_t parent = skeleton.m_Node[end].m_ParentId;
    __m128 parentQ = parent >= 0 ? global.m_X[parent].q.Load() : humanpose::IdentityRotation4();
    local.m_X[end].q.Store(humanpose::NormalizeRotation4(math::QuatMul4(math::QuatConjugate4(parentQ), blended)));
    Human::MoveTwistToParent(human, local, work, limb.middle, limb.end, 1, 0.05f);
}
}

void Human::ApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work)
{
    const float4& lookAt = pose.m_LookAtWeight;
    float w[4] = {StepWeight(lookAt.x), StepWeight(lookAt.y), StepWeight(lookAt.z), StepWeight(lookAt.w)};
    LookAt look{human, local, global, NodeOf(human, kHead)};
    float3 target = pose.m_LookAtPosition;
    if (w[0] > 0.0f)
        target = look.Clamp(target, w[0]);
    if (w[1] > 0.0f)
        look.Body(target, w[1]);
    if (w[2] > 0.0f)
        look.Head(target, w[2]);
    if (w[3] > 0.0f)
        look.Eyes(target, w[3]);
    for (int32_t goal = 0; goal < int32_t(kHumanGoalCount); ++goal)
        SolveGoalPosition(human, pose.m_GoalArray[goal], goal, local, global);
    for (int32_t goal = 0; goal < int32_t(kHumanGoalCount); ++goal)
        SolveGoalRotation(human, pose.m_GoalArray[goal], goal, local, global, work);
    DebugAssert(humanpose::PoseIsFinite(local));
}
