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
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Stopping = true;
    }
    m_Wake.Signal();
    m_Worker.WaitForExit(false);
    m_Running = false;
    return true;
}

bool CloudJobScheduler::Schedule(CloudJobFunction function, void* userData)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Stopping)
        {
            ErrorString("CloudJobScheduler: a job was scheduled while the scheduler is not running");
            return false;
        }
        m_Queue.push_back(Job{function, userData});
    }
    m_Wake.Signal();
    return true;
}

bool CloudJobScheduler::TakeJob(Job& job)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Next == m_Queue.size())
    {
        m_Queue.clear();
        m_Next = 0;
        return false;
    }
    job = m_Queue[m_Next++];
    return true;
}

void* CloudJobScheduler::WorkerMain(void* self)
{
    CloudJobScheduler& scheduler = *static_cast<CloudJobScheduler*>(self);
    for (;;)
    {
        Job job;
        while (scheduler.TakeJob(job))
            job.function(job.userData);
        {
            Mutex::AutoLock lock(scheduler.m_Mutex);
            if (scheduler.m_Stopping && scheduler.m_Next == scheduler.m_Queue.size())
                return nullptr;
        }
        if (!scheduler.m_Wake.WaitForSignal())
            return nullptr;
    }
}
