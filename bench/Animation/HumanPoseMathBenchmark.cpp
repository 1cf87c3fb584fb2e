// Humanoid pose maths against a scalar reference written with glm doing the same quaternion and
// transform arithmetic on the same data:
//  - one humanoid: 55 muscles set through SkeletonSetDoF on the 24 body bones of an 80-node
//    skeleton, then SkeletonPoseComputeGlobal over the 80 nodes (100 humanoids per iteration);
//  - 10,000 TwoBoneIKSolve calls on an arm, each from the same starting pose towards one of a
//    set of goals;
//  - a humanoid's muscles read from its skeleton pose and written back (body and finger bones of
//    the 55-bone synthetic humanoid), 100 poses per iteration.
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include "Runtime/Animation/LimbSolvers.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "bench/BenchRatioReporter.h"
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Runs three pieces of humanoid pose maths against glm versions written out below: muscles to
// global pose, a two-bone limb solve, and muscles read from a pose and written back. The Ref
// functions work on plain vectors of RefXform, and the ToReference overloads copy the engine's
// skeleton and pose into that form once set-up is done, so both sides start from equal numbers.
// Each benchmark builds its own data object before the timed loop; fixed random seeds make the
// objects of a pair identical. main runs everything and then checks the time ratios.
constexpr int kHumanoids = 100;
constexpr uint32_t kNodes = 80;
constexpr int kSolves = 10000;
constexpr int kGoals = 64;

// ---- The glm reference ---------------------------------------------------------------------

struct RefXform
{
    glm::vec3 t{0.0f};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
};

// A node's rotation frame and muscle limits. The fields are filled only for nodes that have axes,
// and RefSetDoF and RefGetDoF do not test `present`, so they may only be given such nodes.
struct RefAxes
{
    glm::quat pre, post;
    glm::vec3 sgn, min, max;
    bool present = false;
};

// Both arrays are indexed by node. The engine's skeleton goes from node to m_AxesId to the axes
// array; that step is resolved once in ToReference.
struct RefSkeleton
{
    std::vector<int32_t> parent;
    std::vector<RefAxes> axes;
};

// glm's constructor takes w first, while float4 keeps it last.
glm::quat ToGlm(const float4& q) { return glm::quat(q.w, q.x, q.y, q.z); }
glm::vec3 ToGlm(const float3& v) { return glm::vec3(v.x, v.y, v.z); }

RefSkeleton ToReference(const Skeleton& skeleton)
{
    RefSkeleton ref;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        ref.parent.push_back(skeleton.m_Node[i].m_ParentId);
        RefAxes axes;
        int32_t id = skeleton.m_Node[i].m_AxesId;
        if (id >= 0)
        {
            const Axes& a = skeleton.m_AxesArray[id];
            axes = RefAxes{ToGlm(a.m_PreQ), ToGlm(a.m_PostQ), ToGlm(a.m_Sgn), ToGlm(a.m_Limit.m_Min), ToGlm(a.m_Limit.m_Max), true};
        }
        ref.axes.push_back(axes);
    }
    return ref;
}

// Radians per unit of muscle on the side of zero where v lies. With min = -0.5 and max = 1, a
// muscle of -1 gives -0.5 and a muscle of 1 gives 1. A bound of zero locks the axis; a bound on
// the wrong side of zero falls back to a scale of 1. The result is never negative, so muscle and
// angle keep the same sign and both directions of the conversion pick the same side.
float LimitScale(float v, float min, float max)
{
    float bound = v < 0.0f ? -min : max;
    return bound > 0.0f ? bound : bound < 0.0f ? 1.0f : 0.0f;
}

// Tangent of half the angle, after wrapping the angle into one turn around zero. For 4 the shifted
// value is 7.14, one full turn is removed, and the wrapped angle is -2.28, which is 4 - 2 pi. The
// clamp stops just short of pi / 2, so a half turn gives a large finite number, about a million,
// and not an overflow.
float HalfTangent(float angle)
{
    const float pi = 3.14159265f;
    float shifted = std::fabs(angle) + pi;
    float wrapped = shifted - std::trunc(shifted / (2.0f * pi)) * 2.0f * pi - pi;
    if (angle < 0.0f)
        wrapped = -wrapped;
    return std::tan(glm::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f));
}

// Swing then twist (the composition every body bone uses).
void RefSetDoF(const RefSkeleton& skeleton, std::vector<RefXform>& local, const glm::vec3& muscles, int32_t node)
{
    const RefAxes& a = skeleton.axes[node];
    glm::vec3 t;
    for (int lane = 0; lane < 3; ++lane)
    {
        t[lane] = HalfTangent(muscles[lane] * LimitScale(muscles[lane], a.min[lane], a.max[lane]));
        if (a.sgn[lane] < 0.0f)
            t[lane] = -t[lane];
    }
    // The product of swing (1, 0, t.y, t.z) and twist (1, t.x, 0, 0) multiplied out, with w first.
    // Neither factor has unit length, so the normalisation here is what makes it a rotation.
    glm::quat frame = glm::normalize(glm::quat(1.0f, t.x, t.y + t.x * t.z, t.z - t.x * t.y));
    // pre and post must be unit quaternions, because their conjugates serve as inverses here and
    // in RefGetDoF.
    local[node].q = glm::normalize(a.pre * frame * glm::conjugate(a.post));
}

// The inverse of RefSetDoF. It strips pre and post, divides by w to get back the unnormalised
// product, and solves that for the three half tangents. For t = (0.5, 0.2, 0.4) the product is
// (0.5, 0.4, 0.3); twist is 1.25, so y = (0.4 - 0.15) / 1.25 = 0.2 and z = (0.3 + 0.2) / 1.25 =
// 0.4.
glm::vec3 RefGetDoF(const RefSkeleton& skeleton, const std::vector<RefXform>& local, int32_t node)
{
    const RefAxes& a = skeleton.axes[node];
    glm::quat f = glm::normalize(glm::conjugate(a.pre) * local[node].q * a.post);
    // w reaches zero at a half turn; the floor avoids dividing by it.
    float w = std::fabs(f.w) < 0.000001f ? 0.000001f : f.w;
    glm::vec3 n(f.x / w, f.y / w, f.z / w);
    float twist = 1.0f + n.x * n.x;
    glm::vec3 t(n.x, (n.y - n.x * n.z) / twist, (n.z + n.x * n.y) / twist);
    glm::vec3 muscles;
    for (int lane = 0; lane < 3; ++lane)
    {
        // The axis sign is undone before LimitScale is called, since the sign of the angle decides
        // which limit applies. A locked axis reads as muscle 0.
        float angle = 2.0f * std::atan(a.sgn[lane] < 0.0f ? -t[lane] : t[lane]);
        float scale = LimitScale(angle, a.min[lane], a.max[lane]);
        muscles[lane] = scale != 0.0f ? angle / scale : 0.0f;
    }
    return muscles;
}

// Scales the local offset by the parent, then rotates it, then adds the parent's position.
// `global` must not be the same object as `parent`, because its position is written before the
// parent's rotation and scale have been read for the other fields.
void RefCompose(const RefXform& parent, const RefXform& local, RefXform& global)
{
    global.t = parent.t + parent.q * (parent.s * local.t);
    global.q = parent.q * local.q;
    global.s = local.s * parent.s;
}

// Undoes RefCompose: given the parent and the global transform it returns the local one. The
// conjugate is the inverse only for a unit rotation. A scale component near zero has no inverse
// and gives 0, not infinity.
void RefRelative(const RefXform& parent, const RefXform& global, RefXform& local)
{
    glm::vec3 inverseScale(std::fabs(parent.s.x) < 1e-9f ? 0.0f : 1.0f / parent.s.x, std::fabs(parent.s.y) < 1e-9f ? 0.0f : 1.0f / parent.s.y,
                           std::fabs(parent.s.z) < 1e-9f ? 0.0f : 1.0f / parent.s.z);
    glm::quat inverse = glm::conjugate(parent.q);
    local.t = (inverse * (global.t - parent.t)) * inverseScale;
    local.q = inverse * global.q;
    local.s = global.s * inverseScale;
}

// One forward pass is enough only if each parent comes before its children, because global[p] must
// already be final when a child reads it.
void RefComputeGlobal(const RefSkeleton& skeleton, const std::vector<RefXform>& local, std::vector<RefXform>& global)
{
    global[0] = local[0];
    for (size_t i = 1; i < local.size(); ++i)
    {
        int32_t p = skeleton.parent[i];
        if (p < 0)
            global[i] = local[i];
        else
            RefCompose(global[p], local[i], global[i]);
    }
}

// Shortest rotation taking the direction of u to that of v; neither needs unit length. Adding
// |u||v| to the dot product yields the half-angle quaternion without trigonometry: for u = (1, 0,
// 0) and v = (0, 2, 0) it is w = 2, z = 2, which normalises to a quarter turn about z. Opposite or
// zero vectors make all four components vanish, and identity is returned.
glm::quat RefRotationBetween(const glm::vec3& u, const glm::vec3& v)
{
    glm::vec3 axis = glm::cross(u, v);
    float w = glm::dot(u, v) + std::sqrt(glm::dot(u, u) * glm::dot(v, v));
    glm::quat turn(w, axis.x, axis.y, axis.z);
    if (glm::dot(turn, turn) < 1e-20f)
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::normalize(turn);
}

glm::quat RefBlend(const glm::quat& a, const glm::quat& b, float weight)
{
    // b and -b are the same rotation; taking the one nearer to a makes the blend go the short way.
    // Weight 0 gives a and weight 1 gives b, up to sign.
    glm::quat near = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(a + (near - a) * weight);
}

// Law of cosines: the cosine of the angle between sides l1 and l2 opposite the side `across`. With
// lengths 0.30 and 0.25 and a distance of 0.6 the raw value is -1.38; the clamp turns it into -1,
// a straight limb, so a goal out of reach still gives a valid angle. Both lengths must be above
// zero.
float RefCosine(float l1, float l2, float across) { return glm::clamp((l1 * l1 + l2 * l2 - across * across) / (2.0f * l1 * l2), -1.0f, 1.0f); }

// Solves in two stages: bend the middle joint until the root-to-end distance fits the goal, then
// turn the root so that the end points at it. On entry global[root] must hold the root's current
// transform, and the root must have a parent, whose global transform is read but not changed.
void RefTwoBone(const RefSkeleton& skeleton, int32_t root, int32_t middle, int32_t end, const glm::vec3& goal, std::vector<RefXform>& local, float weight, std::vector<RefXform>& global)
{
    glm::quat rootStart = local[root].q, middleStart = local[middle].q;
    glm::vec3 dof = RefGetDoF(skeleton, local, middle);
    // Drops the second muscle and takes a tenth off the third before solving; the lengths and
    // angles below are measured on this adjusted pose.
    RefSetDoF(skeleton, local, glm::vec3(dof.x, 0.0f, dof.z * 0.9f), middle);
    RefCompose(global[root], local[middle], global[middle]);
    RefCompose(global[middle], local[end], global[end]);
    glm::vec3 a = global[root].t;
    glm::vec3 upper = global[middle].t - a, lower = global[end].t - global[middle].t;
    float l1 = glm::length(upper), l2 = glm::length(lower);
    // Stops before RefCosine would divide by zero for a bone without length.
    if (l1 * l2 < 1e-12f)
        return;
    glm::vec3 toGoal = goal - a;
    float now = std::acos(RefCosine(l1, l2, glm::length(global[end].t - a)));
    float wanted = std::acos(RefCosine(l1, l2, glm::length(toGoal)));
    glm::vec3 normal = glm::cross(upper, lower);
    // In a straight limb upper and lower are parallel, so there is no axis to bend about and the
    // middle joint keeps its rotation.
    if (glm::dot(normal, normal) > 1e-20f)
    {
        // Turning the lower bone about the normal by now - wanted changes the inner angle from now
        // to wanted: from 90 to 120 degrees is a turn of -30, which straightens the limb. The
        // quaternion takes half of that.
        float half = 0.5f * (now - wanted);
        glm::vec3 n = glm::normalize(normal) * std::sin(half);
        global[middle].q = glm::normalize(glm::quat(std::cos(half), n.x, n.y, n.z) * global[middle].q);
    }
    RefRelative(global[root], global[middle], local[middle]);
    // The weight is applied in local space, between the rotation at entry and the solved one. The
    // middle and end are then composed again, because aiming the root needs the end position after
    // the blend.
    local[middle].q = RefBlend(middleStart, local[middle].q, weight);
    RefCompose(global[root], local[middle], global[middle]);
    RefCompose(global[middle], local[end], global[end]);
    global[root].q = glm::normalize(RefRotationBetween(global[end].t - a, toGoal) * global[root].q);
    RefRelative(global[skeleton.parent[root]], global[root], local[root]);
    float rest = 1.0f - weight;
    // The root's share of its starting rotation falls with the fourth power: at weight 0.8 it is
    // 0.2^4 = 0.0016, so the root is almost wholly solved while the middle is blended at 0.8.
    // Weight 0 still gives back the starting rotation.
    rest = rest * rest * rest * rest;
    local[root].q = RefBlend(local[root].q, rootStart, rest);
    // Parent first, so that each composition reads a transform that is already up to date.
    RefCompose(global[skeleton.parent[root]], local[root], global[root]);
    RefCompose(global[root], local[middle], global[middle]);
    RefCompose(global[middle], local[end], global[end]);
}

std::vector<RefXform> ToReference(const SkeletonPose& pose)
{
    std::vector<RefXform> ref(pose.m_Count);
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        ref[i] = RefXform{ToGlm(pose.m_X[i].t), ToGlm(pose.m_X[i].q), ToGlm(pose.m_X[i].s)};
    return ref;
}

// ---- The data ------------------------------------------------------------------------------

// Node 0 is the rig root, node b + 1 carries body bone b, nodes 25 to 79 hang below the hands,
// feet and head without axes.
struct Humanoid
{
    LabelAllocator heap{kMemAnimation};
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    float muscles[kHumanoids][55];
    RefSkeleton ref;
    std::vector<RefXform> refLocal, refGlobal;

    Humanoid()
    {
        skeleton = CreateSkeleton(kNodes, kHumanBoneCount, heap);
        local = CreateSkeletonPose(*skeleton, heap);
        global = CreateSkeletonPose(*skeleton, heap);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const int32_t leaves[] = {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead};
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            // Nodes from 25 on are dealt out in turn: 25 goes under the left hand, 26 under the
            // right hand, and so on, eleven to each of the five. All of them have a higher index
            // than their parent, as the single pass in RefComputeGlobal requires.
            int32_t parent = i == 0 ? -1 : i <= uint32_t(kHumanBoneCount) ? GetParentHumanBone(int32_t(i) - 1) + 1 : leaves[i % 5] + 1;
            skeleton->m_Node[i].m_ParentId = parent;
            skeleton->m_Node[i].m_AxesId = i >= 1 && i <= uint32_t(kHumanBoneCount) ? int32_t(i) - 1 : -1;
            skeleton->m_ID[i] = i;
            global->m_X[i].t = float3(unit(random), unit(random) + 1.0f, unit(random));
            // The fixed w of 2 keeps the length away from zero and limits each random rotation to
            // about 82 degrees.
            global->m_X[i].q = math::Normalize(float4(unit(random), unit(random), unit(random), 2.0f));
        }
        // Needs the parent links, axes ids and global pose set above. The local pose is derived
        // afterwards from the same global pose.
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            SetupAxes(*skeleton, *global, *GetHumanBoneDefault(bone), bone + 1, -1, true, 1.0f);
        SkeletonPoseComputeLocal(*skeleton, *global, *local);
        for (auto& humanoid : muscles)
            for (float& m : humanoid)
                m = unit(random);
        // Copied only now, when axes and local pose are final; later changes to the skeleton would
        // not reach the reference.
        ref = ToReference(*skeleton);
        refLocal = ToReference(*local);
        // Gives refGlobal its size; RefComputeGlobal overwrites the contents.
        refGlobal = refLocal;
    }
    ~Humanoid()
    {
        DestroySkeletonPose(global, heap);
        DestroySkeletonPose(local, heap);
        DestroySkeleton(skeleton, heap);
    }

    // An axis without a muscle reports a negative index and counts as 0, the middle of its range.
    float MuscleOf(int humanoid, int32_t bone, int32_t axis) const
    {
        int32_t m = MuscleFromBone(bone, axis);
        return m >= 0 ? muscles[humanoid][m] : 0.0f;
    }
};

void BM_Humanoid_Ours(benchmark::State& state)
{
    Humanoid data;
    for (auto _ : state)
    {
        for (int h = 0; h < kHumanoids; ++h)
        {
            // Starts at 1, so bone 0 keeps the rotation from set-up. Body bone b sits on node b +
            // 1, hence the last argument.
            for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
                SkeletonSetDoF(*data.skeleton, *data.local, float4(data.MuscleOf(h, bone, 0), data.MuscleOf(h, bone, 1), data.MuscleOf(h, bone, 2), 0.0f), bone + 1);
            SkeletonPoseComputeGlobal(*data.skeleton, *data.local, *data.global);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
}

void BM_Humanoid_Glm(benchmark::State& state)
{
    Humanoid data;
    for (auto _ : state)
    {
        for (int h = 0; h < kHumanoids; ++h)
        {
            for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
                RefSetDoF(data.ref, data.refLocal, glm::vec3(data.MuscleOf(h, bone, 0), data.MuscleOf(h, bone, 1), data.MuscleOf(h, bone, 2)), bone + 1);
            RefComputeGlobal(data.ref, data.refLocal, data.refGlobal);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
}

// A shoulder and an arm of bones 0.30 and 0.25 with the left arm's muscle frames.
struct ArmData
{
    LabelAllocator heap{kMemAnimation};
    Skeleton* skeleton = nullptr;
    SkeletonPose* start = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    float3 goals[kGoals];
    RefSkeleton ref;
    std::vector<RefXform> refStart, refLocal, refGlobal;
    glm::vec3 refGoals[kGoals];

    ArmData()
    {
        skeleton = CreateSkeleton(4, 4, heap);
        start = CreateSkeletonPose(*skeleton, heap);
        local = CreateSkeletonPose(*skeleton, heap);
        global = CreateSkeletonPose(*skeleton, heap);
        for (int32_t i = 0; i < 4; ++i)
        {
            // A simple chain: node 0 gets parent -1 and each later node hangs from the one before
            // it.
            skeleton->m_Node[i].m_ParentId = i - 1;
            skeleton->m_Node[i].m_AxesId = i;
        }
        // Holds global positions used to set up the axes and to derive `start`; it is not needed
        // after that.
        SkeletonPose* reference = CreateSkeletonPose(*skeleton, heap);
        reference->m_X[0].t = float3(0.0f, 1.4f, 0.0f);
        reference->m_X[1].t = float3(0.15f, 1.4f, 0.0f);
        reference->m_X[2].t = float3(0.45f, 1.4f, 0.0f);
        reference->m_X[3].t = float3(0.70f, 1.4f, 0.0f);
        SetupAxes(*skeleton, *reference, *GetHumanBoneDefault(kLeftUpperArm), 1, 2, true, 1.0f);
        SetupAxes(*skeleton, *reference, *GetHumanBoneDefault(kLeftLowerArm), 2, 3, true, 1.0f);
        SetupAxes(*skeleton, *reference, *GetHumanBoneDefault(kLeftHand), 3, 2, true, -0.5f);
        SkeletonPoseComputeLocal(*skeleton, *reference, *start);
        // The reference positions lie on one line, where the limb has no bending plane. Setting
        // muscles on node 2 moves `start` away from that. It has to follow
        // SkeletonPoseComputeLocal, which fills `start`, and come before the copy into refStart.
        SkeletonSetDoF(*skeleton, *start, float4(0.1f, 0.2f, -0.5f, 0.0f), 2);
        DestroySkeletonPose(reference, heap);
        std::mt19937 random(9);
        std::uniform_real_distribution<float> unit(-0.4f, 0.4f);
        for (int g = 0; g < kGoals; ++g)
        {
            // Goals can lie up to about 0.84 from the shoulder's reference position while the arm
            // reaches 0.55, so the set can hold goals within reach as well as ones that stretch
            // the arm fully.
            goals[g] = float3(0.3f + unit(random), 1.3f + unit(random), unit(random));
            refGoals[g] = ToGlm(goals[g]);
        }
        ref = ToReference(*skeleton);
        refStart = ToReference(*start);
        Reset();
    }
    ~ArmData()
    {
        DestroySkeletonPose(global, heap);
        DestroySkeletonPose(local, heap);
        DestroySkeletonPose(start, heap);
        DestroySkeleton(skeleton, heap);
    }
    // Puts both sides back to the starting pose, global transforms included. It relies on ref and
    // refStart, so the constructor calls it last.
    void Reset()
    {
        SkeletonPoseCopy(*start, *local);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        refLocal = refStart;
        refGlobal = refStart;
        RefComputeGlobal(ref, refLocal, refGlobal);
    }
};

void BM_TwoBone_Ours(benchmark::State& state)
{
    ArmData data;
    for (auto _ : state)
    {
        for (int i = 0; i < kSolves; ++i)
        {
            // The copy is inside the timed loop; the reference loop likewise copies its four
            // transforms, so both times include it.
            SkeletonPoseCopy(*data.start, *data.local);
            TwoBoneIKSolve(*data.skeleton, 1, 2, 3, data.goals[i % kGoals], *data.local, 0.8f, *data.global);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSolves);
}

void BM_TwoBone_Glm(benchmark::State& state)
{
    ArmData data;
    for (auto _ : state)
    {
        for (int i = 0; i < kSolves; ++i)
        {
            for (int n = 0; n < 4; ++n)
                data.refLocal[n] = data.refStart[n];
            RefTwoBone(data.ref, 1, 2, 3, data.refGoals[i % kGoals], data.refLocal, 0.8f, data.refGlobal);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSolves);
}

// Muscle round trip: each body and finger bone's muscles read from its local rotation, then the
// rotation set again from them, over poses made from random in-limit muscles.
struct MuscleRoundTrip
{
    // Must stay ahead of `humanoid`, which is constructed with it; members are built in
    // declaration order and destroyed in reverse.
    LabelAllocator heap{kMemAnimation};
    SyntheticHumanoid humanoid{heap};
    std::vector<SkeletonPose*> poses;
    HumanPose pose;
    RefSkeleton ref;
    std::vector<std::vector<RefXform>> refPoses;
    // Body muscles first, then the left hand's, then the right hand's; Slots() computes its
    // indices for this layout.
    float refMuscles[kHumanMuscleCount + 2 * kHandDoFCount];

    MuscleRoundTrip()
    {
        humanoid.SetUp();
        std::mt19937 random(11);
        for (int h = 0; h < kHumanoids; ++h)
        {
            SetRandomMuscles(pose, random);
            SkeletonPose* local = CreateSkeletonPose(*humanoid.skeleton, heap);
            SkeletonPoseCopy(*humanoid.local, *local);
            Human::MusclesToSkeletonPose(*humanoid.human, pose, *local);
            poses.push_back(local);
            // Taken after the muscles have been applied, so both sides begin with the same
            // rotations.
            refPoses.push_back(ToReference(*local));
        }
        ref = ToReference(*humanoid.skeleton);
    }
    ~MuscleRoundTrip()
    {
        for (SkeletonPose* local : poses)
            DestroySkeletonPose(local, heap);
    }

    // Node and muscle slots (x, y, z; -1 none) of every body bone after the hips and every finger.
    struct BoneSlots
    {
        int32_t node;
        int32_t slot[3];
    };
    // Resolves bone and muscle numbers once, so the reference's timed loop goes through a flat
    // list. Body bones without a node are left out. Finger nodes are not checked, so the humanoid
    // must have every finger bone.
    std::vector<BoneSlots> Slots() const
    {
        std::vector<BoneSlots> slots;
        for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
            if (humanoid.Node(bone) >= 0)
                slots.push_back({humanoid.Node(bone), {MuscleFromBone(bone, 0), MuscleFromBone(bone, 1), MuscleFromBone(bone, 2)}});
        for (int32_t side = 0; side < 2; ++side)
        {
            const Hand& hand = side == 0 ? *humanoid.leftHand : *humanoid.rightHand;
            // Start of this hand's block in refMuscles: kHumanMuscleCount for the left,
            // kHandDoFCount further on for the right.
            int32_t base = int32_t(kHumanMuscleCount) + side * int32_t(kHandDoFCount);
            for (int32_t k = 0; k < int32_t(kHandBoneCount); ++k)
            {
                int32_t y = Hand::GetMuscleIndex(k, 1), z = Hand::GetMuscleIndex(k, 2);
                // Fingers have no slot for the first axis; it is marked -1 and so enters RefSetDoF
                // as 0.
                slots.push_back({hand.m_HandBoneIndex[k], {-1, y >= 0 ? base + y : -1, z >= 0 ? base + z : -1}});
            }
        }
        return slots;
    }
};

void BM_MuscleRoundTrip_Ours(benchmark::State& state)
{
    MuscleRoundTrip data;
    for (auto _ : state)
    {
        for (SkeletonPose* local : data.poses)
        {
            // The pose is rewritten in place, so each iteration reads what the one before wrote.
            // That works because writing the muscles back restores the rotations they came from,
            // up to rounding. The shared `pose` is overwritten for each skeleton pose.
            Human::SkeletonPoseToMuscles(*data.humanoid.human, *local, data.pose);
            Human::MusclesToSkeletonPose(*data.humanoid.human, data.pose, *local);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
}

void BM_MuscleRoundTrip_Glm(benchmark::State& state)
{
    MuscleRoundTrip data;
    const std::vector<MuscleRoundTrip::BoneSlots> slots = data.Slots();
    for (auto _ : state)
    {
        for (std::vector<RefXform>& local : data.refPoses)
        {
            // All muscles of a pose are read before any rotation is written, matching the two
            // separate calls on the other side.
            for (const MuscleRoundTrip::BoneSlots& bone : slots)
            {
                glm::vec3 m = RefGetDoF(data.ref, local, bone.node);
                for (int lane = 0; lane < 3; ++lane)
                    if (bone.slot[lane] >= 0)
                        data.refMuscles[bone.slot[lane]] = m[lane];
            }
            for (const MuscleRoundTrip::BoneSlots& bone : slots)
            {
                // Axes without a slot stay 0, so what was read from them is not written back.
                glm::vec3 m(0.0f);
                for (int lane = 0; lane < 3; ++lane)
                    if (bone.slot[lane] >= 0)
                        m[lane] = data.refMuscles[bone.slot[lane]];
                RefSetDoF(data.ref, local, m, bone.node);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
}
}

BENCHMARK(BM_Humanoid_Glm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Humanoid_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoBone_Glm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoBone_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleRoundTrip_Glm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleRoundTrip_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal is the largest allowed ratio of ours to the reference: no slower than glm for the
    // full pose, up to 1.5 times its time for the limb solve and the round trip. The names must
    // match the registered functions.
    struct Goal { const char* ours; const char* reference; double goal; } goals[] = {
        {"BM_Humanoid_Ours", "BM_Humanoid_Glm", 1.0},
        {"BM_TwoBone_Ours", "BM_TwoBone_Glm", 1.5},
        {"BM_MuscleRoundTrip_Ours", "BM_MuscleRoundTrip_Glm", 1.5},
    };
    for (const Goal& g : goals)
        reporter.TimeRatio(g.ours, g.reference, TimeGoal::AtMost(g.goal));
    benchmark::Shutdown();
    return 0;
}
