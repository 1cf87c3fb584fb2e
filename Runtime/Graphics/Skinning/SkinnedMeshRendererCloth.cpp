// Skinned renderers that carry a cloth: the frame's skinning and root pose recorded for the cloth,
// the cloth pass that skins their vertices on the CPU and hands them over, and the upload of the
// simulated vertices into the renderer's buffer.
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererCloth.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Modules/ClothInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Stands in while no cloth module is loaded: a renderer then has no cloth to talk to anyway.
class NullClothInterface final : public ClothInterface
{
public:
    void SetSkinnedVertices(Cloth&, const void*, const void*, const void*, int32_t, bool) override {}
    void AboutToSkin(Cloth&, SkinnedMeshRenderer&) override {}
    void PoseReady(Cloth&) override {}
    void FinishPendingWriteBack() override {}
    // Zeros are written so that a caller passing an unset box reads defined values.
    void GetWorldBounds(const Cloth&, Vector3f& center, Vector3f& extent) override
    {
        center = Vector3f(0, 0, 0);
        extent = Vector3f(0, 0, 0);
    }
};

// Looks the module up on each call, so loading or unloading it takes effect at the next call, and
// callers need no null test.
ClothInterface& Cloths()
{
    static NullClothInterface s_Null;
    ClothInterface* cloth = GetClothInterface();
    return cloth != nullptr ? *cloth : s_Null;
}

// The skinned vertices of a record into its cloth: normals and tangents where the record has them.
void HandToCloth(Cloth& cloth, const SkinningInfo& info, bool final)
{
    // Positions, normals and tangents share one interleaved block, so they differ in start address
    // and use the same stride. With a stride of 40 and a normal offset of 12, the normal of vertex
    // 2 lies at byte 2 * 40 + 12 = 92. A channel the record lacks is passed as null, since its
    // offset would point into other data.
    const uint8_t* vertices = static_cast<const uint8_t*>(info.output);
    Cloths().SetSkinnedVertices(cloth, vertices, info.hasNormals ? vertices + info.normalOffset : nullptr,
                                info.hasTangents ? vertices + info.tangentOffset : nullptr, info.outputStride, final);
}

void CollectVisibleClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    out.clear();
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    if (manager == nullptr)
        return;
    dynamic_array<SkinnedMeshRenderer*> visible(kMemTempAlloc);
    manager->CollectVisibleRenderers(visible);
    for (SkinnedMeshRenderer* renderer : visible)
        if (renderer->GetCloth() != nullptr)
            out.push_back(renderer);
}
}

void SkinnedMeshRenderer::SetCloth(Cloth* cloth)
{
    InvalidateHierarchyCache();
    // Taking the cloth away drops its records at once; swapping one cloth for another keeps them
    // until a later ReleaseClothRecords.
    if (cloth == nullptr)
        ReleaseClothRecords();
    m_Cloth = cloth;
}

void SkinnedMeshRenderer::FinishClothWriteBack()
{
    if (m_Cloth != nullptr)
        Cloths().FinishPendingWriteBack();
}

// Resets the pointers and the valid flag along with the memory, so a second call does not free the
// pose twice. The pose must be freed under the same label that PrepareClothSkinning allocates it
// with.
void SkinnedMeshRenderer::ReleaseClothRecords()
{
    SkinningInfo::Release(m_ClothSkinning);
    m_ClothSkinning = nullptr;
    m_ClothSkinningValid = 0;
    if (m_ClothPose != nullptr)
        TOVAN_FREE(kMemTempJobAlloc, m_ClothPose);
    m_ClothPose = nullptr;
}

// Fills both records from the current bones, then raises the valid flag and tells the cloth. If
// the matrices fail, both records are dropped so that no half-written pose stays behind; without a
// cloth or mesh it returns before touching them.
bool SkinnedMeshRenderer::PrepareClothSkinning()
{
    Mesh* mesh = m_CachedMesh;
    if (m_Cloth == nullptr || mesh == nullptr)
        return false;
    Cloths().AboutToSkin(*m_Cloth, *this);
    ReleaseClothRecords();
    const int32_t bindPoses = int32_t(mesh->GetSharedMeshData().m_BindPose.size());
    const int32_t activeShapes = GetActiveBlendShapeCount();
    // Bind poses, vertex weights and bones are needed together. A mesh with 30 bind poses and
    // weights asks for 30 matrices when the renderer has bones, but for 0 and the single-matrix
    // form when the bone list is empty.
    const bool skinned = bindPoses > 0 && !mesh->GetSkin().empty() && !m_Bones.empty();
    // Without bones one matrix carries the root's world scale to the cloth.
    m_ClothSkinning = SkinningInfo::Create(skinned ? bindPoses : 0, activeShapes, !skinned);
    m_ClothPose = static_cast<ClothPose*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ClothPose), 16));
    Transform& root = GetActualRootBone();
    // Scale is left out here and recorded separately below. With a root scaled by 2, a point 2
    // world units away stays 2 units away in this space, where the full inverse would give 1. The
    // skin matrices are built against the same matrix, so they agree with the recorded pose.
    m_ClothPose->worldToLocalNoScale = root.GetWorldToLocalMatrixNoScale();
    if (skinned && !CalculateSkinMatrices(m_ClothPose->worldToLocalNoScale, m_ClothSkinning->boneMatrices, bindPoses))
    {
        ReleaseClothRecords();
        return false;
    }
    root.GetPositionAndRotation(m_ClothPose->position, m_ClothPose->rotation);
    m_ClothPose->lossyScale = root.GetLossyScale();
    root.GetWorldScale3x3(m_ClothPose->worldScale);
    m_ClothSkinningValid = 1;
    Cloths().PoseReady(*m_Cloth);
    return true;
}

// Skins one renderer at once on the calling thread and marks the hand-over as final, where
// SkinClothRenderers can use jobs and passes false.
void SkinnedMeshRenderer::UpdateClothSkinning()
{
    if (m_Cloth == nullptr)
        return;
    SkinningInfo* info = PrepareSkin(kSkinKeepOutputBuffer | kSkinIntoCpuVertices);
    if (info == nullptr)
        return;
    Cloths().AboutToSkin(*m_Cloth, *this);
    info->Execute();
    HandToCloth(*m_Cloth, *info, true);
    SkinningInfo::Release(info);
}

void SkinnedMeshRenderer::UploadClothResults(SkinnedMeshRenderer* const* renderers, uint32_t count)
{
    GfxDevice* device = GetGfxDeviceRaw();
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        if (renderer.m_CpuVertices.empty() || renderer.m_CachedMesh == nullptr || device == nullptr)
            continue;
        renderer.CreateSkinnedVertexBuffer();
        CountedGfxBufferHolder* holder = renderer.m_CurrentBuffer;
        if (holder == nullptr || holder->buffer == nullptr)
            continue;
        // A node of this frame may still draw the current buffer: write a buffer of our own.
        if (holder->refCount.load(std::memory_order_acquire) != 1)
        {
            // Copied by value before the release, as letting go of the holder may free it and its
            // buffer if the other users finish in between.
            const GfxBufferDesc desc = holder->buffer->GetDesc();
            ReleaseGfxBufferHolder(holder);
            holder = TOVAN_NEW(CountedGfxBufferHolder, kMemGeometry)();
            holder->label = kMemGeometry;
            holder->refCount.store(1, std::memory_order_relaxed);
            holder->buffer = device->CreateGpuBuffer(desc, nullptr, 0);
            renderer.m_CurrentBuffer = holder;
            if (holder->buffer == nullptr)
                continue;
        }
        // The smaller size bounds the copy: 4800 bytes of vertices and a 4000-byte buffer give
        // 4000.
        const size_t bytes = std::min(renderer.m_CpuVertices.size(), size_t(holder->buffer->GetDesc().size));
        if (void* mapped = device->BeginBufferWrite(holder->buffer, 0, bytes))
        {
            std::memcpy(mapped, renderer.m_CpuVertices.data(), bytes);
            device->EndBufferWrite(holder->buffer, bytes);
        }
        if (renderer.m_Cloth == nullptr)
            continue;
        AABB world;
        // The cloth reports world bounds while the renderer takes local ones, so the box goes
        // through the root bone's world-to-local matrix, scale included. This happens even if the
        // buffer could not be mapped.
        Cloths().GetWorldBounds(*renderer.m_Cloth, world.m_Center, world.m_Extent);
        renderer.SetLocalAABB(TransformAABB(world, renderer.GetActualRootBone().GetWorldToLocalMatrix()));
    }
}

void CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    CollectVisibleClothRenderers(out);
    // The result is ignored, so a renderer whose preparation failed stays in the list.
    for (SkinnedMeshRenderer* renderer : out)
        renderer->PrepareClothSkinning();
}

uint32_t SkinClothRenderers(dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectVisibleClothRenderers(renderers);
    return SkinClothRenderers(renderers.data(), uint32_t(renderers.size()), skinned);
}

// Schedules in one loop and waits in a second, so that the jobs can run side by side. The result
// counts the renderers that gave a record: five passed in with two refused returns 3, and skinned,
// which is appended to and not cleared, grows by 3.
uint32_t SkinClothRenderers(SkinnedMeshRenderer* const* renderers, uint32_t count, dynamic_array<SkinnedMeshRenderer*>* skinned)
{
    struct ClothJob
    {
        SkinnedMeshRenderer* renderer;
        SkinningInfo* info;
        JobFence fence;
    };
    dynamic_array<ClothJob> jobs(kMemTempAlloc);
    // At most count entries are added, so the array does not move while jobs are being scheduled.
    jobs.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = renderers[i];
        SkinningInfo* info = renderer->PrepareSkin(kSkinKeepOutputBuffer | kSkinIntoCpuVertices);
        if (info == nullptr)
            continue;
        // The pass hands the vertices over before it lets the record go.
        info->releaseAfterJob = false;
        jobs.push_back(ClothJob{renderer, info, JobFence()});
        if (JobSystemExists())
            ScheduleJob(jobs.back().fence, &SkinningJob, info);
    }
    for (ClothJob& job : jobs)
    {
        // Without a job system nothing was scheduled and the fence is empty, so the skinning runs
        // here on the calling thread.
        if (!job.fence.IsEmpty())
            SyncJobFence(job.fence);
        else if (!JobSystemExists())
            SkinningJob(job.info);
        if (Cloth* cloth = job.renderer->GetCloth())
            HandToCloth(*cloth, *job.info, false);
        SkinningInfo::Release(job.info);
        job.renderer->ReleaseClothRecords();
        if (skinned != nullptr)
            skinned->push_back(job.renderer);
    }
    return uint32_t(jobs.size());
}
