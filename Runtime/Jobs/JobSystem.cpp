/*
 * Owns the main job queue and turns scheduling calls into job groups on it. A fence-based call
 * syncs the fence it was given, picks a dependency, creates a group, fills in its jobs and only
 * then kicks it, keeping the returned group and version in the fence. Waiting hands that pair back
 * to the main queue. CreateJobSystem has to run before the first schedule; without a main queue
 * the fence-based calls return with nothing scheduled.
 */
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/Internal/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <sched.h>
#include <unistd.h>

static JobQueue* s_MainQueue = nullptr;

const uint32_t kMaxMainQueueWorkers = 128;
const uint64_t kMainQueueWorkerTempAllocatorSize = 262144;

// With -1, 8 processors give 7 workers, while a single one gives 0, which the clamp raises to 1. A
// failed count (sysconf returns -1) is treated as one processor. An explicit request of 0 also
// ends as 1, and 500 as 128.
uint32_t CalculateMainQueueWorkerCount(int32_t requested, int64_t onlineProcessors)
{
    int64_t count = requested;
    if (requested == -1)
        count = (onlineProcessors < 1 ? 1 : onlineProcessors) - 1;
    if (count < 1)
        count = 1;
    if (count > kMaxMainQueueWorkers)
        count = kMaxMainQueueWorkers;
    return static_cast<uint32_t>(count);
}

int64_t CountProcessorsForThisProcess()
{
    // A process limited by an affinity mask (taskset, a container's CPU set) runs on only the
    // processors in it; workers beyond those would only take turns on the same cores.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
    {
        int allowed = CPU_COUNT(&mask);
        if (allowed > 0)
            return allowed;
    }
    // A mask wider than cpu_set_t (more than 1024 processors) is refused; the online count is
    // the best answer left.
    return sysconf(_SC_NPROCESSORS_ONLN);
}

JobQueue* CreateMainJobQueue(const char* queueName, const char* workerThreadName, int32_t workerCount)
{
    uint32_t count = CalculateMainQueueWorkerCount(workerCount, CountProcessorsForThisProcess());
    return TOVAN_NEW(JobQueue, kMemNewDelete)(count, kMainQueueWorkerTempAllocatorSize, -1, kJobQueueOwnerFlagBit, queueName, workerThreadName);
}

void CreateJobSystem(int32_t workerCount)
{
    if (s_MainQueue != nullptr)
        return;
    CreateJobPools();
    s_MainQueue = CreateMainJobQueue("Tovan Job System", "Worker Thread", workerCount);
    BackgroundJobQueue::Create();
}

// Both queues are stopped but not deleted, so JobSystemExists() stays true until
// DestroyJobSystem().
void StopJobSystem()
{
    if (s_MainQueue != nullptr)
        s_MainQueue->Shutdown(kJobQueueStopNow);
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->StopWhenIdle();
}

void DestroyJobSystem()
{
    if (s_MainQueue == nullptr)
        return;
    // The pools are created before both queues and destroyed after both, so they are there for a
    // queue's whole lifetime. s_MainQueue is cleared only once the queue's destructor has
    // returned.
    BackgroundJobQueue::Destroy();
    TOVAN_DELETE(s_MainQueue, kMemNewDelete);
    s_MainQueue = nullptr;
    DestroyJobPools();
}

bool JobSystemExists() { return s_MainQueue != nullptr; }
JobQueue* GetJobQueue() { return s_MainQueue; }
uint32_t GetJobWorkerCount() { return s_MainQueue != nullptr ? s_MainQueue->GetWorkerCount() : 0; }

// ---------------------------------------------------------------------------------------------
// Scheduling

// The dependency a schedule call uses: the given fence, else the default one unless flag 2.
static JobFence ResolveDependency(JobQueue* queue, const JobFence* dependsOn, int32_t flags)
{
    // ScheduleJob passes an empty JobFence, which counts as no dependency given, so its jobs get
    // the default one unless the flag forbids it.
    if (dependsOn != nullptr && !dependsOn->IsEmpty())
        return *dependsOn;
    if (flags & kJobNoDefaultDependency)
        return JobFence();
    return queue->GetDefaultDependency();
}

// Removes the dependency flag so that only the mode reaches KickGroup: 3 becomes 1, kJobModeReady.
static int32_t ScheduleMode(int32_t flags) { return flags & ~kJobNoDefaultDependency; }

JobFence ScheduleJobDepends(JobQueue* queue, JobFunc function, void* userData, JobGroup* dependency,
                            int32_t dependencyVersion, int32_t mode)
{
    JobPrototype job = PlainJobs(function, userData);
    JobGroup* group = queue->CreateGroup(1, dependency, dependencyVersion, &job);
    return queue->KickGroup(group, mode);
}

JobFence ScheduleJobForEachDepends(JobQueue* queue, JobForEachFunc function, void* userData, uint32_t count,
                                   JobCombineFunc combine, int32_t mode, JobGroup* dependency, int32_t dependencyVersion)
{
    FAIL_RETURN_VALUE_IF(count > kMaxJobsPerGroup, JobFence(), "Cannot schedule %u jobs in one group; the limit is %u", count, kMaxJobsPerGroup);
    if (count == 0)
        return JobFence();
    JobPrototype jobs = ForEachJobs(function, userData);
    JobGroup* group = queue->CreateGroup(count, dependency, dependencyVersion, &jobs);
    // Set before the kick, because a kicked group may start running at once. The combine function
    // gets the same userData as the jobs.
    SetCombineFunction(group, combine, userData);
    return queue->KickGroup(group, mode);
}

static JobQueue* MainQueueForScheduling()
{
    AssertMsg(s_MainQueue != nullptr, "Jobs were scheduled before the job system was created");
    return s_MainQueue;
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags)
{
    ScheduleJobAfterFence(fence, function, userData, JobFence(), flags);
}

void ScheduleJobAfterFence(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, int32_t flags)
{
    // A fence refers to one group, so overwriting it unsynced would lose track of the earlier
    // work. The sync comes before dependsOn is read: if both are the same object, the dependency
    // is empty by then and its work already finished.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (queue == nullptr)
        return;
    JobFence dependency = ResolveDependency(queue, &dependsOn, flags);
    fence = ScheduleJobDepends(queue, function, userData, dependency.group, dependency.version, ScheduleMode(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobCombineFunc combine, int32_t flags)
{
    ScheduleJobForEachAfterFence(fence, function, userData, count, JobFence(), combine, flags);
}

void ScheduleJobForEachAfterFence(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                                  const JobFence& dependsOn, JobCombineFunc combine, int32_t flags)
{
    // The sync also happens when count is 0: the old work is waited for and the assignment below
    // leaves the fence empty.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (queue == nullptr)
        return;
    JobFence dependency = ResolveDependency(queue, &dependsOn, flags);
    fence = ScheduleJobForEachDepends(queue, function, userData, count, combine, ScheduleMode(flags), dependency.group, dependency.version);
}

void ScheduleJobList(JobFence& fence, const JobListEntry* jobs, uint32_t count, int32_t flags)
{
    // Returns before the sync, unlike ScheduleJobForEach, so work the fence already refers to is
    // neither waited for nor forgotten.
    if (count == 0)
        return;
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    JobQueue* queue = MainQueueForScheduling();
    if (queue == nullptr)
        return;
    JobFence dependency = ResolveDependency(queue, nullptr, flags);
    JobGroup* group = queue->CreateGroup(count, dependency.group, dependency.version);
    uint32_t i = 0;
    // The group was created without a prototype, so its jobs are filled in here, walking the list
    // from head and giving the node at position i the entry jobs[i]. This has to be complete
    // before KickGroup, after which a worker may pick the jobs up.
    for (JobNode* job = static_cast<JobNode*>(AtomicLoadPointerTag(&group->head).pointer); job != nullptr; job = job->next, ++i)
    {
        job->function = reinterpret_cast<void*>(jobs[i].function);
        job->userData = jobs[i].userData;
        job->index = kJobInGroupListBit;
    }
    fence = queue->KickGroup(group, ScheduleMode(flags));
}

// ---------------------------------------------------------------------------------------------
// Fences

void ClearJobFence(JobFence& fence)
{
    fence.group = nullptr;
    fence.version = 0;
}

void WaitForJobFence(const JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (s_MainQueue == nullptr)
    {
        ErrorString("A job fence was waited for without a job system");
        return;
    }
    s_MainQueue->WaitForJobGroup(fence.group, fence.version);
}

void SyncJobFence(JobFence& fence)
{
    // The fence is emptied even when the wait gave up for want of a job system, so a second sync
    // returns at once.
    WaitForJobFence(fence);
    ClearJobFence(fence);
}

bool IsJobFenceDone(const JobFence& fence)
{
    return fence.IsEmpty() || IsGroupDone(fence.group, fence.version);
}

bool ExecuteOneJobQueueJob()
{
    return s_MainQueue != nullptr && s_MainQueue->ExecuteOneJob();
}
