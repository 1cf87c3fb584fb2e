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
    instance->m_Queue = TOVAN_NEW(JobQueue, kMemJobScheduler)(workerCount, kBackgroundWorkerTempAllocatorSize, -1, kJobQueueOwnerFlagBit,
                                                              "BackgroundWorker", "BackgroundWorker");
    instance->m_Queue->SetThreadPriority(ThreadPriority::Low);
    instance->m_MainThreadCallbacks = CreateAtomicQueue(kMemThread);
    s_BackgroundJobQueue = instance;
}

void BackgroundJobQueue::Destroy()
{
    BackgroundJobQueue* instance = s_BackgroundJobQueue;
    if (instance == nullptr)
        return;
    instance->m_Queue->Shutdown(kJobQueueStopWhenIdle);
    TOVAN_DELETE(instance->m_Queue, kMemJobScheduler);

    while (AtomicNode* node = instance->m_MainThreadCallbacks->Dequeue())
        instance->m_FreeCallbackNodes.Push(node);
    for (AtomicNode* node = instance->m_FreeCallbackNodes.PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->next;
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

JobFence BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependsOn)
{
    return ScheduleJobDepends(m_Queue, function, userData, dependsOn.group, dependsOn.version, kJobModeQueued);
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
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
    {
        MainThreadCallbackRecord* record = static_cast<MainThreadCallbackRecord*>(node->data[0]);
        record->function(record->userData);
        m_FreeCallbackNodes.Push(node);
    }
}
