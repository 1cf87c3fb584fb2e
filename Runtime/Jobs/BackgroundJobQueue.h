#pragma once
// Long-running work on 16 low-priority "BackgroundWorker" threads, and callbacks that any thread
// hands to the main thread, which runs them once per frame. Both halves are lock-free once the
// workers run; they start with the first background job, so a game that never has one never
// starts them.
#include <atomic>
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class AtomicQueue;
class JobQueue;

typedef void (*MainThreadCallback)(void* userData);

class BackgroundJobQueue
{
public:
    static constexpr uint32_t kWorkerCount = 16;

    // Built by CreateJobSystem after the main queue; workerCount is for tests.
    static void Create(uint32_t workerCount = kWorkerCount);
    // At quit, after StopJobSystem: runs what is still queued, joins the workers; callbacks still
    // queued are dropped without being called.
    static void Destroy();
    // Runs what is queued, then joins the workers; a queue whose workers never started stays so.
    void StopWhenIdle();

    // Background groups start in submission order. Wait for the fence with the usual fence calls.
    // After StopWhenIdle a job is refused with an error and an empty fence.
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn = JobFence());
    // Callable from any thread; never blocks.
    void ScheduleMainThreadJob(MainThreadCallback function, void* userData);
    // On the main thread, once per frame: runs every callback, including ones queued meanwhile.
    void ExecuteMainThreadJobs();

    // The workers' queue, started by the first call; null after StopWhenIdle stopped a queue that
    // never started.
    JobQueue* GetQueue();

private:
    BackgroundJobQueue() = default;

    uint32_t m_WorkerCount = kWorkerCount;
    std::atomic<JobQueue*> m_Queue{nullptr};
    std::atomic<bool> m_Stopped{false};
    Mutex m_StartMutex;
    AtomicQueue* m_MainThreadCallbacks = nullptr;
    AtomicStack m_FreeCallbackNodes;
    MemLabelIdentifier m_CallbackLabel = kMemThread;
};

BackgroundJobQueue* GetBackgroundJobQueue();
