/*
 * Hooks skinning into the player loop and runs one batch of it. The loop step goes ahead only when
 * the manager, the rendering stage and a valid device are all there. The batch function asks each
 * renderer for a skinning record and splits the results: GPU records are submitted through their
 * renderer, while CPU records get a mapped output buffer and run as jobs. Mapping, ending the
 * writes and dropping the batch's references stay on the calling thread, with a fence between the
 * jobs and the clean-up.
 */
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Skinning/BlendShapeWeightBinding.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// One renderer skinned on the CPU. The buffer and size are kept because EndBufferWrite needs both
// after the jobs.
struct MappedRecord
{
    SkinningInfo* info;
    GfxBuffer* buffer;
    size_t bytes;
};

struct GpuRecord
{
    SkinnedMeshRenderer* renderer;
    SkinningInfo* info;
};

// Adapts the indexed job call to SkinningJob, which takes a single record.
void RunSkinningJob(void* data, uint32_t index)
{
    SkinningJob(static_cast<MappedRecord*>(data)[index].info);
}
}

void InitializeSkinning()
{
    // The manager comes first and the loop slot last, so the step cannot be called before the rest
    // is set up.
    SkinnedMeshRendererManager::Initialize();
    RegisterBlendShapeWeightBinding();
    InstallGpuSkinningHooks();
    (void)INSTALL_PLAYER_LOOP_SLOT(kSkinningPlayerLoopSlot, &UpdateSkinnedMeshes, "Skinning");
}

void CleanupSkinning()
{
    // The slot is cleared before anything is torn down, and the manager that the step uses goes
    // last.
    ClearPlayerLoopSlot(kSkinningPlayerLoopSlot);
    UnregisterBlendShapeWeightBinding();
    RemoveGpuSkinningHooks();
    SkinnedMeshRendererManager::Shutdown();
}

void UpdateSkinnedMeshes()
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    GfxDevice* device = GetGfxDeviceRaw();
    if (manager == nullptr || !IsRenderingStageEnabled() || device == nullptr || !device->IsValidState())
        return;
    manager->SkinVisibleRenderers();
}

uint32_t SkinSkinnedMeshRenderers(SkinnedMeshRenderer* const* renderers, uint32_t count)
{
    GfxDevice* current = GetGfxDeviceRaw();
    if (current == nullptr)
        return 0;
    GfxDevice& device = *current;
    dynamic_array<MappedRecord> records(kMemTempAlloc);
    dynamic_array<GpuRecord> gpuRecords(kMemTempAlloc);
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinningInfo* info = renderers[i]->PrepareSkin(kSkinAllowGpu);
        if (info == nullptr)
            continue;
        CountedGfxBufferHolder* holder = renderers[i]->GetCurrentSkinnedBuffer();
        if (info->gpuSkinning)
        {
            if (holder != nullptr && holder->buffer != nullptr)
                gpuRecords.push_back(GpuRecord{renderers[i], info});
            else
                SkinningInfo::Release(info);
            continue;
        }
        const size_t bytes = size_t(info->outputStride) * size_t(info->vertexCount);
        // A missing buffer, an empty output and a null mapping all end as null, so one check below
        // drops the record uncounted.
        void* mapped = holder != nullptr && holder->buffer != nullptr && bytes != 0
            ? device.BeginBufferWrite(holder->buffer, 0, bytes) : nullptr;
        if (mapped == nullptr)
        {
            SkinningInfo::Release(info);
            continue;
        }
        info->destination = mapped;
        // The device's buffer is ended on this thread after the jobs; the jobs only write it.
        info->releaseAfterJob = false;
        records.push_back(MappedRecord{info, holder->buffer, bytes});
    }
    // The device queues GPU records and runs its queue with the last one.
    for (size_t i = 0; i < gpuRecords.size(); ++i)
    {
        // The flag is true only for the final record: with three records, at i = 2. The total must
        // be known for this, so GPU records are gathered first and submitted after the loop.
        gpuRecords[i].renderer->SkinOnGpuDevice(*gpuRecords[i].info, i + 1 == gpuRecords.size(), device);
        SkinningInfo::Release(gpuRecords[i].info);
    }
    if (records.empty())
        return uint32_t(gpuRecords.size());
    if (JobSystemExists())
    {
        JobFence fence;
        // The jobs index straight into the array's storage, so records must not change before the
        // fence is synced.
        ScheduleJobForEach(fence, &RunSkinningJob, records.data(), uint32_t(records.size()));
        SyncJobFence(fence);
    }
    else
    {
        for (uint32_t i = 0; i < uint32_t(records.size()); ++i)
            RunSkinningJob(records.data(), i);
    }
    for (MappedRecord& record : records)
    {
        // Reached only after every job has finished, since the jobs write through the mapped
        // pointer until then.
        device.EndBufferWrite(record.buffer, record.bytes);
        SkinningInfo::Release(record.info);
    }
    return uint32_t(records.size() + gpuRecords.size());
}
