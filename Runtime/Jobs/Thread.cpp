#include "Runtime/Jobs/Thread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Jobs/Internal/SleepDuration.h"
#include "Runtime/Memory/MemoryManager.h"
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <time.h>

static const char* ThreadNameForMessages(const Thread* thread)
{
    return thread->GetName() != nullptr ? thread->GetName() : "";
}

void* ThreadStartRoutine(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(static_cast<size_t>(thread->m_TempAllocatorSize));
    // Processor masks and thread names are not applied on this platform.

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may destroy the Thread as soon as it sees running cleared: touch it no more.
    thread->m_Running.store(false);
    AtomicMemoryBarrier();
    GetMemoryManager().ThreadCleanup();
    return result;
}

bool PlatformThread::Create(Thread* thread, uint32_t stackSize, int32_t processorMask)
{
    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    pthread_attr_t* usedAttributes = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        usedAttributes = &attributes;
    }
    // pthread_create stores the handle before the thread starts, so a thread that joins
    // itself at once still sees its own handle.
    m_CreatorProcess = int32_t(getpid());
    int result = pthread_create(&m_Handle, usedAttributes, &ThreadStartRoutine, thread);
    if (usedAttributes != nullptr)
        pthread_attr_destroy(usedAttributes);
    if (result != 0)
    {
        ErrorStringFormat("Failed to create thread '%s' (%s)", ThreadNameForMessages(thread), strerror(result));
        m_Handle = 0;
        return false;
    }

    if (thread->GetPriority() != ThreadPriority::Normal)
        ApplyPriority(thread);
    return true;
}

void PlatformThread::ApplyPriority(Thread* thread)
{
    int policy = 0;
    sched_param parameters;
    if (pthread_getschedparam(m_Handle, &policy, &parameters) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);

    int target;
    switch (thread->GetPriority())
    {
        case ThreadPriority::Normal: target = m_DefaultPriority; break;
        case ThreadPriority::High: target = maximum; break;
        case ThreadPriority::BelowNormal: target = minimum + (m_DefaultPriority - minimum) / 2; break;
        default: target = minimum; break;
    }
    if (target == parameters.sched_priority)
        return;
    parameters.sched_priority = target;
    pthread_setschedparam(m_Handle, policy, &parameters);   // best effort
}

void PlatformThread::Join(Thread* thread)
{
    bool selfJoin = m_Handle != 0 && pthread_equal(m_Handle, pthread_self());
    if (selfJoin)
        ErrorStringFormat("***Thread '%s' tried to join itself!***", ThreadNameForMessages(thread));
    if (m_Handle == 0)
        return;
    // A forked child holds its parent's thread records but none of its threads: there is nothing
    // here to join, and waiting for the parent's thread would never end.
    if (m_CreatorProcess != int32_t(getpid()))
    {
        m_Handle = 0;
        return;
    }
    // Joining oneself can only fail with EDEADLK; it is reported as such without the call. Once
    // the handle is cleared nobody can join the thread any more, so it is detached to release
    // its own resources when it ends.
    int result = selfJoin ? EDEADLK : pthread_join(m_Handle, nullptr);
    if (result != 0)
        ErrorStringFormat("Error joining threads: %d", result);
    if (selfJoin)
        pthread_detach(m_Handle);
    m_Handle = 0;
}

bool Thread::Run(ThreadEntryFunction entry, void* userData, uint32_t stackSize, int32_t processorMask)
{
    // The memory manager is built on first use; make sure that happens here, before the new
    // thread asks it for a temporary allocator, and not on two new threads at once.
    GetMemoryManager();
    m_QuitRequested.store(false);
    m_UserData = userData;
    m_EntryPoint = entry;
    m_Running.store(true);
    if (!m_Thread.Create(this, stackSize, processorMask))
    {
        m_Running.store(false);
        return false;
    }
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true);
    AtomicMemoryBarrier();
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Thread.ApplyPriority(this);
}

void Thread::Sleep(double seconds)
{
    // The kernel lets a sleep run up to the thread's timer slack (50 microseconds by default)
    // past its end, so that wake-ups can be merged: a zero sleep, the job workers' yield, would
    // last that long and a 100-microsecond one half as long again. The thread asks for the
    // smallest slack once, before its first sleep.
    thread_local bool s_PreciseTimers = false;
    if (!s_PreciseTimers)
    {
        (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        s_PreciseTimers = true;
    }
    timespec duration = SleepDuration(seconds);
    nanosleep(&duration, nullptr);
}
