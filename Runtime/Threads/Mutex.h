#pragma once
// Recursive mutex: the owning thread may lock it again and unlocks it as often.
#include <pthread.h>

class Mutex
{
public:
    Mutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    // For locks that are held a few hundred nanoseconds at a time by threads that contend for
    // them: a short spin of tries first saves the sleep and the wake, system calls that cost far
    // more than the wait itself. After about a microsecond the thread blocks as Lock does.
    void LockAfterBriefSpin()
    {
        for (int attempt = 0; attempt < kBriefSpinAttempts; ++attempt)
        {
            if (TryLock())
                return;
            for (int i = 0; i < kPausesPerAttempt; ++i)
                __builtin_ia32_pause();
        }
        Lock();
    }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }
    // True when another thread holds it; the owner itself sees false.
    bool IsLocked()
    {
        if (!TryLock())
            return true;
        Unlock();
        return false;
    }
    // Waits until the current owner has released the mutex.
    void BlockUntilUnlocked()
    {
        Lock();
        Unlock();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    static const int kBriefSpinAttempts = 16;
    static const int kPausesPerAttempt = 4;
    pthread_mutex_t m_Mutex;
};
