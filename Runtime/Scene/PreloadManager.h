#pragma once
// Runs every asynchronous loading job on one background thread, "TovanPreload", and hands the
// jobs back to the main thread one at a time, in the order the thread started them, within a
// per-frame time budget that follows the background loading priority.
//
// Threads: AddToQueue and IsLoading from any thread; everything else on the main thread. The
// queue mutex is never held while a job performs or integrates.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class PreloadManagerOperation;

enum PreloadStepFlags : uint32_t
{
    kPreloadStepNone = 0,
    kPreloadStepStopping = 1,  // never start the thread; activate whatever the job's setting
    kPreloadStepForced = 2,    // activate whatever the job's setting
};

class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference on the job and wakes the thread for it.
    void AddToQueue(PreloadManagerOperation* job);
    // Once per frame: integrates within the priority's budget, or everything when a job must
    // complete next frame.
    void UpdatePreloading();
    // True when a job was integrated.
    bool UpdatePreloadingSingleStep(uint32_t flags, int32_t budgetMs);
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoading();
    void SetThreadPriority(int32_t priority);
    int32_t GetThreadPriority() const { return m_ThreadPriority; }
    // Finishes the jobs the thread has taken, cancels those it has not, and joins the thread.
    void Stop();

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    size_t GetPendingCount();
    size_t GetStartedCount();

    // The per-frame integration budget of a background loading priority, in milliseconds.
    static int32_t BudgetForPriority(int32_t priority);

private:
    static void* PreloadThreadEntry(void* self);
    void Run();
    PreloadManagerOperation* PopNextOperation();
    bool AnyJobMustCompleteNextFrame();
    bool IsBusy();
    // True when the job next in line to integrate has been performed by the thread.
    bool IsFrontJobPerformed();
    void WaitForIntegration();

    Thread m_Thread;
    Semaphore m_QueueSemaphore;
    Semaphore m_IntegrationSemaphore;
    // Posted by the thread each time a job is performed, so that a main thread waiting for all
    // jobs wakes when there is something to integrate rather than at its next poll.
    Semaphore m_PerformedSemaphore;
    // Integrations that released the thread, and how many the thread has waited for: a failed
    // semaphore wait must not let the thread run ahead of the integration it waits for.
    std::atomic<uint64_t> m_IntegrationsPosted{0};
    uint64_t m_IntegrationsAwaited = 0;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_Pending;
    dynamic_array<PreloadManagerOperation*> m_Started;
    void* m_SavedDomain = nullptr;
    int32_t m_ThreadPriority = 1;
};

// Created on first use, on the main thread.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerIfExists();
// When a quit is accepted: the jobs taken finish, the others are cancelled.
void StopPreloadManager();
// In the shutdown sequence: stops, deletes and forgets the manager.
void DestroyPreloadManager();
