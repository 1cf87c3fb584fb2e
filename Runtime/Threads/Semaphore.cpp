/*
 * Wraps the POSIX semaphore calls so that signal interruptions stay hidden from callers and other
 * failures are logged and returned as false. Signal issues a memory barrier before it posts, and
 * the waiting and taking methods issue one after they succeed, so the order of barrier and
 * semaphore call matters on both sides.
 */
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/FailureReport.h"
#include <cerrno>
#include <cstring>
#include <ctime>

static bool ReportSemaphoreCallFailure(const char* verb)
{
    // Saved first, because the calls that follow may overwrite errno.
    int error = errno;
    LOW_LEVEL_ERROR("Failed to %s a semaphore (%s)\n", verb, strerror(error));
    return false;
}

bool Semaphore::Create()
{
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        return ReportSemaphoreCallFailure("open");
    return true;
}

bool Semaphore::Destroy()
{
    if (sem_destroy(&m_Semaphore) != 0)
        return ReportSemaphoreCallFailure("destroy");
    return true;
}

bool Semaphore::WaitForSignal()
{
    // A signal handler interrupts sem_wait whatever its restart flag says: resume the wait.
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno != EINTR)
            return ReportSemaphoreCallFailure("wait on");
    }
    AtomicMemoryBarrier();
    return true;
}

bool Semaphore::WaitForSignal(int count)
{
    // A failure part way leaves the signals already taken consumed. A count of zero or less
    // returns true at once.
    for (int i = 0; i < count; ++i)
    {
        if (!WaitForSignal())
            return false;
    }
    return true;
}

bool Semaphore::WaitForSignal(double timeoutSeconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Negative and NaN timeouts become 0, which still takes a signal that is already posted.
    const double clamped = timeoutSeconds > 0.0 ? timeoutSeconds : 0.0;
    const long long wholeSeconds = static_cast<long long>(clamped);
    deadline.tv_sec += static_cast<time_t>(wholeSeconds);
    deadline.tv_nsec += static_cast<long>((clamped - static_cast<double>(wholeSeconds)) * 1e9);
    // The nanoseconds must stay below one second or the wait rejects the deadline. At 10.9 s with
    // a timeout of 1.25 s, the sums are 11 s and 1150000000 ns, carried to 12 s and 150000000 ns.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The absolute deadline makes a resumed wait keep the original limit.
    while (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) != 0)
    {
        if (errno == ETIMEDOUT)
            return false;
        if (errno != EINTR)
            return ReportSemaphoreCallFailure("wait on");
    }
    AtomicMemoryBarrier();
    return true;
}

int Semaphore::TakeAllSignals()
{
    int taken = 0;
    for (;;)
    {
        // An interrupted try is repeated; any other error, such as EAGAIN at count zero, ends the
        // loop.
        if (sem_trywait(&m_Semaphore) == 0)
            ++taken;
        else if (errno != EINTR)
            break;
    }
    AtomicMemoryBarrier();
    return taken;
}

bool Semaphore::TryTakeSignal()
{
    for (;;)
    {
        if (sem_trywait(&m_Semaphore) == 0)
        {
            AtomicMemoryBarrier();
            return true;
        }
        if (errno != EINTR)
            return false;
    }
}

bool Semaphore::Signal()
{
    AtomicMemoryBarrier();
    if (sem_post(&m_Semaphore) != 0)
        return ReportSemaphoreCallFailure("post to");
    return true;
}

bool Semaphore::Signal(int count)
{
    // Posts made before a failure stay posted, so false does not mean that no waiter was woken.
    for (int i = 0; i < count; ++i)
    {
        if (!Signal())
            return false;
    }
    return true;
}
