// A skinned renderer without bone transforms takes its bones from the skeleton of the nearest
// animator above it: the binding to that animator, and the animator's skin-matrix job that fills
// the skinning record after the animator's evaluation.
#include <cstddef>
#include <cstring>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformPath.h"

namespace
{
// The animator sends this kind when it goes away or rebuilds its skeleton.
const int32_t kAnimatorUnbindEvent = 3;

// The job data and the module's function, freed with the shared-data reference when the job ends.
struct AnimatorSkinJob
{
    AnimatorSkinJobData data;
    AnimatorSkinJobFunction function;
};

void ReleaseAnimatorSkinJobData(AnimatorSkinJobData* data)
{
    if (data == nullptr)
        return;
    if (data->sharedMeshData != nullptr)
        ReleaseSharedMeshData(const_cast<SharedMeshData*>(static_cast<const SharedMeshData*>(data->sharedMeshData)));
    TOVAN_FREE(kMemTempJobAlloc, data);
}

void RunAnimatorSkinJob(void* userData)
{
    AnimatorSkinJob* job = static_cast<AnimatorSkinJob*>(userData);
    job->function(&job->data);
    ReleaseAnimatorSkinJobData(&job->data);
}

uint32_t TransformPathHash(const Transform& transform, const Transform& root)
{
    const core::string path = BuildTransformPath(transform, &root);
    return CRC32End(CRC32Update(CRC32Begin(), path.c_str(), path.size()));
}
}

bool SkinnedMeshRenderer::BindToAnimator()
{
    UnbindAnimator();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return false;
    AnimationInterface* animation = GetAnimationInterface();
    const RTTI* animatorType = animation != nullptr ? animation->GetAnimatorType() : nullptr;
    GameObject* go = GetGameObjectPtr();
    if (animatorType == nullptr || go == nullptr)
        return false;
    Component* animator = GetComponentInParent(*go, animatorType);
    if (animator == nullptr)
        return false;
    // Only with an animator to bind to: a renderer without bones or animator is drawn in its bind
    // pose every frame, and a mesh made by code has no bone names at all.
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (hashes.size() != mesh->GetSharedMeshData().m_BindPose.size())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return false;
    }

    uint16_t rootIndex = 0;
    if (animator->GetGameObjectPtr() != go)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            Transform* own = go->QueryTransform();
            Transform* top = animator->GetGameObject().QueryTransform();
            rootHash = own != nullptr && top != nullptr ? TransformPathHash(*own, *top) : 0;
        }
        if (rootHash == 0 || !animation->FindBonesInAvatarSkeleton(*animator, &rootHash, 1, &rootIndex))
            return false;
    }
    m_SkeletonIndices.resize_uninitialized(hashes.size());
    if (!animation->FindBonesInAvatarSkeleton(*animator, hashes.data(), int32_t(hashes.size()), m_SkeletonIndices.data()))
    {
        m_SkeletonIndices.clear_dealloc();
        return false;
    }
    m_RootSkeletonIndex = rootIndex;
    animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    m_BoundAnimator = animator;
    return true;
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    // A job still writing matrices reads the skeleton indices freed below.
    if (!m_BoneMatrixFence.IsEmpty())
        SyncJobFence(m_BoneMatrixFence);
    m_SkeletonIndices.clear_dealloc();
    m_RootSkeletonIndex = 0;
    m_BoundAnimator = nullptr;
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t kind)
{
    if (kind == kAnimatorUnbindEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

AnimatorSkinJobData* SkinnedMeshRenderer::CreateAnimatorSkinJobData(Matrix4x4f* destination, int32_t boneCount, bool takeMeshReference,
                                                                    uint8_t mode) const
{
    if (m_BoundAnimator == nullptr || m_CachedMesh == nullptr || boneCount > int32_t(m_SkeletonIndices.size()))
        return nullptr;
    // The job's own record is the whole allocation; the data comes first so that freeing it frees both.
    static_assert(offsetof(AnimatorSkinJob, data) == 0, "the job data starts the job record");
    AnimatorSkinJob* job = static_cast<AnimatorSkinJob*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorSkinJob), 16));
    std::memset(static_cast<void*>(job), 0, sizeof(AnimatorSkinJob));
    AnimatorSkinJobData& data = job->data;
    data.animator = m_BoundAnimator;
    data.skeletonIndices = m_SkeletonIndices.data();
    data.rootSkeletonIndex = m_RootSkeletonIndex;
    data.boneCount = boneCount;
    data.sharedMeshData = takeMeshReference ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    data.mode = mode;
    data.destination = destination;
    return &data;
}

bool SkinnedMeshRenderer::ScheduleAnimatorSkinMatrices(SkinningInfo& info, int32_t boneCount)
{
    AnimationInterface* animation = GetAnimationInterface();
    AnimatorSkinJobFunction function = animation != nullptr ? animation->GetSkinJobFunction() : nullptr;
    if (function == nullptr || m_BoundAnimator == nullptr)
        return false;
    AnimatorSkinJobData* data = CreateAnimatorSkinJobData(info.boneMatrices, boneCount, true, AnimatorSkinJobData::kSkinMatrices);
    if (data == nullptr)
        return false;
    reinterpret_cast<AnimatorSkinJob*>(data)->function = function;
    // The previous frame's job read the same skeleton indices.
    if (!m_BoneMatrixFence.IsEmpty())
        SyncJobFence(m_BoneMatrixFence);
    JobFence* evaluation = animation->GetAnimatorJobFence(*m_BoundAnimator);
    if (!JobSystemExists())
    {
        if (evaluation != nullptr && !evaluation->IsEmpty())
            SyncJobFence(*evaluation);
        RunAnimatorSkinJob(data);
        return true;
    }
    const JobFence after = evaluation != nullptr ? *evaluation : JobFence();
    ScheduleJobAfterFence(m_BoneMatrixFence, &RunAnimatorSkinJob, data, after);
    // The animator's next work waits for this job as well.
    if (evaluation != nullptr)
        *evaluation = m_BoneMatrixFence;
    info.prerequisite = m_BoneMatrixFence;
    return true;
}

bool SkinnedMeshRenderer::CalculateAnimatorBoneWorldMatrices(Matrix4x4f* out, int32_t count) const
{
    AnimationInterface* animation = GetAnimationInterface();
    AnimatorSkinJobFunction function = animation != nullptr ? animation->GetSkinJobFunction() : nullptr;
    if (function == nullptr)
        return false;
    AnimatorSkinJobData* data = CreateAnimatorSkinJobData(out, count, false, AnimatorSkinJobData::kBoneWorldMatrices);
    if (data == nullptr)
        return false;
    function(data);
    ReleaseAnimatorSkinJobData(data);
    return true;
}
