#pragma once
// The single worker of a cloud service handler: every file and network job of the handler runs on
// the thread "Worker Thread", one at a time, in submission order. Shutdown drains: the worker runs
// every job still queued, then exits, and the call waits for it.
// The worker takes every queued job in one go and runs them outside the lock, and a submission
// wakes it only when it sleeps: a burst of events (one job each) costs the submitting thread a
// lock and an append, not a lock fight and a wake-up per event.
// Threads: Schedule from any thread (the worker included, while running); Init and Shutdown from
// the owner's thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

typedef void (*CloudJobFunction)(void* userData);

class CloudJobSchedulerBase
{
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Schedule(CloudJobFunction function, void* userData) = 0;
    virtual ~CloudJobSchedulerBase() = default;
};

class CloudJobScheduler final : public CloudJobSchedulerBase
{
public:
    CloudJobScheduler() : m_Queue(kMemCloudService) {}
    ~CloudJobScheduler() override;

    // False when already running (and no second thread is started).
    bool Init() override;
    // False when not running; otherwise runs every queued job, stops the worker and waits for it.
    bool Shutdown() override;
    // Always true; a job scheduled while not running is refused with an error (false).
    bool Schedule(CloudJobFunction function, void* userData) override;
    bool IsRunning() const { return m_Running; }

private:
    struct Job
    {
        CloudJobFunction function;
        void* userData;
    };
    static void* WorkerMain(void* self);
    // Moves every queued job into batch; false (and the worker marked as sleeping) when none is
    // queued and the scheduler is not stopping, false with stop set when it is.
    bool TakeJobs(dynamic_array<Job>& batch, bool& stop);

    bool m_Running = false;
    // Set until Init and again from Shutdown: no job may be queued then.
    bool m_Stopping = true;
    Mutex m_Mutex;
    dynamic_array<Job> m_Queue;
    // Set (under the mutex) by the worker just before it waits; whoever clears it posts the one
    // signal that wait takes.
    bool m_WorkerSleeping = false;
    Semaphore m_Wake;
    Thread m_Worker;
};
