// The mass shares of a human's bones, the body measures taken on a global pose of its skeleton
// (mass points, centre of mass, inertia, body rotation) and the set-up of its root, scale and
// muscle frames from the reference pose.
#include "Runtime/Animation/Human/HumanBones.h"
#include "Runtime/Animation/Human/HumanPoseParts.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
using humanpose::IsPresent;
// The node index is used unchecked, so the bone must be one the skeleton has. Clearing w keeps the
// fourth lane out of the sums, lengths and products built from the point.
__m128 BonePosition(const Human& human, const SkeletonPose& global, int32_t bone)
{
    return humanpose::ZeroW4(global.m_X[human.m_HumanBoneIndex[bone]].t.Load());
}

// Equal weights for however many points are passed: four points are scaled by 0.25. The count sits
// in the divisor, so at least one point is needed.
template<class... Points>
__m128 Average(Points... points)
{
    __m128 sum = _mm_setzero_ps();
    ((sum = _mm_add_ps(sum, points)), ...);
    return _mm_mul_ps(sum, _mm_set1_ps(1.0f / float(sizeof...(Points))));
}

// Adds the share to the receiver and clears the giver, so the body's total stays the same and a
// second call adds only zero. A present bone keeps its share.
void MoveMass(Human& human, int32_t from, int32_t to)
{
    if (IsPresent(human, from))
        return;
    human.m_HumanBoneMass[to] += human.m_HumanBoneMass[from];
    human.m_HumanBoneMass[from] = 0.0f;
}

// The quaternion is read from the matrix whose columns are the three axes. Each branch divides by
// a component that is large for its case, because dividing by one near zero would lose precision.
// The identity has trace 3, so s = sqrt(4) * 2 = 4 and w = 0.25 * 4 = 1.
float4 QuatFromColumns(const float3& right, const float3& up, const float3& forward)
{
    float m00 = right.x, m10 = right.y, m20 = right.z;
    float m01 = up.x, m11 = up.y, m21 = up.z;
    float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float trace = m00 + m11 + m22;
    float4 q;
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = float4((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s);
    }
    else if (m00 > m11 && m00 > m22)
    {
        // Half turns end up in these branches. A half turn about x has m00 = 1 and m11 = m22 = -1,
        // so the trace is -1, s = 4 and x = 1, while w is 0 and could not serve as a divisor.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = float4(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
    }
    else if (m11 > m22)
    {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = float4((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
    }
    else
    {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = float4((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
    }
    return float4(humanpose::NormalizeRotation4(q.Load()));
}

// The first present bone of the list, -1 when none is.
int32_t FirstPresent(const Human& human, std::initializer_list<int32_t> bones)
{
    for (int32_t bone : bones)
        if (IsPresent(human, bone))
            return bone;
    return -1;
}

// The bone whose position fixes a bone's main axis and length, and the factor applied to the
// distance; -1 when the bone's axis is fixed by its definition alone.
struct AxesReference
{
    // A human bone number, not a skeleton node; Setup translates it and passes -1 on as no
    // reference.
    int32_t bone;
    float factor;
};

// Picks, for each bone, the joint that its frame is measured against. Limb bones name the next
// joint down without testing for it; the spine, chests and head try several bones, because the
// ones between may be absent.
AxesReference ReferenceOf(const Human& human, const SkeletonPose& global, int32_t bone)
{
    switch (bone)
    {
        case kHips: return {kSpine, 1.0f};
        case kLeftUpperLeg: return {kLeftLowerLeg, 1.0f};
        case kRightUpperLeg: return {kRightLowerLeg, 1.0f};
        case kLeftLowerLeg: return {kLeftFoot, 1.0f};
        case kRightLowerLeg: return {kRightFoot, 1.0f};
        // The foot's frame length is its height above the ground.
        case kLeftFoot:
        // The height is measured from y = 0, so the pose has to stand on that plane. A foot joint
        // at 0.08 gives the factor -0.08 and no reference bone.
        case kRightFoot: return {-1, -global.m_X[human.m_HumanBoneIndex[bone]].t.y};
        // The candidates run from near to far. Without either chest bone the spine is measured to
        // the neck, and without a neck to the head.
        case kSpine: return {FirstPresent(human, {kChest, kUpperChest, kNeck, kHead}), 1.0f};
        case kChest: return {FirstPresent(human, {kUpperChest, kNeck, kHead}), 1.0f};
        case kUpperChest: return {FirstPresent(human, {kNeck, kHead}), 1.0f};
        case kNeck: return {kHead, 1.0f};
        case kHead:
            // The head has no bone further up to measure to, so it looks back down the body. The
            // fraction shrinks as the reference gets further away: the whole distance for the
            // neck, half for the chest, a quarter for the spine.
            if (IsPresent(human, kNeck))
                return {kNeck, -1.0f};
            if (IsPresent(human, kChest))
                return {kChest, -0.5f};
            return {kSpine, -0.25f};
        case kLeftShoulder: return {kLeftUpperArm, 1.0f};
        case kRightShoulder: return {kRightUpperArm, 1.0f};
        case kLeftUpperArm: return {kLeftLowerArm, 1.0f};
        case kRightUpperArm: return {kRightLowerArm, 1.0f};
        case kLeftLowerArm: return {kLeftHand, 1.0f};
        case kRightLowerArm: return {kRightHand, 1.0f};
        case kLeftHand: return {kLeftLowerArm, -0.5f};
        case kRightHand: return {kRightLowerArm, -0.5f};
        case kLeftToes: return {kLeftFoot, 0.5f};
        case kRightToes: return {kRightFoot, 0.5f};
        // Bones not listed above, such as the eyes and the jaw, have no reference and take a fixed
        // 0.1.
        default: return {-1, 0.1f};
    }
}
}

// The measures below skip missing bones and divide by the mass of the present ones, so a share
// left on a missing bone would drop out of the balance. Setup does not call this, so it has to run
// before Setup reads the masses.
void Human::AdjustMassForMissingBones(Human& human)
{
    // In this order, so that masses chain: a missing neck and upper chest both end on the chest.
    MoveMass(human, kNeck, kUpperChest);
    MoveMass(human, kLeftShoulder, kUpperChest);
    MoveMass(human, kRightShoulder, kUpperChest);
    MoveMass(human, kUpperChest, kChest);
    // The spine is the last stop of the trunk chain: nothing passes its share on. With neck,
    // shoulders and both chests missing, it ends up with all five of their shares.
    MoveMass(human, kChest, kSpine);
    MoveMass(human, kLeftToes, kLeftFoot);
    MoveMass(human, kRightToes, kRightFoot);
}

// Gives the point at which a bone's mass is taken to sit, for a limb mostly halfway to the next
// joint. The bone itself and the limb joints it pairs with are read without a test; only the trunk
// cases choose by what is present.
float3 Human::GetBodyPartPosition(const Human& human, const SkeletonPose& global, int32_t bone)
{
    auto p = [&](int32_t b) { return BonePosition(human, global, b); };
    auto mid = [&](int32_t a, int32_t b) { return Average(p(a), p(b)); };
    // One flag for all three bones, since the chest averages use them together or fall back to the
    // two upper arms.
    bool shouldersAndNeck = IsPresent(human, kNeck) && IsPresent(human, kLeftShoulder) && IsPresent(human, kRightShoulder);
    switch (bone)
    {
        // The hips' own joint does not enter: the point is the centre of the triangle made by the
        // two leg tops and the spine.
        case kHips: return float3(Average(p(kLeftUpperLeg), p(kRightUpperLeg), p(kSpine)));
        case kLeftUpperLeg: return float3(mid(kLeftUpperLeg, kLeftLowerLeg));
        case kRightUpperLeg: return float3(mid(kRightUpperLeg, kRightLowerLeg));
        case kLeftLowerLeg: return float3(mid(kLeftLowerLeg, kLeftFoot));
        case kRightLowerLeg: return float3(mid(kRightLowerLeg, kRightFoot));
        case kNeck: return float3(mid(kNeck, kHead));
        case kLeftShoulder: return float3(mid(kLeftShoulder, kLeftUpperArm));
        case kRightShoulder: return float3(mid(kRightShoulder, kRightUpperArm));
        case kLeftUpperArm: return float3(mid(kLeftUpperArm, kLeftLowerArm));
        case kRightUpperArm: return float3(mid(kRightUpperArm, kRightLowerArm));
        // Taken from the upper arm, unlike the right side: stored root positions of clips were
        // computed with this point, so it stays as it is.
        case kLeftLowerArm: return float3(mid(kLeftUpperArm, kLeftHand));
        case kRightLowerArm: return float3(mid(kRightLowerArm, kRightHand));
        case kSpine:
            if (IsPresent(human, kChest))
                return float3(mid(kSpine, kChest));
            // The weights add up to one (0.1 + 0.45 + 0.45), so the result stays between the
            // joints. With the spine at height 1.0 and both upper arms at 1.4 it lies at 0.1 +
            // 1.26 = 1.36, close to the shoulder line, because here the spine stands for the whole
            // trunk.
            return float3(_mm_add_ps(_mm_mul_ps(p(kSpine), _mm_set1_ps(0.1f)),
                                     _mm_mul_ps(_mm_add_ps(p(kLeftUpperArm), p(kRightUpperArm)), _mm_set1_ps(0.45f))));
        case kChest:
            if (IsPresent(human, kUpperChest))
                return float3(mid(kChest, kUpperChest));
            if (shouldersAndNeck)
                return float3(Average(p(kChest), p(kNeck), p(kLeftShoulder), p(kRightShoulder)));
            return float3(Average(p(kChest), p(kLeftUpperArm), p(kRightUpperArm)));
        case kUpperChest:
            if (shouldersAndNeck)
                return float3(Average(p(kUpperChest), p(kNeck), p(kLeftShoulder), p(kRightShoulder)));
            return float3(Average(p(kUpperChest), p(kLeftUpperArm), p(kRightUpperArm)));
        // Feet, toes, hands, head, eyes and jaw have their mass at the joint itself.
        default: return float3(p(bone));
    }
}

// The mean of the mass points weighted by mass. Dividing by the mass actually summed means the
// shares need not add up to one: a mass of 3 at height 1 and a mass of 1 at height 2 give 5 / 4 =
// 1.25.
float3 Human::ComputeCenterOfMass(const Human& human, const SkeletonPose& global)
{
    __m128 sum = _mm_setzero_ps();
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(human, bone))
            continue;
        sum = _mm_add_ps(sum, _mm_mul_ps(GetBodyPartPosition(human, global, bone).Load(), _mm_set1_ps(human.m_HumanBoneMass[bone])));
        mass += human.m_HumanBoneMass[bone];
    }
    // The divisor is the mass of the present bones, so their total has to be above zero.
    return float3(humanpose::ZeroW4(_mm_mul_ps(sum, math::Reciprocal4(_mm_set1_ps(mass)))));
}

// Sums mass times squared distance from the centre of mass, a point and not an axis, so turning
// the whole body leaves the value unchanged. Two masses of 1, each 2 away from the centre, give 4
// + 4 = 8.
float Human::ComputeMomentOfInertia(const Human& human, const SkeletonPose& global)
{
    __m128 centre = ComputeCenterOfMass(human, global).Load();
    float inertia = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(human, bone))
            continue;
        __m128 d = _mm_sub_ps(GetBodyPartPosition(human, global, bone).Load(), centre);
        inertia += human.m_HumanBoneMass[bone] * _mm_cvtss_f32(math::Dot3(d, d));
    }
    return inertia;
}

// Measures the body's facing from the four upper limb joints alone, so bending elbows, knees or
// head does not affect it. The result is relative to the rotation stored in the root frame, which
// makes it the identity in the reference pose once Setup has run.
float4 Human::ComputeBodyOrientation(const Human& human, const SkeletonPose& global)
{
    __m128 half = _mm_set1_ps(0.5f);
    __m128 arms = _mm_mul_ps(_mm_add_ps(BonePosition(human, global, kLeftUpperArm), BonePosition(human, global, kRightUpperArm)), half);
    __m128 legs = _mm_mul_ps(_mm_add_ps(BonePosition(human, global, kLeftUpperLeg), BonePosition(human, global, kRightUpperLeg)), half);
    __m128 up = math::Normalize4(_mm_sub_ps(arms, legs));
    // Hip line and shoulder line are added before normalising, so a twisted trunk gives a
    // direction between the two, with the wider span counting for more.
    __m128 side = math::Normalize4(_mm_add_ps(_mm_sub_ps(BonePosition(human, global, kRightUpperLeg), BonePosition(human, global, kLeftUpperLeg)),
                                              _mm_sub_ps(BonePosition(human, global, kRightUpperArm), BonePosition(human, global, kLeftUpperArm))));
    // Crossing twice makes right perpendicular to up. Up stays as measured, so the legs-to-arms
    // line wins where the side line is not at right angles to it.
    __m128 forward = math::Cross4(side, up);
    __m128 right = math::Cross4(up, forward);
    float4 body = QuatFromColumns(float3(right), float3(up), float3(forward));
    return float4(humanpose::NormalizeRotation4(math::QuatMul4(body.Load(), math::QuatConjugate4(human.m_RootX.q.Load()))));
}

xform Human::ComputeBodyX(const Human& human, const SkeletonPose& global)
{
    return xform(ComputeCenterOfMass(human, global), ComputeBodyOrientation(human, global), float3(1.0f, 1.0f, 1.0f));
}

// Expects the reference pose in global form and masses already adjusted. The root frame comes
// first, then the scale, the stored local pose and the muscle frames written into the skeleton.
void Human::Setup(Human& human, const SkeletonPose& global)
{
    // The body rotation is measured relative to this root, so it must be the identity here. With a
    // root left from an earlier run, the same pose would measure as no rotation and the reference
    // facing would be lost.
    human.m_RootX = xform();
    float4 body = ComputeBodyOrientation(human, global);
    float3 centre = ComputeCenterOfMass(human, global);
    human.m_RootX = xform(centre, body, float3(1.0f, 1.0f, 1.0f));
    // The scale is the height of the centre of mass above y = 0, so it too depends on where the
    // reference pose stands.
    human.m_Scale = centre.y;
    Skeleton& skeleton = *human.m_Skeleton;
    SkeletonPoseComputeLocal(skeleton, global, *human.m_SkeletonPose);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(human, bone))
            continue;
        AxesReference reference = ReferenceOf(human, global, bone);
        int32_t referenceNode = reference.bone >= 0 ? human.m_HumanBoneIndex[reference.bone] : -1;
        SetupAxes(skeleton, global, *GetHumanBoneDefault(bone), human.m_HumanBoneIndex[bone], referenceNode, true, reference.factor);
    }
}
