/*
 * Cuts a pass's items into contiguous ranges, wraps each range in a reference-counted job with its
 * own copy of the pass context, and hands the jobs to the graphics device, which calls back
 * through one shared function into the pass's body. The jobs share one data object and differ only
 * in range and context. The job count must be settled first, because the range arithmetic divides
 * by it.
 */
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include <algorithm>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void RenderJobData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is read before the destructor ends the object's life, since the free still needs
    // it.
    const MemLabelIdentifier label = m_Label;
    this->~RenderJobData();
    TOVAN_FREE(label, static_cast<void*>(this));
}

PassRenderJob::PassRenderJob(MemLabelIdentifier label, const ShaderPassContext& context, uint32_t first, uint32_t count)
    : RenderJob(label), firstItem(first), itemCount(count)
{
    // The job's own sheet: parallel jobs must not write into one shared sheet.
    if (context.properties != nullptr)
        passContext.properties = TOVAN_NEW(ShaderPropertySheet, label)(label);
    passContext.CopyFrom(context);
}

PassRenderJob::~PassRenderJob()
{
    if (passContext.properties != nullptr)
        TOVAN_DELETE(passContext.properties, GetMemoryLabel());
}

uint32_t CalculateRenderJobCount(uint32_t itemCount, int deviceJobCount)
{
    const uint32_t wanted = itemCount / kItemsPerRenderJob + 1;
    return std::min(wanted, uint32_t(std::max(deviceJobCount, 1)));
}

RenderJobRange GetRenderJobRange(uint32_t itemCount, uint32_t jobCount, uint32_t job)
{
    // With 1000 items and 3 jobs the share is 333: the jobs start at 0, 333 and 666, and the last
    // takes 334. A job count of 0 is not allowed; CalculateRenderJobCount gives at least 1, even
    // for no items.
    const uint32_t share = itemCount / jobCount;
    RenderJobRange range;
    range.first = job * share;
    range.count = job + 1 == jobCount ? itemCount - range.first : share;
    return range;
}

namespace
{
struct PassJobsRun
{
    RenderJobData* data;
    PassRenderJobBody body;
};

void RunPassRenderJob(GfxDeviceAsyncContext& context, void* userData)
{
    PassJobsRun& run = *static_cast<PassJobsRun*>(userData);
    // The device hands back the GfxDeviceAsyncContext base, which is not the job's first base. The
    // static_cast adjusts the pointer, and it holds because the array is filled with PassRenderJob
    // objects only.
    PassRenderJob& job = static_cast<PassRenderJob&>(context);
    run.body(job, *run.data);
    job.Done();
}

const uint32_t kJobPointersOnStack = 250;
}

void ExecutePassRenderJobs(GfxDevice& device, RenderJobData& data, uint32_t itemCount, const ShaderPassContext& context, PassRenderJobBody body,
                           JobFence& fence)
{
    const uint32_t jobCount = CalculateRenderJobCount(itemCount, device.GetRenderJobCount(int(itemCount)));
    GfxDeviceAsyncContext* onStack[kJobPointersOnStack];
    dynamic_array<GfxDeviceAsyncContext*> onHeap(kMemTempJobAlloc);
    GfxDeviceAsyncContext** jobs = onStack;
    if (jobCount > kJobPointersOnStack)
    {
        onHeap.resize_uninitialized(jobCount);
        jobs = onHeap.data();
    }
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        const RenderJobRange range = GetRenderJobRange(itemCount, jobCount, i);
        jobs[i] = TOVAN_NEW(PassRenderJob, kMemTempJobAlloc)(kMemTempJobAlloc, context, range.first, range.count);
    }
    PassJobsRun run = {&data, body};
    device.ExecuteAsync(int(jobCount), &RunPassRenderJob, jobs, &run, fence);
    ClearJobFence(fence);
    for (uint32_t i = 0; i < jobCount; ++i)
        static_cast<PassRenderJob*>(jobs[i])->Release();
}
