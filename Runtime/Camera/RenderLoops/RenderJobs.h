#pragma once
// Render jobs: per-job data the graphics device runs job bodies over, possibly in parallel on
// graphics-job contexts. Job data and jobs are reference counted; the last release runs the
// virtual destructor and frees the memory under the object's label.
//
// A pass's items are cut into contiguous ranges, one render job each: at least 256 items go to a
// job before a second one is used, never more jobs than the device may run at once.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

class RenderJobData
{
public:
    explicit RenderJobData(MemLabelIdentifier label) : m_Label(label) {}
    virtual ~RenderJobData() = default;
    RenderJobData(const RenderJobData&) = delete;
    RenderJobData& operator=(const RenderJobData&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the object.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// The device sets `device` of its context while the body runs; Done is called after the body.
class RenderJob : public RenderJobData, public GfxDeviceAsyncContext
{
public:
    explicit RenderJob(MemLabelIdentifier label) : RenderJobData(label) {}
    virtual void Done() { device = nullptr; }
};

// One contiguous range of a pass's items, with its own copy of the pass context.
class PassRenderJob : public RenderJob
{
public:
    PassRenderJob(MemLabelIdentifier label, const ShaderPassContext& context, uint32_t firstItem, uint32_t itemCount);
    ~PassRenderJob() override;

    ShaderPassContext passContext;
    uint32_t firstItem;
    uint32_t itemCount;
};

struct RenderJobRange
{
    uint32_t first;
    uint32_t count;
};

const uint32_t kItemsPerRenderJob = 256;

// How many jobs take `itemCount` items on a device that may run `deviceJobCount` at once.
uint32_t CalculateRenderJobCount(uint32_t itemCount, int deviceJobCount);
// Job i starts at i * (items / jobs) and takes items / jobs; the last takes the remainder.
RenderJobRange GetRenderJobRange(uint32_t itemCount, uint32_t jobCount, uint32_t job);

typedef void (*PassRenderJobBody)(PassRenderJob& job, RenderJobData& data);

// Splits the items into pass jobs, has the device run `body` over each once the fence is done
// (the sort), then clears the fence and releases the jobs. The caller's pass context is copied
// into every job.
void ExecutePassRenderJobs(GfxDevice& device, RenderJobData& data, uint32_t itemCount, const ShaderPassContext& context, PassRenderJobBody body,
                           JobFence& fence);
