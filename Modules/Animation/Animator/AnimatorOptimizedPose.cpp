// The write step of an Animator whose bone Transforms were optimised away: the evaluated values
// become the avatar skeleton's local pose (a human avatar's retargeting already wrote it), placed
// at the Animator's world transform; its global matrices are what skinned meshes read, and the
// exposed Transforms (children of the avatar root) get their pose relative to that root. Runs in
// the Animator's write job and touches only its own records and exposed Transforms.
#include "Modules/Animation/Animator/Animator.h"
#include <cstddef>
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Objects/Transform.h"

// WriteOptimizedSkeletonPose reads the binding's slot records in place as index triples through a
// cast. A member added, moved or resized in either struct has to stop the build here, or the pose
// would be filled from the wrong values.
static_assert(sizeof(SkeletonValueSlots) == sizeof(ValueIndexTriple) && offsetof(SkeletonValueSlots, position) == offsetof(ValueIndexTriple, m_PositionIndex) &&
                  offsetof(SkeletonValueSlots, rotation) == offsetof(ValueIndexTriple, m_RotationIndex) &&
                  offsetof(SkeletonValueSlots, scale) == offsetof(ValueIndexTriple, m_ScaleIndex),
    "a node's value slots read as an index triple");

namespace
{
// Works on a copy of the local pose, because the caller still needs the original with its world
// transform for the matrices.
void WriteExposedTransforms(const AvatarTransformBindings& exposed, const Skeleton& skeleton, const SkeletonPose& local, uint64_t changeMask)
{
    if (exposed.exposedCount == 0 || exposed.exposed == nullptr)
        return;
    LabelAllocator temp(kMemTempJobAlloc);
    SkeletonPose* relative = CreateSkeletonPose(skeleton, temp);
    SkeletonPose* global = CreateSkeletonPose(skeleton, temp);
    if (relative != nullptr && global != nullptr)
    {
        // Node 0 is the avatar root, the exposed Transforms' parent.
        SkeletonPoseCopy(local, *relative);
        // With the root reset, a node's global transform is its transform relative to the root: a
        // bone one unit above the root comes out at height 1 wherever the character stands. Left
        // in place, the root's world transform would be applied twice, since the parent Transform
        // already carries it.
        relative->m_X[0] = xform();
        SkeletonPoseComputeGlobal(skeleton, *relative, *global);
        for (uint32_t i = 0; i < exposed.exposedCount; ++i)
        {
            const ExposedTransform& entry = exposed.exposed[i];
            // Index 0 is the root itself and a negative index names no node; the upper bound
            // guards the read from the global pose below.
            if (entry.transform == nullptr || entry.skeletonNodeIndex <= 0 || uint32_t(entry.skeletonNodeIndex) >= skeleton.m_Count)
                continue;
            const xform& x = global->m_X[entry.skeletonNodeIndex];
            entry.transform->SetLocalPositionWithoutNotification(Vector3f(x.t.x, x.t.y, x.t.z), changeMask);
            entry.transform->SetLocalRotationWithoutNotification(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeMask);
            entry.transform->SetLocalScaleWithoutNotification(Vector3f(x.s.x, x.s.y, x.s.z), changeMask);
        }
    }
    // Also reached when one of the two creations failed, so the pose that was created still goes
    // back to the allocator.
    DestroySkeletonPose(global, temp);
    DestroySkeletonPose(relative, temp);
}
}

// The order is fixed: the local pose is completed first, the exposed Transforms and the matrices
// are then both derived from it, and the ready flag comes last.
void Animator::WriteOptimizedSkeletonPose(uint64_t interestMask)
{
    AvatarBindingData& avatar = m_AvatarBinding;
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    AvatarWorkspace* buffers = avatar.poseBuffers;
    const AvatarConstant* constant = avatar.avatarConstant;
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull() || constant->m_DefaultPose.IsNull() || buffers == nullptr ||
        buffers->m_RigPose == nullptr || buffers->m_RigMatrixPose == nullptr || avatar.rootState == nullptr || bindings == nullptr ||
        buffers->m_ValueArray == nullptr)
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    SkeletonPose& local = *buffers->m_RigPose;
    // The steps below walk these poses node by node with the skeleton's count, so a buffer made
    // for another skeleton is refused before anything is written.
    if (local.m_Count != skeleton.m_Count || uint32_t(buffers->m_RigMatrixPose->m_Count) != skeleton.m_Count || constant->m_DefaultPose->m_Count != skeleton.m_Count)
        return;
    if (m_EvaluationConstant.isHuman == 0)
    {
        const BindingValueSet* values = bindings->valueSet;
        // The slots are indexed by node and must match the skeleton one for one. Without such a
        // table the skeleton falls back to its default pose.
        if (values != nullptr && values->skeletonSlots != nullptr && values->skeletonSlotCount == skeleton.m_Count)
            ValuesToSkeletonPose(skeleton, *constant->m_DefaultPose, *buffers->m_ValueArray,
                reinterpret_cast<const ValueIndexTriple*>(values->skeletonSlots), local, nullptr, 0);
        else
            SkeletonPoseCopy(*constant->m_DefaultPose, local);
        // Must follow the fill above, which writes node 0 as well and would overwrite the world
        // placement.
        local.m_X[0] = avatar.rootState->m_AvatarX;
    }
    else if (avatar.passState != nullptr)
        avatar.passState->m_WritePose = false;
    if (avatar.transformBindings != nullptr)
        WriteExposedTransforms(*avatar.transformBindings, skeleton, local, interestMask);
    SkeletonPoseToMatrices(local, *buffers->m_RigMatrixPose);
    // Input and output are the same buffer: it holds local matrices before the call and global
    // ones after it.
    SkeletonMatrixPoseComputeGlobal(skeleton, *buffers->m_RigMatrixPose, *buffers->m_RigMatrixPose);
    avatar.rootState->m_SkeletonPoseOutputReady = true;
}
