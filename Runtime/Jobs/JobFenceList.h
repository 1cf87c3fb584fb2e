#pragma once
// Collects the fences of several schedules and turns them into one fence:
//   JobFenceList list;
//   BeginJobFenceList(list, chunkCount);
//   for (...) ScheduleJobForEachIntoFenceList(list, &Work, data, n, JobFence());
//   JobFence all = CombineJobFenceList(list);
// The list lives in temporary job memory until the combining job has waited for every fence.
#include "Runtime/Jobs/JobTypes.h"

struct JobFenceListData;

struct JobFenceList
{
    JobFenceListData* list = nullptr;
};

// Room for capacity fences. A list begun and not combined is combined and waited for first.
void BeginJobFenceList(JobFenceList& list, int32_t capacity);
// Schedules like ScheduleJobForEachAfterFence into a fresh fence and appends that fence. A list
// that is full (or was never begun) cannot hold it: the error is logged and the work is waited
// for at once, so that nothing is lost.
void ScheduleJobForEachIntoFenceList(JobFenceList& list, JobForEachFunc function, void* userData, uint32_t count,
                                     const JobFence& dependsOn, JobCombineFunc combine = nullptr, int32_t flags = 0);
// The fence of one job that waits for every listed fence; empty when nothing was listed.
JobFence CombineJobFenceList(JobFenceList& list, int32_t flags = 0);
