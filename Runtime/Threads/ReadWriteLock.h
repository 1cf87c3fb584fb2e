#pragma once
// A sleeping reader/writer lock, for data that is read often and held long enough that spinning
// would waste a processor (the file system's handler list). Short read-mostly sections use
// ReadWriteSpinLock instead. Readers share, a writer is alone. Writer-preferring: a reader
// that arrives while a writer is active or waiting queues behind it, and a leaving writer hands
// the lock to all queued readers at once. Entering and leaving is one compare-exchange when
// readers and writers do not meet; only then do threads sleep on the two semaphores.
// Not recursive: a thread holding it must not take it again in either mode. A wait that fails for
// any reason but a signal ends the process with a fatal error.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/LockGuards.h"
#include <semaphore.h>

class ReadWriteLock
{
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // For tests that make a wait fail: the semaphore wait every lock of the process uses
    // (null restores the system's).
    typedef int (*WaitFunction)(sem_t*);
    static void SetWaitFunctionForTests(WaitFunction wait);

    typedef ReadLockGuard<ReadWriteLock> AutoReadLock;
    typedef WriteLockGuard<ReadWriteLock> AutoWriteLock;

private:
    // Bits 0-20 active readers, 21-41 waiting readers, 42-63 writers (active and waiting).
    std::atomic<uint64_t> m_Status;
    sem_t m_ReaderSemaphore;
    sem_t m_WriterSemaphore;
};
