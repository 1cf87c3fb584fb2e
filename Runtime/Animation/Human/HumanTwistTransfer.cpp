// Moving rotation a bone cannot express in its own muscles onto the bone above it: the twist of a
// limb's end bone (which has no twist muscle), the mid-limb swing about the muscle frame's y axis,
// and the spreading of arm and leg twist with the avatar's twist factors.
#include <cmath>
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
using humanpose::NodeOf;
const float kDegreesPerRadian = 57.29578f;

// The child's rotation in its muscle frame as swing (0, y', z') then twist x, in tangents of the
// half angles.
struct SwingTwist
{
    // Values are divided by w, so 1 stands for a turn of 90 degrees and a half turn lies at
    // infinity.
    float x, y, z;
};

// Multiplying swing (0, y', z') by twist x gives y = y' + x * z' and z = z' - x * y'. Solving
// these two for y' and z' gives the quotients below, with 1 + x * x as the common divisor.
SwingTwist Split(const Axes& axes, const float4& q)
{
    float4 f(humanpose::NormalizeRotation4(math::QuatMul4(math::QuatMul4(math::QuatConjugate4(axes.m_PreQ.Load()), q.Load()), axes.m_PostQ.Load())));
    // Near a half turn w vanishes; the floor keeps the tangents finite, though very large.
    float w = std::fabs(f.w) < 1e-6f ? 1e-6f : f.w;
    float hx = f.x / w, hy = f.y / w, hz = f.z / w;
    float twist = 1.0f + hx * hx;
    return SwingTwist{hx, (hy - hx * hz) / twist, (hz + hx * hy) / twist};
}

// The sign is dropped, as callers only compare sizes. A tangent of 1 gives 2 * 45 = 90 degrees,
// and no input gives more than 180.
float Degrees(float tangent) { return std::fabs(2.0f * std::atan(tangent)) * kDegreesPerRadian; }

// The frame rotation (x, y, z, 1) carried back to the bone, normalised.
float4 FromFrame(const Axes& axes, float x, float y, float z)
{
    // The inverse of the frame change in Split. The tangents with w = 1 are not of unit length,
    // hence the first normalisation.
    __m128 f = math::Normalize4(float4(x, y, z, 1.0f).Load());
    return float4(humanpose::NormalizeRotation4(math::QuatMul4(math::QuatMul4(axes.m_PreQ.Load(), f), math::QuatConjugate4(axes.m_PostQ.Load()))));
}

enum class Transfer
{
    kTwist,
    kSwing,
};

// Each pass strips the unwanted part from child b, turns bone a so that b gets back to its old
// global rotation, and leaves in b what a could not take. Returns the passes made, 0 when a bone
// or its frame is missing or there is too little to move.
int32_t MoveToParent(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t a, int32_t b, int32_t steps, float threshold, Transfer kind)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t nodeA = NodeOf(human, a);
    int32_t nodeB = NodeOf(human, b);
    if (nodeA < 0 || nodeB < 0)
        return 0;
    const Axes* axes = humanpose::NodeAxes(human, nodeB);
    if (axes == nullptr)
        return 0;
    int32_t parent = skeleton.m_Node[nodeA].m_ParentId;
    // With the parent of a at identity, the chain's global rotations are relative to that parent.
    // The caller need not fill work, and the local rotation of a can be corrected below as if it
    // were global.
    if (parent >= 0)
        work.m_X[parent].q = float4(0, 0, 0, 1);
    SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeA);
    // Both are copies, because the loop overwrites the poses they come from.
    const float4 startA = local.m_X[nodeA].q;
    const float4 childTarget = work.m_X[nodeB].q;
    // Larger than any angle Degrees can return, so the first comparison never counts as growth.
    float previous = 360.0f;
    int32_t step = 0;
    for (; step < steps; ++step)
    {
        SwingTwist split = Split(*axes, local.m_X[nodeB].q);
        if (kind == Transfer::kTwist)
        {
            float angle = Degrees(split.x);
            // Growth ends the loop only from the third pass on, since the first pass restarts both
            // bones from neutral and its angle is no measure for the second.
            if (angle < threshold || (step >= 2 && angle > previous))
                break;
            if (step == 0)
            {
                // Start both bones from their neutral rotations; the parent then takes the rest.
                SkeletonSetDoF(skeleton, local, float4(), nodeA);
                SkeletonSetDoF(skeleton, local, float4(), nodeB);
                SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeA);
            }
            else
            {
                local.m_X[nodeB].q = FromFrame(*axes, 0.0f, split.y, split.z);
                SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeB);
            }
            previous = angle;
        }
        else
        {
            float angle = Degrees(split.y);
            // Growth counts as a stop only near the goal: with a threshold of 0.1 the angle may
            // still rise while it is 1 degree or more.
            if (angle < threshold || (angle < 10.0f * threshold && angle > previous))
                break;
            // This is the product of swing (0, 0, z') and twist x, whose y is x * z'. With x = 0.5
            // and z' = 0.4, y is 0.2, and Split finds (0.2 - 0.5 * 0.4) / 1.25 = 0. Writing 0 for
            // y would leave a swing behind.
            local.m_X[nodeB].q = FromFrame(*axes, split.x, split.x * split.z, split.z);
            SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeB);
            previous = angle;
        }
        __m128 difference = math::QuatMul4(childTarget.Load(), math::QuatConjugate4(work.m_X[nodeB].q.Load()));
        local.m_X[nodeA].q.Store(humanpose::NormalizeRotation4(math::QuatMul4(difference, local.m_X[nodeA].q.Load())));
        SkeletonAlignAxis(skeleton, startA, local.m_X[nodeA].q, nodeA);
        SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeA);
        // After the alignment of a, the child may miss its target. Setting the target here and
        // converting back to local puts the remainder into the child, so its global rotation holds
        // after every pass and the next Split measures what is left.
        work.m_X[nodeB].q = childTarget;
        SkeletonPoseComputeLocalQChain(skeleton, work, local, nodeB, nodeB);
    }
    return step;
}
}

// The same transfer as Human::MoveSwingToParent, for callers that need the number of passes made.
int32_t humanpose::MoveSwingToParentSteps(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold)
{
    return MoveToParent(human, local, work, parent, child, steps, threshold, Transfer::kSwing);
}

void Human::MoveTwistToParent(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold)
{
    MoveToParent(human, local, work, parent, child, steps, threshold, Transfer::kTwist);
}

void Human::MoveSwingToParent(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold)
{
    MoveToParent(human, local, work, parent, child, steps, threshold, Transfer::kSwing);
}

void Human::FixLimbMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t top, int32_t middle)
{
    MoveSwingToParent(human, local, work, top, middle, 10, 0.1f);
}

// The rotation is the end bone's global one. The global pose must match the local pose above the
// end bone, as the parent's rotation is taken from it; only local is changed. Unknown goals and
// missing end bones are ignored.
void Human::SetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, const SkeletonPose& global, SkeletonPose& work)
{
    if (goal < 0 || goal >= int32_t(kHumanGoalCount))
        return;
    const humanpose::GoalLimb& limb = humanpose::kGoalLimbs[goal];
    int32_t end = NodeOf(human, limb.end);
    if (end < 0)
        return;
    int32_t parent = human.m_Skeleton->m_Node[end].m_ParentId;
    __m128 parentQ = parent >= 0 ? global.m_X[parent].q.Load() : humanpose::IdentityRotation4();
    local.m_X[end].q.Store(humanpose::NormalizeRotation4(math::QuatMul4(math::QuatConjugate4(parentQ), rotation.Load())));
    MoveTwistToParent(human, local, work, limb.middle, limb.end, 1, 0.05f);
}

void Human::ApplyLimbTwist(const Human& human, SkeletonPose& local, SkeletonPose& work)
{
    struct Pair
    {
        int32_t a, b;
        float Human::*factor;
    };
    // Within a limb the lower pair goes first. In the other order, twist handed from the upper
    // bone to the middle one would be spread a second time by the lower pair.
    static const Pair kPairs[] = {
        {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist}, {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
        {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist}, {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, &Human::m_LegTwist}, {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
    };
    for (const Pair& pair : kPairs)
    {
        float f = human.*pair.factor;
        DistributeTwist(human, local, work, pair.a, pair.b, float4(f, f, f, f));
    }
}
