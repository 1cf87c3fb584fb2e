/*
 * Runs jobs on a separate worker queue built on first use, and carries callbacks from other
 * threads to the one that calls ExecuteMainThreadJobs. Callback nodes circulate: popped from the
 * free stack, or allocated when it is empty, then filled, queued, run and pushed back. Create must
 * come first and publishes the instance only once it is complete. Destroy stops the workers before
 * it drains the callbacks, since a running job may still queue some.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

static BackgroundJobQueue* s_BackgroundJobQueue = nullptr;

const uint64_t kBackgroundWorkerTempAllocatorSize = 32768;

// Each callback node owns one record for life; the record pointer travels in the node's payload,
// so it stays paired with exactly one node although the queue swaps node identities.
struct MainThreadCallbackRecord
{
    MainThreadCallback function;
    void* userData;
};

BackgroundJobQueue* GetBackgroundJobQueue() { return s_BackgroundJobQueue; }

void BackgroundJobQueue::Create(uint32_t workerCount)
{
    if (s_BackgroundJobQueue != nullptr)
        return;
    BackgroundJobQueue* instance = TOVAN_NEW(BackgroundJobQueue, kMemThread)();
    instance->m_WorkerCount = workerCount;
    // This label must stay equal to m_CallbackLabel: the queue's first dummy comes back from
    // Dequeue as a callback node and is later freed with that label.
    instance->m_MainThreadCallbacks = CreateAtomicQueue(kMemThread);
    s_BackgroundJobQueue = instance;
}

void BackgroundJobQueue::Destroy()
{
    BackgroundJobQueue* instance = s_BackgroundJobQueue;
    if (instance == nullptr)
        return;
    instance->StopWhenIdle();
    if (JobQueue* queue = instance->m_Queue.load(std::memory_order_acquire))
        TOVAN_DELETE(queue, kMemJobScheduler);

    while (AtomicNode* node = instance->m_MainThreadCallbacks->Dequeue())
        instance->m_FreeCallbackNodes.Push(node);
    for (AtomicNode* node = instance->m_FreeCallbackNodes.PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->next;
        // Every node on the free stack came out of Dequeue, so data[0] holds the record it owns.
        // The callback's userData is not freed here.
        TOVAN_FREE(instance->m_CallbackLabel, node->data[0]);
        TOVAN_FREE(instance->m_CallbackLabel, node);
        node = next;
    }
    // The queue's dummy still points at the last record dequeued, which its free node owns:
    // only the dummy node itself is freed with the queue.
    DestroyAtomicQueue(instance->m_MainThreadCallbacks, kMemThread);
    TOVAN_DELETE(instance, kMemThread);
    s_BackgroundJobQueue = nullptr;
}

JobQueue* BackgroundJobQueue::GetQueue()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // queue with its priority set.
    JobQueue* queue = m_Queue.load(std::memory_order_acquire);
    if (queue != nullptr || m_Stopped.load(std::memory_order_acquire))
        return queue;
    // The first jobs may come from several threads at once: one of them starts the workers.
    m_StartMutex.Lock();
    // Looked up again because another thread may have started the workers while this one waited
    // for the mutex.
    queue = m_Queue.load(std::memory_order_relaxed);
    if (queue == nullptr && !m_Stopped.load(std::memory_order_relaxed))
    {
        queue = TOVAN_NEW(JobQueue, kMemJobScheduler)(m_WorkerCount, kBackgroundWorkerTempAllocatorSize, -1, kJobQueueOwnerFlagBit,
                                                      "BackgroundWorker", "BackgroundWorker");
        queue->SetThreadPriority(ThreadPriority::Low);
        m_Queue.store(queue, std::memory_order_release);
    }
    m_StartMutex.Unlock();
    return queue;
}

void BackgroundJobQueue::StopWhenIdle()
{
    m_StartMutex.Lock();
    // Set under the mutex, so a concurrent GetQueue either has already stored its queue, which is
    // then shut down below, or finds the flag and starts none.
    m_Stopped.store(true, std::memory_order_release);
    JobQueue* queue = m_Queue.load(std::memory_order_acquire);
    m_StartMutex.Unlock();
    if (queue != nullptr)
        queue->Shutdown(kJobQueueStopWhenIdle);
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn)
{
    JobQueue* queue = GetQueue();
    if (queue == nullptr)
    {
        ErrorString("A background job was scheduled after the job system stopped; it does not run");
        return JobFence();
    }
    return ScheduleJobDepends(queue, function, userData, dependsOn.group, dependsOn.version, kJobModeQueued);
}

void BackgroundJobQueue::ScheduleMainThreadJob(MainThreadCallback function, void* userData)
{
    AtomicNode* node = m_FreeCallbackNodes.Pop();
    if (node == nullptr)
    {
        node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(m_CallbackLabel, sizeof(AtomicNode), 16));
        node->data[0] = TOVAN_MALLOC_ALIGNED(m_CallbackLabel, sizeof(MainThreadCallbackRecord), 16);
        node->data[1] = node->data[2] = nullptr;
    }
    MainThreadCallbackRecord* record = static_cast<MainThreadCallbackRecord*>(node->data[0]);
    record->function = function;
    record->userData = userData;
    // The record must be complete by now: once queued, the callback may run at once and the node
    // is no longer this thread's to touch.
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
    {
        MainThreadCallbackRecord* record = static_cast<MainThreadCallbackRecord*>(node->data[0]);
        record->function(record->userData);
        // Given back only after the callback returns, so a callback scheduled from inside it gets
        // a different node and record. The loop ends once the queue is found empty.
        m_FreeCallbackNodes.Push(node);
    }
}
