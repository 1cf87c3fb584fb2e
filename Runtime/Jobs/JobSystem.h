#pragma once
// The job system: short functions run on the main job queue's worker threads, scheduled in
// groups and awaited through fences.
//   JobFence fence;
//   ScheduleJobForEach(fence, &CullChunk, &cullData, chunkCount, &MergeCullResults);
//   ...
//   SyncJobFence(fence);   // helps with jobs while waiting; only the main thread sleeps
// Every call here schedules on the main queue; fence waits always go through it, whichever queue
// ran the group.
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

// Creates the shared pools, the main queue ("Worker Thread" x workerCount; -1 means the
// processors the process may run on minus one, clamped to 1..128) and the background queue.
void CreateJobSystem(int32_t workerCount = -1);
// At quit: the main queue stops at once, the background queue after running what is queued.
void StopJobSystem();
void DestroyJobSystem();
bool JobSystemExists();
JobQueue* GetJobQueue();
uint32_t GetJobWorkerCount();

// The main queue's worker count for a request (-1: from the processor count) and the number
// of processors the process may run on.
uint32_t CalculateMainQueueWorkerCount(int32_t requested, int64_t onlineProcessors);
// The processors in the process's affinity mask (the online count when the mask cannot be read).
int64_t CountProcessorsForThisProcess();
JobQueue* CreateMainJobQueue(const char* queueName, const char* workerThreadName, int32_t workerCount);

// Scheduling into a fence. A fence that is not empty is synchronised first. flags: see
// JobScheduleFlags.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags = 0);
void ScheduleJobAfterFence(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, int32_t flags = 0);
// count jobs over one user data block, job i receiving i; combine, when given, runs once after
// all of them with the same user data. count 0 schedules nothing and leaves the fence empty.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                        JobCombineFunc combine = nullptr, int32_t flags = 0);
void ScheduleJobForEachAfterFence(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                                  const JobFence& dependsOn, JobCombineFunc combine = nullptr, int32_t flags = 0);
struct JobListEntry
{
    JobFunc function;
    void* userData;
};
// One group of different jobs. count 0 schedules nothing and leaves the fence untouched.
void ScheduleJobList(JobFence& fence, const JobListEntry* jobs, uint32_t count, int32_t flags = 0);

// Lower level, on a given queue; a null dependency group means none.
JobFence ScheduleJobDepends(JobQueue* queue, JobFunc function, void* userData, JobGroup* dependency,
                            int32_t dependencyVersion, int32_t mode);
JobFence ScheduleJobForEachDepends(JobQueue* queue, JobForEachFunc function, void* userData, uint32_t count,
                                   JobCombineFunc combine, int32_t mode, JobGroup* dependency, int32_t dependencyVersion);

// Fences.
void ClearJobFence(JobFence& fence);
void SyncJobFence(JobFence& fence);
void WaitForJobFence(const JobFence& fence);
bool IsJobFenceDone(const JobFence& fence);

// Runs one ready job or starts one pending group of the main queue on the calling thread.
bool ExecuteOneJobQueueJob();
