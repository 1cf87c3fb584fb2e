/*
 * Translates between a character's Transforms and a human pose made of a body position, a body
 * rotation and a list of muscle values. The constructor allocates the working poses once, and
 * GetHumanPose and SetHumanPose then reuse them, so two calls on one handler must not overlap.
 * Reading goes from the Transforms through the rig to the human skeleton and its muscles, and
 * writing takes the opposite way.
 */
#include "Modules/Animation/Animator/HumanPoseHandler.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarIKPass.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const uint32_t kBodyMuscles = kHumanMuscleCount;
// The muscle array holds the body muscles first, then 20 values for the left hand and 20 for the
// right. Callers have to provide room for kBodyMuscles + 40 floats.
const uint32_t kHandMuscles = 20;

xform WorldXform(Transform& transform)
{
    const Vector3f p = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    const Vector3f s = transform.GetLossyScale();
    return xform(float3(p.x, p.y, p.z), float4(q.x, q.y, q.z, q.w), float3(s.x, s.y, s.z));
}
}

HumanPoseHandler::HumanPoseHandler(const Avatar* avatar, Transform* root)
{
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // Without a root or one of these avatar parts the constructor leaves before it allocates
    // anything.
    if (constant == nullptr || root == nullptr || constant->m_Human.IsNull() || constant->m_Human->m_Skeleton.IsNull()
        || constant->m_AvatarSkeleton.IsNull() || constant->m_DefaultPose.IsNull() || constant->m_HumanSkeletonIndexArray.IsNull()
        || constant->m_HumanSkeletonReverseIndexArray.IsNull())
        return;
    const Skeleton& rig = *constant->m_AvatarSkeleton;
    const Skeleton& humanSkeleton = *constant->m_Human->m_Skeleton;
    m_Avatar = constant;
    m_Root = root;
    m_RigGlobal = CreateSkeletonPose(rig, m_Allocator);
    m_HumanLocal = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_HumanGlobal = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_HumanGlobal2 = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_HumanLocal2 = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_HumanWork = CreateSkeletonPose(humanSkeleton, m_Allocator);
    m_Workspace = CreateAvatarWorkspace(*constant, true, m_Allocator);
    m_Memory = CreateAvatarMemory(m_Allocator);
    m_Output = CreateAvatarOutput(*constant, m_Allocator);
    m_Bindings = BindAvatarSkeletonTransforms(*root, *constant, m_Allocator);
    // It is all or nothing: one failed allocation releases the rest, so the conversions can rely
    // on IsValid and need no test for each buffer.
    const bool complete = m_RigGlobal != nullptr && m_HumanLocal != nullptr && m_HumanGlobal != nullptr && m_HumanGlobal2 != nullptr
        && m_HumanLocal2 != nullptr && m_HumanWork != nullptr && m_Workspace != nullptr && m_Workspace->m_RigPose != nullptr
        && m_Workspace->m_HumanPose != nullptr && m_Memory != nullptr && m_Output != nullptr && m_Output->m_LocalPose != nullptr
        && m_Bindings != nullptr;
    if (!complete)
        Release();
}

HumanPoseHandler::~HumanPoseHandler() { Release(); }

// Pointers are set to null once their objects are freed. The destructor calls this again after a
// failed construction and must not find pointers to freed memory.
void HumanPoseHandler::Release()
{
    DestroyAvatarTransformBindings(m_Bindings, m_Allocator);
    m_Bindings = nullptr;
    DestroyAvatarOutput(m_Output, m_Allocator);
    DestroyAvatarMemory(m_Memory, m_Allocator);
    DestroyAvatarWorkspace(m_Workspace, m_Allocator);
    m_Output = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    for (SkeletonPose** pose : {&m_RigGlobal, &m_HumanLocal, &m_HumanGlobal, &m_HumanGlobal2, &m_HumanLocal2, &m_HumanWork})
    {
        DestroySkeletonPose(*pose, m_Allocator);
        *pose = nullptr;
    }
}

// The results are written only after the conversion has succeeded, so a false return leaves the
// caller's position, rotation and muscles untouched.
bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    if (!IsValid() || muscles == nullptr)
        return false;
    const Skeleton& rig = *m_Avatar->m_AvatarSkeleton;
    const Human& human = *m_Avatar->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    SkeletonPose& rigLocal = *m_Workspace->m_RigPose;
    // Rig nodes without a bound Transform keep the default pose. The read that follows replaces
    // the bound ones, so the order matters.
    SkeletonPoseCopy(*m_Avatar->m_DefaultPose, rigLocal);
    ReadSkeletonPoseFromTransforms(*m_Bindings, rigLocal);
    // The root stands where the root Transform is in the world, as the way back places it.
    rigLocal.m_X[0] = WorldXform(*m_Root);
    // Comes after the root was replaced, which puts all the global placements in world space.
    SkeletonPoseComputeGlobal(rig, rigLocal, *m_RigGlobal);

    // Human nodes without a rig node keep their reference placement.
    SkeletonPoseComputeGlobal(humanSkeleton, *human.m_SkeletonPose, *m_HumanGlobal);
    const int32_t* map = m_Avatar->m_HumanSkeletonIndexArray.Get();
    // The map gives the rig node for each human node. With the entries 0, 4 and -1, human node 1
    // takes its placement from rig node 4, while node 2 keeps its reference.
    for (uint32_t i = 0; i < m_Avatar->m_HumanSkeletonIndexCount && i < humanSkeleton.m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < rig.m_Count)
            m_HumanGlobal->m_X[i] = m_RigGlobal->m_X[map[i]];
    // The local pose is derived only now, because a node's local placement depends on its parent,
    // and either of them may have just been replaced.
    SkeletonPoseComputeLocal(humanSkeleton, *m_HumanGlobal, *m_HumanLocal);

    HumanPose& pose = *m_Workspace->m_HumanPose;
    pose.Clear();
    if (!Human::SkeletonPoseToHumanPose(human, *m_HumanLocal, pose, *m_HumanGlobal, *m_HumanGlobal2, *m_HumanLocal2, *m_HumanWork, nullptr))
        return false;
    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const float4& q = pose.m_RootX.q;
    // A rotation of almost no length cannot be normalized, so identity is returned instead. The
    // dot product is the squared length, which puts the limit at a length of 1e-15.
    if (math::Dot(q, q) > 1e-30f)
    {
        const float4 n = math::Normalize(q);
        bodyRotation = Quaternionf(n.x, n.y, n.z, n.w);
    }
    else
        bodyRotation = Quaternionf::Identity();
    for (uint32_t m = 0; m < kBodyMuscles; ++m)
        muscles[m] = pose.m_DoFArray[m];
    for (uint32_t m = 0; m < kHandMuscles; ++m)
    {
        muscles[kBodyMuscles + m] = pose.m_LeftHandPose.m_DoFArray[m];
        muscles[kBodyMuscles + kHandMuscles + m] = pose.m_RightHandPose.m_DoFArray[m];
    }
    return true;
}

// Transforms are written only at the end, so a false return leaves the character as it stood. The
// body rotation is used as given and is not normalized here.
bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    if (!IsValid() || muscles == nullptr)
        return false;
    const Human& human = *m_Avatar->m_Human;
    const xform reference = WorldXform(*m_Root);
    // The input is gathered in a separate pose because the workspace's own human pose is handed to
    // the same conversion as another argument.
    HumanPose pose;
    pose.Clear();
    pose.m_RootX.t = float3(bodyPosition.x, bodyPosition.y, bodyPosition.z);
    pose.m_RootX.q = float4(bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w);
    for (uint32_t m = 0; m < kBodyMuscles; ++m)
        pose.m_DoFArray[m] = muscles[m];
    for (uint32_t m = 0; m < kHandMuscles; ++m)
    {
        pose.m_LeftHandPose.m_DoFArray[m] = muscles[kBodyMuscles + m];
        pose.m_RightHandPose.m_DoFArray[m] = muscles[kBodyMuscles + kHandMuscles + m];
    }
    if (!Human::HumanPoseToSkeletonPose(human, pose, nullptr, reference, *m_Workspace->m_HumanPose, *m_Output->m_LocalPose, *m_Output->m_GlobalPose))
        return false;
    // Only nodes of the human skeleton are bound, so only they are written back.
    SkeletonPose& rigLocal = *m_Workspace->m_RigPose;
    // The root's placement has to be in the memory before the retargeting call that receives it.
    m_Memory->m_AvatarX = reference;
    AvatarInput input;
    AvatarRetargetOutput(*m_Avatar, input, *m_Workspace, *m_Memory, *m_Output);
    // The rig pose in the workspace receives the retargeted result, so it can be written to the
    // Transforms only after that call.
    WriteSkeletonPoseToTransforms(*m_Bindings, rigLocal, 1, 0);
    // Announced once, after all the writes, so that whoever reacts to the change finds the
    // finished pose.
    SendTransformHierarchyChange(*m_Root, true);
    return true;
}
