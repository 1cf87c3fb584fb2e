// A human pose read from a skeleton pose of this avatar and written back onto one: the body root,
// the four goals and the muscles (plus the translation freedoms) are what moves animation between
// avatars of different proportions and rest rolls.
#include <cmath>
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
using humanpose::IsPresent;
using humanpose::NodeOf;

// Goals and the root are divided by the scale; a human set up from a rig whose centre of mass
// lies at or below its root, or built in code with scale 0, must not turn every frame non-finite.
bool UsableScale(const Human& human) { return std::isfinite(human.m_Scale) && human.m_Scale > 1e-6f; }

__m128 ScaleXYZ(__m128 v, float s) { return _mm_mul_ps(v, _mm_set_ps(1.0f, s, s, s)); }

float FootLength(const Human& human, int32_t bone)
{
    const Axes* axes = humanpose::NodeAxes(human, NodeOf(human, bone));
    return axes != nullptr ? axes->m_Length : 0.0f;
}

// The steps between the muscle passes and the body frame read the globals of body bones only; a
// node's ancestors come before it, so the nodes up to the last body bone hold all they read.
uint32_t BodyNodeCount(const Human& human)
{
    int32_t last = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        last = human.m_HumanBoneIndex[bone] > last ? human.m_HumanBoneIndex[bone] : last;
    return uint32_t(last) + 1;
}

// The centre of mass and body rotation of a global pose, used to place the body frame.
xform BodyFrame(const Human& human, const SkeletonPose& global)
{
    return xform(Human::ComputeCenterOfMass(human, global), Human::ComputeBodyOrientation(human, global), float3(1, 1, 1));
}

// g1 the global pose of `in`; g2 the same with every node between human bones turned back to its
// reference orientation relative to its parent; l2 `in` with the local rotations of g2. One pass
// in node order (parents come first) doing, node by node, what a global pass, two copies, the
// reference pass and a local-rotation pass did one after another: the same operations on the
// same values, so the same bits.
void PrepareReplay(const Skeleton& skeleton, const SkeletonPose& reference, const SkeletonPose& in, SkeletonPose& g1, SkeletonPose& g2, SkeletonPose& l2)
{
    const uint32_t count = skeleton.m_Count;
    // Poses of another size keep the separate passes, whose copies follow the poses' own sizes.
    if (in.m_Count != count || g1.m_Count != count || g2.m_Count != count || l2.m_Count != count || reference.m_Count < count)
    {
        SkeletonPoseComputeGlobal(skeleton, in, g1);
        SkeletonPoseCopy(g1, g2);
        SkeletonPoseCopy(in, l2);
        for (uint32_t node = 1; node < count; ++node)
        {
            int32_t parent = skeleton.m_Node[node].m_ParentId;
            if (skeleton.m_Node[node].m_AxesId < 0 && parent >= 0)
                g2.m_X[node].q.Store(math::QuatMul4(g2.m_X[parent].q.Load(), reference.m_X[node].q.Load()));
        }
        SkeletonPoseComputeLocalQ(skeleton, g2, l2);
        return;
    }
    if (count == 0)
        return;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* local = in.m_X.Get();
    const xform* rest = reference.m_X.Get();
    xform* global = g1.m_X.Get();
    xform* replay = g2.m_X.Get();
    xform* replayLocal = l2.m_X.Get();
    global[0] = local[0];
    replay[0] = global[0];
    replayLocal[0] = local[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        if (parent < 0)
            global[i] = local[i];
        else
            math::ComposeXform(global[parent], local[i], global[i]);
        replay[i] = global[i];
        replayLocal[i] = local[i];
        if (parent < 0)
            continue;
        if (nodes[i].m_AxesId < 0)
            replay[i].q.Store(math::QuatMul4(replay[parent].q.Load(), rest[i].q.Load()));
        replayLocal[i].q.Store(math::Normalize4(math::QuatMul4(math::QuatConjugate4(replay[parent].q.Load()), replay[i].q.Load())));
    }
}

struct ClampPair
{
    int32_t bone, top;
};

void ClampLimbs(const Human& human, const SkeletonPose& g1, HumanPose& out, SkeletonPose& g2, SkeletonPose& l2)
{
    bool leftShoulder = IsPresent(human, kLeftShoulder), rightShoulder = IsPresent(human, kRightShoulder);
    if (leftShoulder)
        Human::ClampBoneToMuscleRange(human, g1, out, g2, l2, kLeftShoulder, kLeftShoulder);
    if (rightShoulder)
        Human::ClampBoneToMuscleRange(human, g1, out, g2, l2, kRightShoulder, kRightShoulder);
    const ClampPair pairs[] = {
        {kLeftUpperArm, leftShoulder ? kLeftShoulder : kLeftUpperArm},
        {kRightUpperArm, rightShoulder ? kRightShoulder : kRightUpperArm},
        {kLeftUpperLeg, kLeftUpperLeg}, {kRightUpperLeg, kRightUpperLeg},
        {kLeftLowerArm, kLeftUpperArm}, {kRightLowerArm, kRightUpperArm},
        {kLeftLowerLeg, kLeftUpperLeg}, {kRightLowerLeg, kRightUpperLeg},
    };
    for (const ClampPair& pair : pairs)
        Human::ClampBoneToMuscleRange(human, g1, out, g2, l2, pair.bone, pair.top);
}

// The pose's root: the replayed body frame seen from the replayed Hips, carried by the input's Hips.
void WriteRoot(const Human& human, const SkeletonPose& g1, const SkeletonPose& g2, HumanPose& out)
{
    int32_t hips = NodeOf(human, kHips);
    xform body = BodyFrame(human, g2);
    const xform& h = g2.m_X[hips];
    __m128 inverse = math::QuatConjugate4(h.q.Load());
    xform relative;
    relative.q.Store(math::QuatMul4(inverse, body.q.Load()));
    relative.t.Store(_mm_mul_ps(math::QuatRotate4(inverse, _mm_sub_ps(body.t.Load(), h.t.Load())), math::Reciprocal4(h.s.Load())));
    math::ComposeXform(g1.m_X[hips], relative, out.m_RootX);
    out.m_RootX.s = float3(1, 1, 1);
}

void WriteGoals(const Human& human, const SkeletonPose& g1, HumanPose& out)
{
    const xform& root = out.m_RootX;
    __m128 inverseRoot = math::QuatConjugate4(root.q.Load());
    for (int32_t goal = 0; goal < int32_t(kHumanGoalCount); ++goal)
    {
        int32_t bone = humanpose::kGoalLimbs[goal].end;
        int32_t node = NodeOf(human, bone);
        xform& x = out.m_GoalArray[goal].m_X;
        __m128 q = humanpose::AxesRotation4(human, node, g1.m_X[node].q.Load());
        __m128 t = g1.m_X[node].t.Load();
        // A foot goal sits at the sole's front, one foot length along the goal's x axis.
        if (goal < 2)
            t = _mm_add_ps(t, math::QuatRotate4(q, float3(FootLength(human, bone), 0, 0).Load()));
        x.q.Store(math::QuatMul4(inverseRoot, q));
        x.t.Store(humanpose::ZeroW4(ScaleXYZ(math::QuatRotate4(inverseRoot, _mm_sub_ps(t, root.t.Load())), 1.0f / human.m_Scale)));
        x.s = float3(1, 1, 1);
    }
}
}

bool Human::SkeletonPoseToHumanPose(const Human& human, const SkeletonPose& in, HumanPose& out, SkeletonPose& g1, SkeletonPose& g2, SkeletonPose& l2, SkeletonPose& work, const float4* referenceTDoF)
{
    if (!UsableScale(human))
        return false;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    PrepareReplay(skeleton, reference, in, g1, g2, l2);
    if (human.m_HasTDoF && referenceTDoF != nullptr)
    {
        l2.m_X[0] = xform();
        int32_t hips = NodeOf(human, kHips);
        l2.m_X[hips] = g1.m_X[hips];
        ComputeTDoF(human, g1, referenceTDoF, out, l2, g2);
    }
    ClampLimbs(human, g1, out, g2, l2);
    static const int32_t kLimbs[4][2] = {{kLeftUpperArm, kLeftLowerArm}, {kRightUpperArm, kRightLowerArm}, {kLeftUpperLeg, kLeftLowerLeg}, {kRightUpperLeg, kRightLowerLeg}};
    for (const auto& limb : kLimbs)
        FixLimbMidSwing(human, l2, work, limb[0], limb[1]);
    SkeletonPoseToMuscles(human, l2, out);
    MusclesToSkeletonPose(human, out, l2);
    const uint32_t bodyNodes = BodyNodeCount(human);
    SkeletonPoseComputeGlobalFirst(skeleton, l2, g2, bodyNodes);
    for (int32_t goal = 0; goal < int32_t(kHumanGoalCount); ++goal)
        AimBone(human, g1, g2, l2, humanpose::kGoalLimbs[goal].end, humanpose::kGoalLimbs[goal].top);
    for (int32_t bone : {int32_t(kLeftHand), int32_t(kRightHand), int32_t(kLeftFoot), int32_t(kRightFoot), int32_t(kHead)})
        CopyBoneRotation(human, g1, g2, l2, bone);
    static const int32_t kEnds[4][2] = {{kLeftLowerArm, kLeftHand}, {kRightLowerArm, kRightHand}, {kLeftLowerLeg, kLeftFoot}, {kRightLowerLeg, kRightFoot}};
    for (const auto& pair : kEnds)
        MoveTwistToParent(human, l2, work, pair[0], pair[1], 5, 0.1f);
    SkeletonPoseToMuscles(human, l2, out);

    // The muscles replayed on the reference skeleton place the body frame, which reads body
    // bones only: the fingers keep their reference rotations in these work poses, and their
    // globals are not recomputed.
    SkeletonPoseCopy(reference, l2);
    humanpose::MusclesToBodyBones(human, out, l2);
    SkeletonPoseComputeGlobalFirst(skeleton, l2, g2, bodyNodes);
    WriteRoot(human, g1, g2, out);
    WriteGoals(human, g1, out);
    out.m_RootX.t.Store(humanpose::ZeroW4(ScaleXYZ(out.m_RootX.t.Load(), 1.0f / human.m_Scale)));
    DebugAssert(humanpose::IsFinite(out.m_RootX));
    return true;
}

bool Human::HumanPoseToSkeletonPose(const Human& human, const HumanPose& a, const HumanPose* b, const xform& x, HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    if (!UsableScale(human))
        return false;
    const Skeleton& skeleton = *human.m_Skeleton;
    HumanPose& p = work;
    HumanPose::Copy(p, a, false);
    xform root = p.m_RootX;
    root.t.Store(ScaleXYZ(root.t.Load(), human.m_Scale));
    math::ComposeXform(x, root, p.m_RootX);
    const HumanPose& goals = b != nullptr ? *b : a;
    for (int32_t goal = 0; goal < int32_t(kHumanGoalCount); ++goal)
    {
        xform g = goals.m_GoalArray[goal].m_X;
        g.t.Store(ScaleXYZ(g.t.Load(), human.m_Scale));
        xform& placed = p.m_GoalArray[goal].m_X;
        math::ComposeXform(x, g, placed);
        if (goal < 2)
        {
            float length = FootLength(human, humanpose::kGoalLimbs[goal].end) * placed.s.x;
            placed.t.Store(_mm_sub_ps(placed.t.Load(), math::QuatRotate4(placed.q.Load(), float3(length, 0, 0).Load())));
        }
    }
    SkeletonPoseCopy(*human.m_SkeletonPose, local);
    HumanPose::AdjustMusclesForMissingBones(human, p);
    MusclesToSkeletonPose(human, p, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    // The Hips relative to the body frame; the root node then carries the body frame itself.
    xform body = BodyFrame(human, global);
    int32_t hips = NodeOf(human, kHips);
    __m128 inverseBody = math::QuatConjugate4(body.q.Load());
    xform& h = local.m_X[hips];
    const xform hipsGlobal = global.m_X[hips];
    h.q.Store(math::QuatMul4(inverseBody, hipsGlobal.q.Load()));
    h.t.Store(humanpose::ZeroW4(math::QuatRotate4(inverseBody, _mm_sub_ps(hipsGlobal.t.Load(), body.t.Load()))));
    h.s = hipsGlobal.s;
    if (b != nullptr)
    {
        HumanPose::Copy(p, *b, true);
        HumanPose::AdjustMusclesForMissingBones(human, p);
        MusclesToSkeletonPose(human, p, local);
    }
    if (human.m_HasTDoF)
        ApplyTDoF(human, p, local, global);
    local.m_X[0] = p.m_RootX;
    DebugAssert(humanpose::PoseIsFinite(local));
    return true;
}

void Human::ComputeTDoF(const Human& human, const SkeletonPose& g1, const float4* referenceTDoF, HumanPose& out, SkeletonPose& workLocal, SkeletonPose& workGlobal)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        out.m_TDoFArray[i] = float3();
        int32_t child = GetTDoFBone(i), parent = GetTDoFParentBone(i);
        if (!IsPresent(human, child) || !IsPresent(human, parent))
            continue;
        int32_t c = NodeOf(human, child), r = NodeOf(human, parent);
        SkeletonPoseComputeGlobalChain(skeleton, workLocal, workGlobal, c, -1);
        workGlobal.m_X[c] = g1.m_X[c];
        SkeletonPoseComputeLocalChain(skeleton, workGlobal, workLocal, c, -1);
        __m128 frame = math::QuatConjugate4(humanpose::AxesRotation4(human, r, workGlobal.m_X[r].q.Load()));
        __m128 v = _mm_mul_ps(math::QuatRotate4(frame, _mm_sub_ps(workGlobal.m_X[c].t.Load(), workGlobal.m_X[r].t.Load())), math::Reciprocal4(workGlobal.m_X[r].s.Load()));
        __m128 offset = referenceTDoF != nullptr ? referenceTDoF[i].Load() : _mm_setzero_ps();
        out.m_TDoFArray[i].Store(humanpose::ZeroW4(ScaleXYZ(_mm_sub_ps(v, offset), 1.0f / human.m_Scale)));
    }
}

void Human::ApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        int32_t child = GetTDoFBone(i), parent = GetTDoFParentBone(i);
        if (!IsPresent(human, child) || !IsPresent(human, parent))
            continue;
        int32_t c = NodeOf(human, child), r = NodeOf(human, parent);
        int32_t above = skeleton.m_Node[r].m_ParentId;
        if (above >= 0)
            global.m_X[above] = xform();
        global.m_X[r] = local.m_X[r];
        SkeletonPoseComputeGlobalChain(skeleton, local, global, c, r);
        __m128 frame = humanpose::AxesRotation4(human, r, global.m_X[r].q.Load());
        __m128 move = _mm_mul_ps(_mm_mul_ps(pose.m_TDoFArray[i].Load(), _mm_set1_ps(human.m_Scale)), global.m_X[r].s.Load());
        global.m_X[c].t.Store(humanpose::ZeroW4(_mm_add_ps(global.m_X[c].t.Load(), math::QuatRotate4(frame, move))));
        SkeletonPoseComputeLocalChain(skeleton, global, local, c, c);
    }
}

void Human::ComputeTDoFReference(const Human& human, SkeletonPose& work, float4 (&out)[kHumanTDoFCount])
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        out[i] = float4();
        int32_t child = GetTDoFBone(i), parent = GetTDoFParentBone(i);
        if (!IsPresent(human, child) || !IsPresent(human, parent))
            continue;
        int32_t c = NodeOf(human, child), r = NodeOf(human, parent);
        int32_t above = skeleton.m_Node[r].m_ParentId;
        if (above >= 0)
            work.m_X[above] = xform();
        work.m_X[r] = reference.m_X[r];
        SkeletonPoseComputeGlobalChain(skeleton, reference, work, c, r);
        __m128 frame = math::QuatConjugate4(humanpose::AxesRotation4(human, r, work.m_X[r].q.Load()));
        out[i] = float4(humanpose::ZeroW4(_mm_mul_ps(math::QuatRotate4(frame, _mm_sub_ps(work.m_X[c].t.Load(), work.m_X[r].t.Load())), math::Reciprocal4(work.m_X[r].s.Load()))));
    }
}
