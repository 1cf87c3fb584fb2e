/*
 * Answers questions about an avatar's humanoid data and changes a few of its values in place. Most
 * queries pass through HumanOf, which rejects an avatar without a usable human, and the per-bone
 * ones then go through AxesOf, which follows a bone id to its skeleton node and from there to that
 * node's axes. When either step gives null, the query returns its neutral value. The two ZY
 * rotation queries work on a private copy of the axes in a one-node skeleton, while
 * SetMuscleMinMax and SetParameter write into the avatar's own data.
 */
#include "Modules/Animation/Animator/AvatarHumanQueries.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonAxes.h"

namespace AvatarHumanQueries
{
namespace
{
const float kDegreesToRadians = 0.017453292f;

// A non-null result also promises a skeleton with at least one node, so callers read m_Skeleton
// without testing it again.
const Human* HumanOf(const AvatarConstant* avatar)
{
    if (avatar == nullptr || avatar->m_Human.IsNull())
        return nullptr;
    const Human* human = avatar->m_Human.Get();
    if (human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
        return nullptr;
    return human;
}

// Null covers a bone that maps to no node as well as a node whose m_AxesId is negative or past the
// axes array.
const Axes* AxesOf(const AvatarConstant* avatar, int32_t humanBone)
{
    int32_t node = GetHumanBoneSkeletonIndex(avatar, humanBone);
    if (node < 0)
        return nullptr;
    // A node of 0 or more means GetHumanBoneSkeletonIndex has already checked the avatar, the
    // human and the node's range, so these dereferences need no tests.
    const Skeleton& skeleton = *avatar->m_Human->m_Skeleton;
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount)
        return nullptr;
    return &skeleton.m_AxesArray[axesId];
}

float4 NormalizeOrIdentity(const float4& q)
{
    // The test is on the squared length, so quaternions shorter than about 1e-15 become the
    // identity instead of being divided by almost nothing.
    if (math::Dot(q, q) <= 1e-30f)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    return math::Normalize(q);
}

// One node carrying a copy of a bone's axes, so the muscle-space conversions of the skeleton
// code run on a frame without touching the avatar.
struct SingleNodeFrame
{
    SkeletonNode node;
    Axes axes;
    xform x;
    Skeleton skeleton;
    SkeletonPose pose;

    // The skeleton and pose are set to the addresses of this object's own members, which is why
    // copying is deleted: a copy's links would depend on where the source lives.
    explicit SingleNodeFrame(const Axes& source)
        : axes(source)
    {
        // Parent -1 makes the node a root, and axes id 0 selects the single entry of the axes
        // array set below.
        node.m_ParentId = -1;
        node.m_AxesId = 0;
        skeleton.m_Count = 1;
        skeleton.m_Node.Set(&node);
        skeleton.m_AxesCount = 1;
        skeleton.m_AxesArray.Set(&axes);
        pose.m_Count = 1;
        pose.m_X.Set(&x);
    }
    SingleNodeFrame(const SingleNodeFrame&) = delete;
    SingleNodeFrame& operator=(const SingleNodeFrame&) = delete;
};

// Muscle value to angle through the frame's limits, per component.
float Unproject(float value, float minimum, float maximum)
{
    // Each side scales by its own limit: with limits -0.6 and 0.8, a value of -0.5 gives -0.3 and
    // 0.5 gives 0.4. A limit of 0 gives 0, and a limit on the wrong side of zero passes the value
    // through unscaled.
    if (value < 0.0f)
        return minimum < 0.0f ? -value * minimum : minimum > 0.0f ? value : 0.0f;
    return maximum > 0.0f ? value * maximum : maximum < 0.0f ? value : 0.0f;
}

float FeetBottomHeight(const AvatarConstant* avatar, int32_t foot)
{
    if (HumanOf(avatar) == nullptr)
        return 0.0f;
    const Axes* axes = AxesOf(avatar, foot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}
}

bool isValid(const AvatarConstant* avatar) { return avatar != nullptr; }

bool isHuman(const AvatarConstant* avatar) { return HumanOf(avatar) != nullptr; }

// Needs no human: the index lies in the avatar constant itself, and -1 stands for none.
bool hasRootMotion(const AvatarConstant* avatar) { return avatar != nullptr && avatar->m_RootMotionBoneIndex != -1; }

float humanScale(const AvatarConstant* avatar)
{
    const Human* human = HumanOf(avatar);
    return human != nullptr ? human->m_Scale : 1.0f;
}

float leftFeetBottomHeight(const AvatarConstant* avatar) { return FeetBottomHeight(avatar, kLeftFoot); }
float rightFeetBottomHeight(const AvatarConstant* avatar) { return FeetBottomHeight(avatar, kRightFoot); }

int32_t GetHumanBoneSkeletonIndex(const AvatarConstant* avatar, int32_t humanBone)
{
    const Human* human = HumanOf(avatar);
    if (human == nullptr || humanBone < 0 || humanBone >= HumanTrait::kBoneCount)
        return -1;
    // Finger ids are rebased to their hand's own table: bone 27 reads entry 2 of the left hand and
    // bone 42 entry 2 of the right. A missing hand leaves -1, which the range test at the end
    // passes on.
    int32_t node = -1;
    if (humanBone < kHumanBoneCount)
        node = human->m_HumanBoneIndex[humanBone];
    else if (humanBone < kFirstRightFingerBone)
        node = human->m_LeftHand.IsNull() ? -1 : human->m_LeftHand->m_HandBoneIndex[humanBone - kFirstLeftFingerBone];
    else
        node = human->m_RightHand.IsNull() ? -1 : human->m_RightHand->m_HandBoneIndex[humanBone - kFirstRightFingerBone];
    // A stored index past the skeleton maps to nothing rather than to another node's memory.
    return node >= 0 && uint32_t(node) < human->m_Skeleton->m_Count ? node : -1;
}

float GetAxisLength(const AvatarConstant* avatar, int32_t humanBone)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 GetPreRotation(const AvatarConstant* avatar, int32_t humanBone)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    return axes != nullptr ? NormalizeOrIdentity(axes->m_PreQ) : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float4 GetPostRotation(const AvatarConstant* avatar, int32_t humanBone)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    return axes != nullptr ? NormalizeOrIdentity(axes->m_PostQ) : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

float3 GetLimitSign(const AvatarConstant* avatar, int32_t humanBone)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    return axes != nullptr ? float3(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : float3(1.0f, 1.0f, 1.0f);
}

float4 GetZYRoll(const AvatarConstant* avatar, int32_t humanBone, const float3& muscles)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    if (axes == nullptr)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    // The swing-then-twist composition of the frame alone: no pre- or post-rotation.
    SingleNodeFrame frame(*axes);
    // Only the frame's copy is changed. Its limits and signs stay the bone's own, while the fixed
    // type makes the result independent of the type stored for the bone.
    frame.axes.m_PreQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    frame.axes.m_PostQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    frame.axes.m_Type = 1;
    // The pose refers to frame.x, so the rotation written for node 0 is read back from there.
    SkeletonSetDoF(frame.skeleton, frame.pose, float4(muscles.x, muscles.y, muscles.z, 0.0f), 0);
    return frame.x.q;
}

float4 GetZYPostQ(const AvatarConstant* avatar, int32_t humanBone, const float4& parentRotation, const float4& rotation)
{
    const Axes* axes = AxesOf(avatar, humanBone);
    if (axes == nullptr)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    SingleNodeFrame frame(*axes);
    // The conjugate of a unit parent rotation is its inverse, so this product is the bone's
    // rotation relative to its parent, which is what the one-node pose has to hold before the
    // muscles are read.
    frame.x.q = NormalizeOrIdentity(math::QuatMul(math::Conjugate(parentRotation), rotation));
    float4 muscles = SkeletonGetDoF(frame.skeleton, frame.pose, 0);
    // Component 0 is the twist and 1 and 2 are the swing, so clearing x removes the twist; the
    // loop below starts at 1 for the same reason.
    muscles.x = 0.0f;
    muscles.w = 0.0f;
    // Euler frames take angles, not muscle values: bring the swing back through the limits.
    if (axes->m_Type == Axes::kEulerType)
        for (int c = 1; c < 3; ++c)
            muscles[c] = Unproject(muscles[c], axes->m_Limit.m_Min[c], axes->m_Limit.m_Max[c]);
    SkeletonSetDoF(frame.skeleton, frame.pose, muscles, 0);
    // The swing-only local rotation goes back to global space through the parent, then takes the
    // bone's post-rotation. Normalising comes last because neither parentRotation nor m_PostQ was
    // normalised here.
    return NormalizeOrIdentity(math::QuatMul(math::QuatMul(parentRotation, frame.x.q), axes->m_PostQ));
}

void SetMuscleMinMax(AvatarConstant* avatar, int32_t muscle, float minDegrees, float maxDegrees)
{
    int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    // The cast is legitimate because the avatar arrives here as non-const; AxesOf returns const
    // only to serve the queries. It also rejects a bone id outside the valid range.
    Axes* axes = const_cast<Axes*>(AxesOf(avatar, bone));
    if (axes == nullptr)
        return;
    // Finds which of the bone's three freedoms this muscle drives and leaves the other two alone.
    // Limits are kept in radians, so -40 degrees is stored as about -0.698. Nodes that share the
    // same axes entry get the new limits too.
    for (int32_t dof = 0; dof < 3; ++dof)
        if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
        {
            axes->m_Limit.m_Min[dof] = minDegrees * kDegreesToRadians;
            axes->m_Limit.m_Max[dof] = maxDegrees * kDegreesToRadians;
        }
}

void SetParameter(AvatarConstant* avatar, int32_t index, float value)
{
    // HumanOf is not used because these values lie in the Human itself and can be set even when
    // its skeleton is empty.
    if (avatar == nullptr || avatar->m_Human.IsNull())
        return;
    Human& human = *avatar->m_Human;
    // The position in this array is the public parameter index, so reordering it changes what
    // callers set. The bound below follows the array's length: 6 is the last valid index and 7
    // changes nothing.
    float* const parameters[] = {&human.m_ArmTwist, &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                                 &human.m_ArmStretch, &human.m_LegStretch, &human.m_FeetSpacing};
    if (index >= 0 && index < int32_t(sizeof(parameters) / sizeof(parameters[0])))
        *parameters[index] = value;
}

bool HasCollider(const AvatarConstant* avatar, int32_t humanBone)
{
    const Human* human = HumanOf(avatar);
    // The range test must come before the lookup, since finger ids from 25 up have no entry in the
    // collider table.
    return human != nullptr && humanBone >= 0 && humanBone < kHumanBoneCount && human->m_ColliderIndex[humanBone] != -1;
}
}
