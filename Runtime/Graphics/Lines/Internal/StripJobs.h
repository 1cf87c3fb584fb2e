#pragma once
// What the line and trail geometry passes share: the job data block that the device's requests
// and the jobs live in, the frame a strip is built in away from the camera, and the end of a pass
// that hands the jobs to the device and frees the block after them.
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"

// The job data block: this header, the device's requests, then the job records.
template<class Job>
struct StripJobBlock
{
    Job* jobs;
    uint32_t count;

    static constexpr size_t kHeaderBytes = 16;

    static StripJobBlock* Allocate(uint32_t jobCount)
    {
        static_assert(sizeof(StripJobBlock) <= kHeaderBytes, "the header fits before the requests");
        const size_t requestBytes = RoundUp(sizeof(DynamicVBOGeometryJobEntry) * size_t(jobCount), 16);
        const size_t bytes = kHeaderBytes + requestBytes + sizeof(Job) * size_t(jobCount);
        uint8_t* memory = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        return new (memory) StripJobBlock{reinterpret_cast<Job*>(memory + kHeaderBytes + requestBytes), 0};
    }
    static StripJobBlock* OfRequests(void* requests) { return reinterpret_cast<StripJobBlock*>(static_cast<uint8_t*>(requests) - kHeaderBytes); }
    static void Free(void* block) { TOVAN_FREE(kMemTempJobAlloc, block); }
    DynamicVBOGeometryJobEntry* Requests() { return reinterpret_cast<DynamicVBOGeometryJobEntry*>(reinterpret_cast<uint8_t*>(this) + kHeaderBytes); }

    static uint64_t RoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }
};

// A frame on the renderer's transform pushed out along its Z axis, and the way into it.
inline void PushedStripFrame(const Matrix4x4f& world, float push, Matrix4x4f& toStripSpace, Matrix4x4f& fromStripSpace)
{
    fromStripSpace.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            fromStripSpace.Get(r, c) = world.Get(r, c);
        fromStripSpace.Get(r, 3) = push * world.Get(r, 2);
    }
    toStripSpace = RobustAffineInverse(fromStripSpace);
}

// The fences a pass keeps: the one the device reports for the jobs it scheduled (on the calling
// thread) and the one after which the pass's block is freed.
struct StripPassFences
{
    JobFence& scheduled;
    JobFence& lastFree;
};

// Ends a pass that filled jobCount jobs: with none, frees what it took; otherwise hands them to
// the device, points every scheduled renderer at the chunk, and frees the block after the jobs
// (a fresh fence, so that this pass does not wait for the previous one's). The scheduled list is
// freed in both cases. Returns the job count.
template<class Job, class Renderer>
uint32_t FinishStripJobPass(GfxDevice& device, StripJobBlock<Job>* block, uint32_t jobCount, Renderer** scheduled, DynamicVBOGeometryJobFunc jobFunction,
    DynamicVBOGeometryJobDoneFunc rememberFence, const StripPassFences& fences)
{
    block->count = jobCount;
    if (jobCount == 0)
    {
        fences.lastFree = JobFence();
        StripJobBlock<Job>::Free(block);
        TOVAN_FREE(kMemTempAlloc, scheduled);
        return 0;
    }
    DynamicVBOChunk chunk;
    fences.scheduled = JobFence();
    device.ScheduleDynamicVBOGeometryJobs(jobFunction, rememberFence, block->Requests(), jobCount, kDynamicVBOTriangleStrip, chunk);
    for (uint32_t k = 0; k < jobCount; ++k)
        scheduled[k]->GetGeometrySlot().chunk = chunk;
    TOVAN_FREE(kMemTempAlloc, scheduled);
    JobFence freed;
    ScheduleJobAfterFence(freed, &StripJobBlock<Job>::Free, block, fences.scheduled);
    fences.lastFree = freed;
    return jobCount;
}
