#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include <pthread.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const uint64_t kCloudWorkerTempAllocatorSize = 32768;
}

CloudJobScheduler::~CloudJobScheduler()
{
    if (m_Running)
        Shutdown();
}

bool CloudJobScheduler::Init()
{
    if (m_Running)
        return false;
    m_Stopping = false;
    m_Worker.SetName("Worker Thread");
    m_Worker.SetTempAllocatorSize(kCloudWorkerTempAllocatorSize);
    if (!m_Worker.Run(&WorkerMain, this))
        return false;
    // Named here, so that the thread carries its name from the moment Init answers.
    pthread_setname_np(m_Worker.GetPlatformThread().GetHandle(), "Worker Thread");
    m_Worker.SetPriority(ThreadPriority::BelowNormal);
    m_Running = true;
    return true;
}

bool CloudJobScheduler::Shutdown()
{
    if (!m_Running)
        return false;
    bool wake = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Stopping = true;
        wake = m_WorkerSleeping;
        m_WorkerSleeping = false;
    }
    if (wake)
        m_Wake.Signal();
    m_Worker.WaitForExit(false);
    m_Running = false;
    return true;
}

bool CloudJobScheduler::Schedule(CloudJobFunction function, void* userData)
{
    bool wake = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Stopping)
        {
            ErrorString("CloudJobScheduler: a job was scheduled while the scheduler is not running");
            return false;
        }
        m_Queue.push_back(Job{function, userData});
        wake = m_WorkerSleeping;
        m_WorkerSleeping = false;
    }
    if (wake)
        m_Wake.Signal();
    return true;
}

bool CloudJobScheduler::TakeJobs(dynamic_array<Job>& batch, bool& stop)
{
    Mutex::AutoLock lock(m_Mutex);
    stop = false;
    if (!m_Queue.empty())
    {
        batch.swap(m_Queue);
        return true;
    }
    if (m_Stopping)
        stop = true;
    else
        m_WorkerSleeping = true;
    return false;
}

void* CloudJobScheduler::WorkerMain(void* self)
{
    CloudJobScheduler& scheduler = *static_cast<CloudJobScheduler*>(self);
    dynamic_array<Job> batch(kMemCloudService);
    for (;;)
    {
        bool stop = false;
        if (scheduler.TakeJobs(batch, stop))
        {
            // Jobs these jobs schedule go to the queue and run in the next batch, after them.
            for (const Job& job : batch)
                job.function(job.userData);
            batch.clear();
            continue;
        }
        if (stop)
            return nullptr;
        if (!scheduler.m_Wake.WaitForSignal())
            return nullptr;
    }
}
