/*
 * Gathers fences in one temporary block and replaces them with the fence of a single job that
 * waits for them all. The list handle owns the block until combining detaches it; from then on the
 * waiting job owns it and frees it. Nothing here locks the list, so appends must not overlap.
 */
#include "Runtime/Jobs/JobFenceList.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

// Header entry, then the fences in the order they were appended (fence-sized entries).
struct JobFenceListData
{
    int32_t capacity;
    int32_t used;
    int32_t combined;
    JobFence fences[1];
};

static_assert(sizeof(JobFence) == 16, "fence-sized entries");

void BeginJobFenceList(JobFenceList& list, int32_t capacity)
{
    if (list.list != nullptr)
    {
        JobFence previous = CombineJobFenceList(list);
        SyncJobFence(previous);
    }
    if (capacity <= 0)
        return;
    // The three counters are padded to one 16-byte entry. Capacity 4 allocates 96 bytes: 16 for
    // the header, 64 for the fences and one spare entry.
    size_t size = sizeof(JobFence) * (static_cast<size_t>(capacity) + 2);
    JobFenceListData* data = static_cast<JobFenceListData*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    data->capacity = capacity;
    data->used = 0;
    data->combined = 0;
    list.list = data;
}

void ScheduleJobForEachIntoFenceList(JobFenceList& list, JobForEachFunc function, void* userData, uint32_t count,
                                     const JobFence& dependsOn, JobCombineFunc combine, int32_t flags)
{
    JobFence fence;
    ScheduleJobForEachAfterFence(fence, function, userData, count, dependsOn, combine, flags);
    if (fence.IsEmpty())
        return;
    JobFenceListData* data = list.list;
    // A capacity of zero or less leaves the list null, so such schedules also end up here.
    if (data == nullptr || data->used >= data->capacity)
    {
        ErrorStringFormat("Job fence list is full (capacity %d); waiting for the job at once", data != nullptr ? data->capacity : 0);
        SyncJobFence(fence);
        return;
    }
    data->fences[data->used++] = fence;
}

static void WaitForFenceListJob(void* userData)
{
    JobFenceListData* data = static_cast<JobFenceListData*>(userData);
    JobQueue* queue = GetJobQueue();
    // Fences already done return at once; for the others this thread runs ready jobs while it
    // waits.
    for (int32_t i = 0; i < data->used; ++i)
        queue->WaitForJobGroup(data->fences[i].group, data->fences[i].version);
    TOVAN_FREE(kMemTempJobAlloc, data);
}

JobFence CombineJobFenceList(JobFenceList& list, int32_t flags)
{
    JobFenceListData* data = list.list;
    // Detached first, so the handle can be begun again and a second combine yields an empty fence.
    list.list = nullptr;
    if (data == nullptr)
        return JobFence();
    if (data->used == 0)
    {
        TOVAN_FREE(kMemTempJobAlloc, data);
        return JobFence();
    }
    data->combined = 1;
    JobFence fence;
    // A group holds only one dependency: the first fence takes that place and the job itself waits
    // for the rest.
    ScheduleJobAfterFence(fence, &WaitForFenceListJob, data, data->fences[0], flags);
    return fence;
}
