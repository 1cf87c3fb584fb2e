#pragma once
// The lock of a heap: held for a few hundred nanoseconds at a time by threads that take turns on
// one heap, and never taken twice by one thread, so it keeps no owner or count as a recursive
// mutex does. A waiter tries a few times, pausing between tries, and then sleeps on the lock word
// (the holder may have been preempted); an unlock makes a system call only when a thread may be
// asleep.
#include <atomic>
#include <cstdint>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

class HeapLock
{
public:
    HeapLock() = default;
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

    bool TryLock()
    {
        uint32_t expected = kFree;
        return m_State.load(std::memory_order_relaxed) == kFree &&
               m_State.compare_exchange_strong(expected, kHeld, std::memory_order_seq_cst, std::memory_order_relaxed);
    }
    void Lock()
    {
        if (!TryLock())
            LockContended();
    }
    // Every change of the lock word is sequentially consistent, like IsHeld: a thread that
    // publishes work for the holder and then finds the lock held can rely on the holder (or a
    // later one) seeing that work after it unlocked.
    void Unlock()
    {
        if (m_State.exchange(kFree, std::memory_order_seq_cst) == kSleepers)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    bool IsHeld() const { return m_State.load(std::memory_order_seq_cst) != kFree; }

private:
    static const uint32_t kFree = 0;
    static const uint32_t kHeld = 1;
    // Held, and a thread may be asleep waiting for it: the unlock wakes one.
    static const uint32_t kSleepers = 2;
    // About a microsecond of tries: the holders of a heap lock run a few hundred nanoseconds,
    // and a longer spin only keeps another thread of the same core from its work.
    static const int kSpinAttempts = 16;
    static const int kPausesPerAttempt = 4;

    __attribute__((noinline)) void LockContended()
    {
        for (int attempt = 0; attempt < kSpinAttempts; ++attempt)
        {
            uint32_t expected = kFree;
            if (m_State.compare_exchange_strong(expected, kHeld, std::memory_order_seq_cst, std::memory_order_relaxed))
                return;
            for (int i = 0; i < kPausesPerAttempt; ++i)
                __builtin_ia32_pause();
        }
        // From here on the lock word says a thread may sleep, so whoever holds it wakes one.
        while (m_State.exchange(kSleepers, std::memory_order_seq_cst) != kFree)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAIT_PRIVATE, kSleepers, nullptr, nullptr, 0);
    }

    std::atomic<uint32_t> m_State{kFree};
};
