#pragma once
// The single worker of a cloud service handler: every file and network job of the handler runs on
// the thread "Worker Thread", one at a time, in submission order. Shutdown drains: the worker runs
// every job still queued, then exits, and the call waits for it.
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
    bool TakeJob(Job& job);

    bool m_Running = false;
    // Set until Init and again from Shutdown: no job may be queued then.
    bool m_Stopping = true;
    Mutex m_Mutex;
    dynamic_array<Job> m_Queue;
    size_t m_Next = 0;
    Semaphore m_Wake;
    Thread m_Worker;
};
