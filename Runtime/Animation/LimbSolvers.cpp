/*
 * Poses a three-node limb by geometry, aims a bone at a target and passes the roll of a lower bone
 * to the upper one. The limb functions measure lengths and directions in the global pose, which
 * must be current when they start, and bring their changes back into the local pose.
 * TwoBoneIKSolve and LimbSolveByMuscle then blend the solved local rotations with the incoming
 * ones by weight. TwoBoneIKSolve also recomputes the global chain at its end, while LimbStretch
 * writes local offsets only, which reach the global positions when the chain is next computed.
 */
#include "Runtime/Animation/LimbSolvers.h"
#include <cmath>
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/Internal/ShortestArc.h"
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
inline __m128 Sub(const float3& a, const float3& b) { return _mm_sub_ps(a.Load(), b.Load()); }
inline float LengthSquared(__m128 v) { return _mm_cvtss_f32(math::Dot3(v, v)); }

// The shortest rotation from u to v; the identity when either is zero or they are opposite,
// where no single turn is defined.
__m128 RotationBetween(__m128 u, __m128 v, bool normalise = true)
{
    // The cross product with w = u.v + |u||v| is an unnormalised half-angle quaternion, so no
    // trigonometry is needed. Perpendicular unit vectors give an axis of length 1 and w = 1: a
    // half angle of 45 degrees, a turn of 90.
    __m128 axis = math::Cross4(u, v);
    float w = _mm_cvtss_f32(math::Dot3(u, v)) + std::sqrt(LengthSquared(u) * LengthSquared(v));
    __m128 turn = math::SelectXYZ(axis, math::Splat(w));
    if (_mm_cvtss_f32(math::Dot4(turn, turn)) < 1e-20f)
        return float4(0, 0, 0, 1).Load();
    return normalise ? math::Normalize4(turn) : turn;
}

// Normalised linear blend from a to b (b turned into a's hemisphere).
__m128 Blend(__m128 a, __m128 b, float weight)
{
    // q and -q are the same rotation; without choosing the nearer sign the linear blend could go
    // the long way round.
    __m128 near = math::Hemisphere4(a, b);
    return math::Normalize4(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(near, a), math::Splat(weight))));
}

// Cosine of the angle between sides l1 and l2 of a triangle whose third side is `across`. The
// clamp keeps acos defined when no such triangle exists: 1, 1 and 3 give -3.5, clamped to -1, a
// straight limb. Neither l1 nor l2 may be zero.
float ClampedCosine(float l1, float l2, float across)
{
    float c = (l1 * l1 + l2 * l2 - across * across) / (2.0f * l1 * l2);
    return c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
}

// A negative axes id marks a node without axes and gives null, which callers must test for.
const Axes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    int32_t id = skeleton.m_Node[node].m_AxesId;
    return id >= 0 ? &skeleton.m_AxesArray[id] : nullptr;
}

// The node's main-axis end placed by its own transform in the pose.
float3 NodeAxisEnd(const Axes& axes, const xform& x)
{
    const float4& q = axes.m_PostQ;
    // This is the x axis turned by m_PostQ, the first column of its rotation matrix; an identity
    // m_PostQ gives (1, 0, 0).
    float3 e(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y));
    __m128 offset = _mm_mul_ps(x.s.Load(), _mm_mul_ps(e.Load(), math::Splat(axes.m_Length)));
    return float3(_mm_add_ps(x.t.Load(), math::QuatRotate4(x.q.Load(), offset)));
}
}

// The bend is solved first because the middle joint alone sets the distance from root to end; the
// root's turn afterwards changes only the direction.
void TwoBoneIKSolve(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local, float weight, SkeletonPose& global)
{
    // Both rotations are saved before the solve overwrites them, as the weight blends start from
    // them.
    const float4 rootStart = local.m_X[root].q;
    const float4 middleStart = local.m_X[middle].q;

    // Keep the twist, drop the side turn, take 90 per cent of the bend as the starting point.
    float4 dof = SkeletonGetDoF(skeleton, local, middle);
    SkeletonSetDoF(skeleton, local, float4(dof.x, 0.0f, dof.z * 0.9f, 0.0f), middle);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float3 a = global.m_X[root].t;
    __m128 upper = Sub(global.m_X[middle].t, a);
    __m128 lower = Sub(global.m_X[end].t, global.m_X[middle].t);
    float l1 = std::sqrt(LengthSquared(upper));
    float l2 = std::sqrt(LengthSquared(lower));
    // This also guards the division by 2 * l1 * l2 in ClampedCosine.
    if (l1 * l2 < 1e-12f)
    {
        // A bone of no length has no joint angle: leave the limb as it came.
        local.m_X[middle].q = middleStart;
        SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
        return;
    }
    __m128 toGoal = Sub(goal, a);
    // Both are interior angles at the middle joint. With bones of length 1, an end at distance
    // 1.414 gives 90 degrees and a goal at distance 1 gives 60, so the joint must close by 30.
    float now = std::acos(ClampedCosine(l1, l2, std::sqrt(LengthSquared(Sub(global.m_X[end].t, a)))));
    float wanted = std::acos(ClampedCosine(l1, l2, std::sqrt(LengthSquared(toGoal))));
    __m128 normal = math::Cross4(upper, lower);
    // A straight limb has no bend plane to turn in; the root's turn below still aims it.
    if (LengthSquared(normal) > 1e-20f)
    {
        // A positive turn about upper x lower folds the limb further, hence now - wanted. It is
        // halved because a quaternion holds the half angle: 15 degrees for a turn of 30.
        float half = 0.5f * (now - wanted);
        __m128 n = _mm_mul_ps(math::Normalize4(normal), math::Splat(std::sin(half)));
        __m128 turn = math::SelectXYZ(n, math::Splat(std::cos(half)));
        global.m_X[middle].q.Store(math::Normalize4(math::QuatMul4(turn, global.m_X[middle].q.Load())));
    }
    SkeletonPoseComputeLocalChain(skeleton, global, local, middle, middle);
    local.m_X[middle].q.Store(Blend(middleStart.Load(), local.m_X[middle].q.Load(), weight));

    // The weighted blend has moved the end again, so its position is refreshed before the root is
    // aimed from it.
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    __m128 turn = RotationBetween(Sub(global.m_X[end].t, a), toGoal);
    global.m_X[root].q.Store(math::Normalize4(math::QuatMul4(turn, global.m_X[root].q.Load())));
    SkeletonPoseComputeLocalChain(skeleton, global, local, root, root);

    float rest = 1.0f - weight;
    // The fourth power lets the root follow the goal much sooner than the middle joint: at weight
    // 0.5 only 0.0625 of the starting rotation is blended back. Weights 0 and 1 still give exactly
    // the start and the solved rotation.
    rest = rest * rest * rest * rest;
    local.m_X[root].q.Store(Blend(local.m_X[root].q.Load(), rootStart.Load(), rest));
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, root);
}

void LimbStretch(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, float stretch, SkeletonPose& local, SkeletonPose& global)
{
    // The negated test also turns away NaN, and a positive stretch keeps the division by 2 *
    // stretch below defined.
    if (!(stretch > 0.0f))
        return;
    const float3& pa = global.m_X[root].t;
    float reach = std::sqrt(LengthSquared(Sub(global.m_X[middle].t, pa))) + std::sqrt(LengthSquared(Sub(global.m_X[end].t, global.m_X[middle].t)));
    if (!(reach > 0.0f))
        return;
    float ratio = std::sqrt(LengthSquared(Sub(goal, pa))) / reach;
    if (!(ratio > 1.0f - stretch))
        return;
    // e runs from 0 at a ratio of 1 - stretch to 1 at 1 + stretch, and its square makes the
    // lengthening start smoothly. With stretch 0.1 and the goal exactly at full reach, e is 0.5
    // and the offsets grow by 1.025.
    float e = (ratio - (1.0f - stretch)) / (2.0f * stretch);
    e = e < 0.0f ? 0.0f : e > 1.0f ? 1.0f : e;
    __m128 k = math::SelectXYZ(math::Splat(1.0f + stretch * e * e), math::Splat(1.0f));
    local.m_X[middle].t.Store(_mm_mul_ps(local.m_X[middle].t.Load(), k));
    local.m_X[end].t.Store(_mm_mul_ps(local.m_X[end].t.Load(), k));
}

void LimbHintSolve(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local, float weight, float threshold, SkeletonPose& global)
{
    const float3& pa = global.m_X[root].t;
    __m128 d = Sub(global.m_X[end].t, pa);
    float dd = LengthSquared(d);
    if (dd == 0.0f)
        return;
    // Removes the part of p along the root-to-end line. For d = (2, 0, 0), p = (1, 1, 0) becomes
    // (0, 1, 0). Turning between two such vectors is a turn about the line itself, so the end
    // stays in place.
    auto offLine = [&](__m128 p) { return _mm_sub_ps(p, _mm_mul_ps(d, math::Splat(_mm_cvtss_f32(math::Dot3(p, d)) / dd))); };
    __m128 upper = Sub(global.m_X[middle].t, pa);
    __m128 u = offLine(upper);
    __m128 v = offLine(Sub(hint, pa));
    float uLength = std::sqrt(LengthSquared(u));
    if (uLength == 0.0f || LengthSquared(v) == 0.0f)
        return;
    float reach = (std::sqrt(LengthSquared(upper)) + std::sqrt(LengthSquared(Sub(global.m_X[end].t, global.m_X[middle].t)))) * threshold;
    // A nearly straight limb has no dependable bend direction, so the hint is ignored until the
    // middle joint is far enough off the line.
    if (!(uLength > reach))
        return;
    // Fades the hint in between one and two times `reach` so it does not snap on: with reach 0.1,
    // an offset of 0.15 gives 0.5.
    float ramp = uLength > 2.0f * reach ? 1.0f : 1.0f - (2.0f * reach - uLength) / reach;
    __m128 turn = RotationBetween(u, v);
    // Scaling x, y, z but not w scales the tangent of the half angle, so half strength turns a 90
    // degree turn into about 53 degrees.
    turn = math::SelectXYZ(_mm_mul_ps(turn, math::Splat(ramp * weight)), turn);
    global.m_X[root].q.Store(math::Normalize4(math::QuatMul4(turn, global.m_X[root].q.Load())));
    SkeletonPoseComputeLocalChain(skeleton, global, local, root, root);
}

void LimbSolveByMuscle(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local, float weight, SkeletonPose& global)
{
    if (!(weight > 0.0f))
        return;
    // The lengths and the axis end come from each node's own axes, so a skeleton whose axes are
    // not one per node reads no other node's frame.
    const Axes* rootAxes = NodeAxes(skeleton, root);
    const Axes* middleAxes = NodeAxes(skeleton, middle);
    const Axes* endAxes = NodeAxes(skeleton, end);
    if (rootAxes == nullptr || middleAxes == nullptr || endAxes == nullptr)
        return;
    float length = rootAxes->m_Length + middleAxes->m_Length + endAxes->m_Length;
    if (!(length > 0.0f))
        return;
    const int32_t nodes[3] = {root, middle, end};
    float4 kept[3];
    // Saved before SkeletonSetDoF replaces the middle and end rotations.
    for (int i = 0; i < 3; ++i)
        kept[i] = local.m_X[nodes[i]].q;
    const float3 pa = global.m_X[root].t;
    float o = std::sqrt(LengthSquared(Sub(pa, goal))) / length;
    o = o < 0.0f ? 0.0f : o > 1.0f ? 1.0f : o;
    // Maps the distance to the z degree of freedom, from -1 with the goal at the root to 1 at full
    // length. The fourth power keeps the limb folded for long: half the length gives only -0.875.
    float bend = 2.0f * o * o * o * o - 1.0f;
    SkeletonSetDoF(skeleton, local, float4(0, 0, bend, 0), middle);
    SkeletonSetDoF(skeleton, local, float4(0, 0, bend, 0), end);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    // The aim uses the tip of the end node's axis, not its origin, matching `length`, which
    // includes the end node.
    float3 axisEnd = NodeAxisEnd(*endAxes, global.m_X[end]);
    __m128 turn = RotationBetween(Sub(axisEnd, pa), Sub(goal, pa), false);
    global.m_X[root].q.Store(math::QuatMul4(turn, global.m_X[root].q.Load()));
    SkeletonPoseComputeLocalChain(skeleton, global, local, root, root);
    for (int i = 0; i < 3; ++i)
        local.m_X[nodes[i]].q.Store(Blend(kept[i].Load(), local.m_X[nodes[i]].q.Load(), weight));
}

float4 ComputeAimRotation(const float3& pivot, const float3& bonePosition, const float4& boneRotation, const float3& localAxis, const float3& target, const float4& weights)
{
    // The aim point is set as far from the bone as the target is, because its direction from a
    // separate pivot depends on that distance.
    __m128 f = _mm_mul_ps(localAxis.Load(), math::Splat(std::sqrt(LengthSquared(Sub(target, bonePosition)))));
    __m128 u = _mm_sub_ps(_mm_sub_ps(bonePosition.Load(), math::QuatRotate4(boneRotation.Load(), f)), pivot.Load());
    __m128 v = Sub(target, pivot);
    // A target on the pivot or the aim point gives the identity, one straight behind a half turn.
    float4 g(math::ShortestArc4(u, v));
    // Weights act on x, y, z before normalising, so a zero weight drops that component; weights.w
    // is not read.
    return float4(humanpose::NormalizeRotation4(float4(g.x * weights.x, g.y * weights.y, g.z * weights.z, g.w).Load()));
}

int32_t LimbRollSolve(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t upperBone, int32_t lowerBone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // Bones are range-checked before indexing the bone map, and the mapped nodes before indexing
    // the skeleton.
    if (skeleton == nullptr || upperBone < 0 || upperBone >= kHumanBoneCount || lowerBone < 0 || lowerBone >= kHumanBoneCount)
        return 0;
    int32_t upper = human.m_HumanBoneIndex[upperBone];
    int32_t lower = human.m_HumanBoneIndex[lowerBone];
    if (upper < 0 || lower < 0)
        return 0;
    int32_t parent = skeleton->m_Node[upper].m_ParentId;
    const Axes* axes = NodeAxes(*skeleton, lower);
    if (parent < 0 || axes == nullptr)
        return 0;

    // The same transfer the pose conversion uses to fix the mid-limb swing.
    return humanpose::MoveSwingToParentSteps(human, local, global, upperBone, lowerBone, 10, 0.1f);
}
