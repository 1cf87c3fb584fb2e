/*
 * Computes skinning matrices for renderers whose bones are skeleton nodes instead of Transforms.
 * GetAnimatedPose supplies the global node matrices, either borrowed from the Animator's output
 * buffer or built from the default pose in temporary memory. AnimatedPoseSkinningJob then writes
 * one matrix per bone: the global matrix as it is, or one relative to the root node, with the bind
 * pose applied when the mesh has enough of them. A pose has to be released after its last use, and
 * borrowed matrices must stay unchanged until then.
 */
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// One allocator serves both MakeDefaultGlobalPose and AnimatedPose::Release, so the matrices are
// freed by the allocator that made them. It is built on first use.
LabelAllocator& TemporaryPoseAllocator()
{
    static LabelAllocator allocator(kMemTempJobAlloc);
    return allocator;
}

// The default pose with the Animator's world placement in the root node, made global.
// The root's global rotation comes from the same local pose.
AffineMatrix* MakeDefaultGlobalPose(const Animator& animator, const Skeleton& skeleton, const SkeletonPose& defaultPose, int32_t root,
                                    float4& rootRotation)
{
    AnimationAllocator& allocator = TemporaryPoseAllocator();
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    AffineMatrix* matrices = AnimationNewArray<AffineMatrix>(allocator, skeleton.m_Count);
    // All three allocations have to succeed. If only a pose is missing, the matrices are freed
    // again and the caller gets null. The two poses are scratch and are destroyed either way.
    if (local != nullptr && global != nullptr && matrices != nullptr)
    {
        // Works on a copy because the root entry is overwritten next, while the default pose
        // belongs to the avatar constant.
        SkeletonPoseCopy(defaultPose, *local);
        if (Transform* transform = const_cast<Animator&>(animator).GetGameObject().QueryTransform())
        {
            Vector3f position = transform->GetPosition();
            Quaternionf rotation = transform->GetRotation();
            Vector3f scale = transform->GetLossyScale();
            // Node 0 is the top of the hierarchy. With the world placement in its local entry, the
            // global pass carries that placement down to the nodes below it.
            local->m_X[0] = xform(float3(position.x, position.y, position.z), float4(rotation.x, rotation.y, rotation.z, rotation.w),
                                  float3(scale.x, scale.y, scale.z));
        }
        SkeletonPoseComputeGlobal(skeleton, *local, *global);
        rootRotation = math::Normalize(SkeletonGetGlobalRotation(skeleton, *local, root));
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            matrices[i] = XformToMatrix(global->m_X[i]);
    }
    else if (matrices != nullptr)
    {
        allocator.Deallocate(matrices);
        matrices = nullptr;
    }
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    return matrices;
}

void SetIdentity(Matrix4x4f* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i].SetIdentity();
}

void StoreAffine(Matrix4x4f& out, const float4 (&columns)[4])
{
    for (int c = 0; c < 4; ++c)
    {
        out.Get(0, c) = columns[c].x;
        out.Get(1, c) = columns[c].y;
        out.Get(2, c) = columns[c].z;
        // The bottom row is always 0, 0, 0, 1, whatever w the columns hold, so callers may leave w
        // at 0.
        out.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
}

float4 Rotate(const float4 (&r)[3], const float4& v)
{
    // Sums the columns weighted by v. For a quarter turn about z the columns are (0, 1, 0), (-1,
    // 0, 0) and (0, 0, 1), and (1, 0, 0) becomes (0, 1, 0).
    return float4(r[0].x * v.x + r[1].x * v.y + r[2].x * v.z, r[0].y * v.x + r[1].y * v.y + r[2].y * v.z,
                  r[0].z * v.x + r[1].z * v.y + r[2].z * v.z, 0.0f);
}

// Columns of the rotation matrix of a unit quaternion.
void RotationColumns(const float4& q, float4 (&r)[3])
{
    AffineMatrix m = XformToMatrix(xform(float3(), q, float3(1.0f, 1.0f, 1.0f)));
    for (int c = 0; c < 3; ++c)
        r[c] = m.m_Columns[c];
}
}

void AnimatedPose::Release()
{
    // Only temporary is owned. After a borrowed pose global points into the Animator's buffer,
    // which must not be freed here.
    if (temporary != nullptr)
        TemporaryPoseAllocator().Deallocate(temporary);
    temporary = nullptr;
    global = nullptr;
    count = 0;
}

bool GetAnimatedPose(const Animator& animator, int32_t rootIndex, AnimatedPose& pose)
{
    // Overwrites the pose without freeing it, so a pose used before has to be released first. It
    // also leaves nothing to release when the function returns false.
    pose = AnimatedPose();
    const AvatarBindingData& binding = animator.GetAvatarBinding();
    const AvatarWorkspace* buffers = binding.poseBuffers;
    const AvatarConstant* constant = binding.avatarConstant;
    if (buffers == nullptr || buffers->m_RigMatrixPose == nullptr || constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return false;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const uint32_t count = uint32_t(buffers->m_RigMatrixPose->m_Count);
    // A root recorded from an earlier skeleton may lie past this one.
    if (rootIndex < 0 || uint32_t(rootIndex) >= count || count != skeleton.m_Count)
        return false;
    if (binding.rootState != nullptr && binding.rootState->m_SkeletonPoseOutputReady && buffers->m_RigPose != nullptr)
    {
        // Borrowed, not copied: the pointer is good only while the Animator keeps this buffer.
        pose.global = buffers->m_RigMatrixPose->m_X.Get();
        pose.count = count;
        pose.rootRotation = math::Normalize(SkeletonGetGlobalRotation(skeleton, *buffers->m_RigPose, rootIndex));
        return true;
    }
    if (constant->m_DefaultPose.IsNull() || constant->m_DefaultPose->m_Count != count)
        return false;
    pose.temporary = MakeDefaultGlobalPose(animator, skeleton, *constant->m_DefaultPose, rootIndex, pose.rootRotation);
    if (pose.temporary == nullptr)
        return false;
    pose.global = pose.temporary;
    pose.count = count;
    return true;
}

void AnimatedPoseSkinningJob(void* jobData)
{
    const AnimatorSkinJobData& data = *static_cast<const AnimatorSkinJobData*>(jobData);
    Matrix4x4f* out = static_cast<Matrix4x4f*>(data.destination);
    if (data.boneCount <= 0 || out == nullptr)
        return;
    AnimatedPose pose;
    const Animator* animator = data.animator != nullptr && data.animator->Is<Animator>() ? static_cast<const Animator*>(data.animator) : nullptr;
    if (animator == nullptr || !GetAnimatedPose(*animator, int32_t(data.rootSkeletonIndex), pose))
    {
        // The destination is still filled on failure, with identity matrices, so the renderer does
        // not read unwritten memory.
        ErrorString("no animated pose. thread failure.");
        SetIdentity(out, data.boneCount);
        return;
    }
    const bool global = data.mode == AnimatorSkinJobData::kBoneWorldMatrices;
    const SharedMeshData* mesh = static_cast<const SharedMeshData*>(data.sharedMeshData);
    // Bind poses are indexed by bone, so a mesh with fewer than boneCount is treated as having
    // none and the bones stay root-relative.
    const bool bindPoses = !global && mesh != nullptr && mesh->m_BindPose.size() >= size_t(data.boneCount);

    float4 r[3];
    // The conjugate is the inverse only for a unit quaternion, which is why GetAnimatedPose
    // normalises the root rotation.
    RotationColumns(math::Conjugate(pose.rootRotation), r);
    const float4 rootT = Rotate(r, pose.global[data.rootSkeletonIndex].m_Columns[3]);
    // Moving the root to the origin and then turning equals turning first and adding t. With no
    // rotation, a root at (10, 0, 0) gives t = (-10, 0, 0), and a bone at (10, 2, 0) ends at (0,
    // 2, 0).
    const float4 t(-rootT.x, -rootT.y, -rootT.z, 0.0f);
    for (int32_t i = 0; i < data.boneCount; ++i)
    {
        const uint32_t node = data.skeletonIndices[i];
        // Indices mapped against an earlier avatar may lie past this skeleton.
        if (node >= pose.count)
        {
            out[i].SetIdentity();
            continue;
        }
        const AffineMatrix& g = pose.global[node];
        if (global)
        {
            StoreAffine(out[i], g.m_Columns);
            continue;
        }
        float4 a[4] = {Rotate(r, g.m_Columns[0]), Rotate(r, g.m_Columns[1]), Rotate(r, g.m_Columns[2]), Rotate(r, g.m_Columns[3])};
        // Only the fourth column is a position, so only it gets the offset; the other three are
        // directions and scale.
        a[3] = float4(a[3].x + t.x, a[3].y + t.y, a[3].z + t.z, 0.0f);
        Matrix4x4f relative;
        StoreAffine(relative, a);
        if (bindPoses)
            MultiplyMatrices3x4(relative, mesh->m_BindPose[i], out[i]);
        else
            out[i] = relative;
    }
    // Frees the matrices if they were built from the default pose. The early returns above need no
    // release, since they are left without a pose.
    pose.Release();
}
