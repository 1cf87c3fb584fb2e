#pragma once
// The thread group the kit runs its parallel phases on: a fixed set of "EnlightenWorker" threads,
// each driven by a wake and a done semaphore. Only the kit's command thread uses a group: it
// starts the threads when it begins, runs each phase on all of them and stops them when it ends.
//
// A phase is a rendezvous: the dispatcher re-creates each done semaphore and posts each wake
// semaphore once, every worker runs its share, re-creates its wake semaphore (dropping surplus
// wakes) and posts its done semaphore once. A semaphore wait that fails for any reason but a
// signal leaves the rendezvous broken (a phase would run with threads still working), so it is
// logged and ends the process with a fatal error.
#include <cstdint>
#include "External/GIKit/EnlightenThreads.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Thread;
class Semaphore;

class GIWorkerThreadGroup final : public Enlighten::IThreadGroup
{
public:
    // The group in memory of the GI label; null when memory is short.
    static GIWorkerThreadGroup* Create(int32_t threadCount);

    void Release() override;
    ~GIWorkerThreadGroup() override;
    // Stops any running threads first, then starts a fresh set.
    void StartThreads() override;
    void StopThreads() override;
    int32_t GetThreadCount() const override { return m_ThreadCount; }
    void RunTaskOnAllThreads(Enlighten::ThreadGroupTask* tasks, const char* taskName) override;

    // One worker's state.
    struct Context
    {
        Thread* thread;
        Enlighten::ThreadGroupTask* task;  // null when idle
        Semaphore* wake;
        Semaphore* done;
    };

private:
    explicit GIWorkerThreadGroup(int32_t threadCount);
    static void* WorkerMain(void* context);

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<Context*> m_Contexts;
};

// Waits on a semaphore of the group's protocol; a failure other than an interrupted wait is
// logged ("Failed to wait on a semaphore (...)") and is fatal.
void WaitForGISemaphore(Semaphore& semaphore);
