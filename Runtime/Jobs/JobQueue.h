#pragma once
// A pool of worker threads running job groups. The main job queue, the background queue and
// single-worker queues of other modules are all JobQueues; they share one pool of groups and one
// pool of job nodes. Scheduling, completion and dependency hand-over are lock-free; workers sleep
// on a counting wake semaphore when there is nothing to do.
//
// Waking: a worker that finds nothing to do sleeps at once, unless more jobs are pending than
// workers are awake, when it yields and looks again. A sleeper costs nothing while the queue is
// empty; a frame that schedules a few jobs apart pays a wake for each instead of a worker
// burning a core between them. A worker that is woken, or yields, counts as spinning until it
// has looked. New jobs wake sleeping workers only for the jobs the spinning ones will not take,
// and never more than there are new jobs. A spinning worker that takes work while more is
// queued, and was the last one spinning, wakes one more worker for the rest. A worker going to
// sleep stops counting first and then looks once more (and counts again when it finds work),
// and scheduling reads the count only after its jobs are visible, so a job queued while every
// worker goes to sleep is always seen by one of them or wakes one.
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Jobs/Thread.h"
#include <atomic>

class AtomicQueue;
struct JobNode;
struct JobPrototype;

enum JobQueueShutdownMode : int32_t
{
    kJobQueueRunning = 0,
    kJobQueueStopNow = 1,       // leave once the current job has finished; queued jobs are dropped
    kJobQueueStopWhenIdle = 2,  // run everything ready or pending first
};

// Bit 1 of the constructor's flags, the only bit it reads. Callers pass 2 (the main and
// background queues) or 3; the queue stores the bit for its owner and never reads it itself.
const uint32_t kJobQueueOwnerFlagBit = 2;
enum class JobQueueOwnerFlag : uint8_t
{
    kClear,
    kSet,
};

// What a thread did when it looked for ready jobs.
enum class ReadyJobsResult : int8_t
{
    kNoneReady,       // the ready stack was empty
    kRan,             // ran some jobs; their group is not complete yet
    kCompletedGroup,  // ran the last jobs of the group it reports
};

// What claiming a group's unstarted jobs came to.
enum class GroupClaimResult : int8_t
{
    kNotRunHere,     // someone else took them, or they wait for the group's dependency
    kMadeReady,      // pushed to the ready stack for any thread
    kRanOnlyJob,     // the group had one job and this thread ran it: the group is complete
};

class JobQueue
{
public:
    // Starts workerCount workers named workerThreadName, each with a temporary allocator of
    // tempAllocatorSize bytes. firstProcessor >= 0 gives worker i the processor mask
    // 1 << (firstProcessor + i). Of flags only kJobQueueOwnerFlagBit is read (GetOwnerFlag).
    JobQueue(uint32_t workerCount, uint64_t tempAllocatorSize, int32_t firstProcessor, uint32_t flags,
             const char* queueName, const char* workerThreadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A group of jobCount job nodes, pending, with the given dependency (null for none). Its jobs
    // call what prototype says; without one they are blank, to be filled in before the kick.
    JobGroup* CreateGroup(uint32_t jobCount, JobGroup* dependency, int32_t dependencyVersion,
                          const JobPrototype* prototype = nullptr);
    // Starts a prepared group: mode kJobModeReady makes its jobs runnable (or hands them to its
    // dependency), any other mode queues the group for a worker. A group without jobs gives an
    // empty fence.
    JobFence KickGroup(JobGroup* group, int32_t mode);
    // Queues a chain of groups prepared with their queued flag set and linked through their nodes.
    void KickGroupList(JobGroup* first, JobGroup* last);

    // Helps: runs one ready job, or starts one pending group. True when it did something.
    bool ExecuteOneJob();
    // Waits for the use of group that completes at version, helping with jobs meanwhile.
    void WaitForJobGroup(JobGroup* group, int32_t version);

    void Shutdown(JobQueueShutdownMode mode);
    void SetThreadPriority(ThreadPriority priority);
    // Wakes up to count sleeping workers (fewer when that many are awake already); a worker woken
    // this way counts as spinning until it has looked for work.
    void WakeWorkers(uint32_t count);

    uint32_t GetWorkerCount() const { return m_WorkerCount.load(std::memory_order_relaxed); }
    const JobFence& GetDefaultDependency() const { return m_DefaultDependency; }
    JobQueueOwnerFlag GetOwnerFlag() const { return m_OwnerFlag; }
    const char* GetName() const { return m_QueueName; }
    bool IsStopped() const { return m_Threads == nullptr; }
    JobQueueShutdownMode GetShutdownMode() const { return static_cast<JobQueueShutdownMode>(m_ShutdownMode.load()); }

private:
    static void* WorkerThreadLoop(void* queue);
    bool ExecuteJob(JobNode* job, uint32_t version, int32_t decrement);
    bool ExecuteJobs(JobNode* first, JobNode* last, uint32_t count, uint32_t version, int32_t decrement);
    // Pops and runs ready jobs of one group, which ranGroup then names. spinning is the calling
    // worker's spinning state (null on other threads); it is ended once the jobs are taken.
    ReadyJobsResult RunReadyJobs(JobGroup*& ranGroup, bool* spinning = nullptr);
    // Takes the group's jobs when they are still at expectedTag; with runFirst this thread runs
    // the first one itself (ending spinning, as RunReadyJobs does, before it runs).
    GroupClaimResult ClaimGroup(JobGroup* group, JobNode* jobs, uint64_t expectedTag, int32_t decrement, bool runFirst,
                                bool* spinning = nullptr);
    bool ProcessPendingGroup(bool* spinning = nullptr);
    // Hands first..last to the dependency's dependents, or makes them ready once it is done; false
    // when nothing was made ready (the jobs wait for a running group).
    bool LinkToDependency(JobGroup* group, JobNode* first, JobNode* last);
    void WaitForDependency(JobGroup* group);
    bool AddWaitSignal(JobGroup* group, int32_t version, Semaphore* semaphore);
    void PushReady(JobNode* first, JobNode* last);
    void ReleaseQueuedFlag(JobGroup* group);
    bool HasQueuedWork() const;
    // After jobCount jobs were pushed or enqueued: wakes workers for those the spinning ones do
    // not cover.
    void WakeWorkersForJobs(uint32_t jobCount);
    // A spinning worker that took work stops counting; the last one wakes another for what is left.
    void StopSpinning(bool& spinning);
    // Counts the calling worker as spinning unless enough workers spin already.
    bool TryStartSpinning();
    // The last look of a worker that does not count as spinning before it sleeps: false when
    // work or a shutdown arrived meanwhile.
    bool ReadyToSleep() const;
    void WaitForWake();
    void DiscardUnstartedWork();

    // Every worker changes the ready stack, the pending-job count and the wake counters many
    // times per job: each gets a cache line of its own, apart from the fields that are only read
    // while the queue runs, so that a change to one does not evict the others from every core.
    static const size_t kCacheLine = 64;
    alignas(kCacheLine) AtomicStack m_ReadyStack;
    alignas(kCacheLine) std::atomic<int32_t> m_PendingJobs;
    alignas(kCacheLine) std::atomic<int32_t> m_WakeCount;
    std::atomic<int32_t> m_ActiveWorkers;
    // Yielding workers plus wakes whose worker has not looked yet. Every kick reads it and
    // workers change it whenever they start or stop spinning: a line of its own.
    alignas(kCacheLine) std::atomic<int32_t> m_SpinningWorkers;
    alignas(kCacheLine) AtomicQueue* m_PendingGroups;
    JobFence m_DefaultDependency;
    // Grows while the constructor starts workers, which already read it.
    std::atomic<uint32_t> m_WorkerCount;
    int64_t m_WakeLimit;
    std::atomic<int32_t> m_ShutdownMode;
    Thread* m_Threads;
    const char* m_QueueName;
    [[maybe_unused]] const char* m_WorkerThreadName;
    JobQueueOwnerFlag m_OwnerFlag;
    Semaphore m_WakeSemaphore;
};

// The shared pools. Created by CreateJobSystem; nodes and groups are allocated on demand and
// only freed by DestroyJobSystem.
void CreateJobPools();
void DestroyJobPools();
// Returns the groups and nodes the calling thread keeps in front of the pools to the pools.
void FlushJobPoolCaches();
