/*
 * Packs the whole lock state into one 64-bit word, so that each entry or exit decides in a single
 * atomic step whether the thread runs, sleeps or wakes others. The two semaphores carry only the
 * wake-ups: a thread that counted itself as queued takes one post, and the thread that leaves
 * sends exactly the posts that its own state change calls for.
 */
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/FailureReport.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
const uint64_t kFieldMask = (uint64_t(1) << 21) - 1;
const int kWaitingShift = 21;
const int kWriterShift = 42;

inline uint64_t Active(uint64_t s) { return s & kFieldMask; }
inline uint64_t Waiting(uint64_t s) { return (s >> kWaitingShift) & kFieldMask; }
// Writers are the top field, so the shift alone isolates them and no mask is needed.
inline uint64_t Writers(uint64_t s) { return s >> kWriterShift; }

void ReportSemaphoreFailure(const char* verb)
{
    LOW_LEVEL_CONSOLE("Failed to %s a semaphore (%s)\n", verb, strerror(errno));
}

ReadWriteLock::WaitFunction s_Wait = &sem_wait;

void WaitOn(sem_t& semaphore)
{
    // Interruptions are retried. Any other failure ends the process: going on as if woken would
    // let a reader in beside a writer, or two writers together, and corrupt what the lock guards.
    while (s_Wait(&semaphore) != 0)
    {
        if (errno == EINTR)
            continue;
        LOW_LEVEL_FATAL("Failed to wait on a semaphore (%s)", strerror(errno));
        std::abort();
    }
}

void Post(sem_t& semaphore)
{
    if (sem_post(&semaphore) != 0)
        ReportSemaphoreFailure("post to");
}
} // namespace

ReadWriteLock::ReadWriteLock() : m_Status(0)
{
    if (sem_init(&m_ReaderSemaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open");
    if (sem_init(&m_WriterSemaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open");
}

ReadWriteLock::~ReadWriteLock()
{
    if (sem_destroy(&m_WriterSemaphore) != 0)
        ReportSemaphoreFailure("destroy");
    if (sem_destroy(&m_ReaderSemaphore) != 0)
        ReportSemaphoreFailure("destroy");
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        // The choice between queueing and entering is part of the exchange: a failed exchange
        // reloads old, and the choice is made again from the fresh state.
        next = Writers(old) != 0 ? old + (uint64_t(1) << kWaitingShift) : old + 1;
    }
    while (!m_Status.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));
    if (Writers(old) != 0)
        WaitOn(m_ReaderSemaphore);
}

void ReadWriteLock::ReadUnlock()
{
    // The old value still includes this reader, so 1 means it was the last one out and must wake a
    // queued writer. An unmatched call would borrow from the waiting field.
    uint64_t old = m_Status.fetch_sub(1, std::memory_order_release);
    if (Active(old) == 1 && Writers(old) != 0)
        Post(m_WriterSemaphore);
}

void ReadWriteLock::WriteLock()
{
    // The writer is counted before it sleeps, which makes later readers queue behind it.
    uint64_t old = m_Status.fetch_add(uint64_t(1) << kWriterShift, std::memory_order_acquire);
    if (Active(old) != 0 || Writers(old) != 0)
        WaitOn(m_WriterSemaphore);
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = old - (uint64_t(1) << kWriterShift);
        uint64_t waiting = Waiting(old);
        // Waiting readers become the active ones in the same step. With 2 writers and 2 waiting
        // readers, the word becomes 1 writer, 0 waiting and 2 active; two reader posts follow, and
        // the last of those readers wakes the writer.
        if (waiting != 0)
            next = (next & ~((kFieldMask << kWaitingShift) | kFieldMask)) | waiting;
    }
    while (!m_Status.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    uint64_t readers = Active(next);
    if (readers != 0)
    {
        for (uint64_t i = 0; i < readers; ++i)
            Post(m_ReaderSemaphore);
    }
    else if (Writers(next) != 0)
        Post(m_WriterSemaphore);
}

void ReadWriteLock::SetWaitFunctionForTests(WaitFunction wait)
{
    s_Wait = wait != nullptr ? wait : &sem_wait;
}
