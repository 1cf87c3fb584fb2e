#include "Runtime/GI/Enlighten/GIWorkerThreadGroup.h"
#include <pthread.h>
#include <sched.h>
#include <cstdlib>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/Semaphore.h"

void WaitForGISemaphore(Semaphore& semaphore)
{
    // A phase's posts follow each other within microseconds, and a sleep and wake-up costs more
    // than many a phase's work: look for the post between a few yields of the processor first,
    // which also leaves it to any other thread that is ready.
    const int kYieldsBeforeSleeping = 50;
    for (int i = 0; i < kYieldsBeforeSleeping; ++i)
    {
        if (semaphore.TryTakeSignal())
            return;
        sched_yield();
    }
    // The semaphore resumes interrupted waits itself and logs any other failure.
    if (semaphore.WaitForSignal())
        return;
    LOW_LEVEL_FATAL("The GI worker threads cannot go on without their semaphores");
    std::abort();
}

GIWorkerThreadGroup::GIWorkerThreadGroup(int32_t threadCount)
    : m_ThreadCount(threadCount), m_Threads(kMemDynamicArray), m_Contexts(kMemDynamicArray)
{
}

GIWorkerThreadGroup* GIWorkerThreadGroup::Create(int32_t threadCount)
{
    return TOVAN_NEW_ALIGNED(GIWorkerThreadGroup, kMemGI, 16)(threadCount < 0 ? 0 : threadCount);
}

GIWorkerThreadGroup::~GIWorkerThreadGroup()
{
    StopThreads();
    m_Threads.clear_dealloc();
    m_Contexts.clear_dealloc();
}

void GIWorkerThreadGroup::Release()
{
    TOVAN_DELETE(this, kMemGI);
}

void* GIWorkerThreadGroup::WorkerMain(void* argument)
{
    Context& context = *static_cast<Context*>(argument);
    Thread& thread = *context.thread;
    // The engine's thread name is for messages only; the process listing shows this one.
    pthread_setname_np(pthread_self(), "EnlightenWorker");
    PrintConsole("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(Thread::GetCurrentThreadID()),
                 static_cast<int>(thread.GetPriority()));
    for (;;)
    {
        if (thread.IsQuitSignaled())
            return nullptr;
        WaitForGISemaphore(*context.wake);
        if (thread.IsQuitSignaled())
            return nullptr;
        if (Enlighten::ThreadGroupTask* task = context.task)
        {
            bool more, stop;
            do
            {
                more = Enlighten::RunNextWorkItem(task->worker, task->threadIndex);
                stop = task->stopQuery != nullptr && task->stopQuery->ShouldStop();
            } while (more && !stop);
        }
        context.task = nullptr;
        // Surplus wakes must not carry into the next phase.
        context.wake->Destroy();
        context.wake->Create();
        context.done->Signal();
    }
}

void GIWorkerThreadGroup::StartThreads()
{
    StopThreads();
    const size_t n = static_cast<size_t>(m_ThreadCount);
    m_Threads.resize_initialized(n, nullptr);
    m_Contexts.resize_initialized(n, nullptr);
    for (size_t i = 0; i < n; ++i)
    {
        m_Threads[i] = TOVAN_NEW_ALIGNED(Thread, kMemGI, 16)();
        Context* context = TOVAN_NEW_ALIGNED(Context, kMemGI, 16)();
        context->wake = TOVAN_NEW(Semaphore, kMemGI)();
        context->done = TOVAN_NEW(Semaphore, kMemGI)();
        m_Contexts[i] = context;
    }
    PrintConsole("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (size_t i = 0; i < n; ++i)
    {
        Context& context = *m_Contexts[i];
        context.task = nullptr;
        context.thread = m_Threads[i];
        context.wake->Destroy();
        context.wake->Create();
        m_Threads[i]->SetName("EnlightenWorker");
        // Set before the start (the thread is created with it): a thread setting its own
        // priority would race with its creator, which applies the priority as it creates it.
        m_Threads[i]->SetPriority(ThreadPriority::BelowNormal);
        if (!m_Threads[i]->Run(&WorkerMain, &context, 0, -1))
            ErrorString("Could not start an EnlightenWorker thread");
    }
}

void GIWorkerThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        m_Threads[i]->SignalQuit();
        if (i < m_Contexts.size() && m_Contexts[i] != nullptr)
            m_Contexts[i]->wake->Signal();
        m_Threads[i]->WaitForExit(false);
    }
    for (Thread*& thread : m_Threads)
    {
        TOVAN_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (Context*& context : m_Contexts)
    {
        if (context == nullptr)
            continue;
        TOVAN_DELETE(context->done, kMemGI);
        TOVAN_DELETE(context->wake, kMemGI);
        TOVAN_DELETE(context, kMemGI);
        context = nullptr;
    }
}

void GIWorkerThreadGroup::RunTaskOnAllThreads(Enlighten::ThreadGroupTask* tasks, const char*)
{
    const size_t n = m_Contexts.size();
    for (size_t i = 0; i < n; ++i)
    {
        Context& context = *m_Contexts[i];
        context.task = &tasks[i];
        context.done->Destroy();
        context.done->Create();
        context.wake->Signal();
    }
    for (size_t i = 0; i < n; ++i)
        WaitForGISemaphore(*m_Contexts[i]->done);
}
