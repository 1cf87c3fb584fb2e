// The ragdoll colliders of a human's bones, the conversions between a bone's transform and its
// collider's, and the small goal helpers around IK: the script-facing goal rotation offset, the
// default hint of a limb and the height of a foot's sole.
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/SkeletonAxes.h"

namespace
{
using humanpose::IsPresent;
using humanpose::NodeOf;

float Distance(const SkeletonPose& global, const Human& human, int32_t a, int32_t b)
{
    if (!IsPresent(human, a) || !IsPresent(human, b))
        return 0.0f;
    return math::Length3(_mm_sub_ps(global.m_X[NodeOf(human, a)].t.Load(), global.m_X[NodeOf(human, b)].t.Load()));
}

void SetMotion(HumanCollider& c, uint32_t type, uint32_t x, uint32_t y, uint32_t z)
{
    c.m_Type = type;
    c.m_XMotionType = x;
    c.m_YMotionType = y;
    c.m_ZMotionType = z;
}

void SetLimits(HumanCollider& c, float minX, float maxX, float maxY, float maxZ)
{
    c.m_MinLimitX = minX;
    c.m_MaxLimitX = maxX;
    c.m_MaxLimitY = maxY;
    c.m_MaxLimitZ = maxZ;
}

void SetSize(HumanCollider& c, float y, float z)
{
    c.m_X.s.y = y;
    c.m_X.s.z = z;
}

// The shape of one bone's collider from its frame length L, hip width a and shoulder width c.
void ShapeCollider(HumanCollider& col, int32_t bone, float L, float a, float c)
{
    switch (bone)
    {
        case kHips:
            SetMotion(col, 1, 0, 0, 0);
            col.m_X.t.x = 0.0f;
            SetSize(col, a, 1.5f * a);
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
            SetMotion(col, 4, 2, 2, 2);
            SetSize(col, 0.175f * L, 0.175f * L);
            SetLimits(col, -70, 10, 45, 60);
            break;
        case kLeftLowerLeg:
        case kRightLowerLeg:
            SetMotion(col, 4, 2, 1, 2);
            SetSize(col, 0.175f * L, 0.175f * L);
            SetLimits(col, 0, 130, 0, 10);
            break;
        case kLeftFoot:
        case kRightFoot:
            SetMotion(col, 1, 2, 2, 2);
            SetSize(col, 0.85f * c, 0.4f * c);
            col.m_X.t.y = -0.25f * col.m_X.s.y;
            SetLimits(col, -45, 20, 30, 50);
            break;
        case kSpine:
            SetMotion(col, 2, 2, 2, 2);
            SetSize(col, 0.8f * a, 1.2f * a);
            SetLimits(col, -7, 7, 7, 7);
            break;
        case kChest:
            SetMotion(col, 1, 2, 2, 2);
            SetSize(col, 0.6f * c, c);
            SetLimits(col, -11, 11, 11, 11);
            break;
        case kNeck:
            SetMotion(col, 2, 2, 2, 2);
            col.m_X.t.y = 0.1f * L;
            SetSize(col, 0.33f * L, 0.33f * L);
            SetLimits(col, -10, 10, 20, 5);
            break;
        case kHead:
            SetMotion(col, 2, 2, 2, 2);
            col.m_X.s.x = 0.6f * c;
            col.m_X.t.y = 0.2f * col.m_X.s.x;
            SetSize(col, 0.45f * c, 0.4f * c);
            SetLimits(col, -5, 8, 20, 10);
            break;
        case kLeftShoulder:
        case kRightShoulder:
            SetMotion(col, 0, 0, 0, 0);
            SetSize(col, 0.2f * c, 0.1f * c);
            break;
        case kLeftUpperArm:
        case kRightUpperArm:
            SetMotion(col, 4, 2, 2, 2);
            SetSize(col, 0.25f * L, 0.25f * L);
            SetLimits(col, -100, 100, 20, 45);
            break;
        case kLeftLowerArm:
        case kRightLowerArm:
            SetMotion(col, 4, 2, 1, 2);
            SetSize(col, 0.25f * L, 0.25f * L);
            // The arms mirror their elbow range; the knees above do not.
            if (bone == kLeftLowerArm)
                SetLimits(col, -130, 0, 5, 20);
            else
                SetLimits(col, 0, 130, 5, 20);
            break;
        case kLeftHand:
        case kRightHand:
            SetMotion(col, 1, 2, 2, 2);
            SetSize(col, 0.2f * L, 0.5f * L);
            SetLimits(col, -30, 30, 40, 25);
            break;
        case kLeftToes:
        case kRightToes:
            SetMotion(col, 0, 0, 0, 0);
            SetSize(col, 0.2f * c, 0.4f * c);
            col.m_X.t.y = -0.5f * col.m_X.s.y;
            break;
        default:
            SetMotion(col, 0, 0, 0, 0);
            break;
    }
}

// The bone's collider and its node's frame, or null when either is missing.
const HumanCollider* ColliderOf(const Human& human, int32_t bone, const Axes*& axes)
{
    if (bone < 0 || bone >= kHumanBoneCount || !IsPresent(human, bone))
        return nullptr;
    int32_t index = human.m_ColliderIndex[bone];
    axes = humanpose::NodeAxes(human, NodeOf(human, bone));
    if (index < 0 || uint32_t(index) >= human.m_ColliderCount || axes == nullptr)
        return nullptr;
    return &human.m_ColliderArray[index];
}
}

void Human::SetupColliders(Human& human, const SkeletonPose& global)
{
    float a = Distance(global, human, kLeftUpperLeg, kRightUpperLeg);
    float c = Distance(global, human, kLeftUpperArm, kRightUpperArm);
    uint32_t assigned = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        human.m_ColliderIndex[bone] = -1;
        if (!IsPresent(human, bone) || assigned >= human.m_ColliderCount)
            continue;
        human.m_ColliderIndex[bone] = int32_t(assigned);
        HumanCollider& collider = human.m_ColliderArray[assigned++];
        Axes axes;
        GetBoneAxes(axes, human, bone);
        float L = axes.m_Length;
        collider.m_X.s.x = L;
        collider.m_X.t.x = 0.5f * L;
        ShapeCollider(collider, bone, L, a, c);
    }
}

void Human::BoneXToColliderX(xform& out, const Human& human, const xform& bone, int32_t humanBone)
{
    out = xform();
    const Axes* axes = nullptr;
    const HumanCollider* collider = ColliderOf(human, humanBone, axes);
    if (collider == nullptr)
        return;
    __m128 frame = humanpose::NormalizeRotation4(math::QuatMul4(bone.q.Load(), axes->m_PostQ.Load()));
    const xform& c = collider->m_X;
    out.t.Store(_mm_add_ps(bone.t.Load(), math::QuatRotate4(frame, _mm_mul_ps(bone.s.Load(), c.t.Load()))));
    out.q.Store(math::QuatMul4(frame, c.q.Load()));
    out.s.Store(_mm_mul_ps(c.s.Load(), bone.s.Load()));
}

void Human::ColliderXToBoneX(xform& out, const Human& human, const xform& collider, int32_t humanBone)
{
    out = xform();
    const Axes* axes = nullptr;
    const HumanCollider* record = ColliderOf(human, humanBone, axes);
    if (record == nullptr)
        return;
    const xform& c = record->m_X;
    __m128 frame = math::QuatMul4(collider.q.Load(), math::QuatConjugate4(c.q.Load()));
    out.t.Store(_mm_sub_ps(collider.t.Load(), math::QuatRotate4(frame, c.t.Load())));
    out.q.Store(humanpose::NormalizeRotation4(math::QuatMul4(frame, math::QuatConjugate4(axes->m_PostQ.Load()))));
    for (int lane = 0; lane < 3; ++lane)
        out.s[lane] = std::fabs(collider.s[lane]) < 1e-9f ? 0.0f : 1.0f;
}

float4 Human::GetGoalOrientationOffset(int32_t goal)
{
    static const float4 kOffsets[kHumanGoalCount] = {
        float4(0.5f, -0.5f, 0.5f, 0.5f),
        float4(0.5f, -0.5f, 0.5f, 0.5f),
        float4(0.70710677f, 0.0f, 0.70710677f, 0.0f),
        float4(0.0f, 0.70710677f, 0.0f, 0.70710677f),
    };
    return goal >= 0 && goal < int32_t(kHumanGoalCount) ? kOffsets[goal] : float4(0, 0, 0, 1);
}

float3 Human::GetHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    if (goal < 0 || goal >= int32_t(kHumanGoalCount))
        return float3();
    const humanpose::GoalLimb& limb = humanpose::kGoalLimbs[goal];
    const float3& middle = global.m_X[NodeOf(human, limb.middle)].t;
    if (goal >= 2)
        return middle;
    int32_t end = NodeOf(human, limb.end);
    __m128 frame = humanpose::AxesRotation4(human, end, global.m_X[end].q.Load());
    __m128 up = math::QuatRotate4(frame, float3(0, 1, 0).Load());
    return float3(humanpose::ZeroW4(_mm_sub_ps(middle.Load(), _mm_mul_ps(up, _mm_set1_ps(0.25f * human.m_Scale)))));
}

float Human::GetFootBottomHeight(const Human& human, bool left)
{
    Axes axes;
    GetBoneAxes(axes, human, left ? kLeftFoot : kRightFoot);
    return axes.m_Length;
}
