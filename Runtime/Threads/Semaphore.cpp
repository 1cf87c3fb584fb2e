#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/FailureReport.h"
#include <cerrno>
#include <cstring>

static bool ReportSemaphoreCallFailure(const char* verb)
{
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
    for (int i = 0; i < count; ++i)
    {
        if (!WaitForSignal())
            return false;
    }
    return true;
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
    for (int i = 0; i < count; ++i)
    {
        if (!Signal())
            return false;
    }
    return true;
}
