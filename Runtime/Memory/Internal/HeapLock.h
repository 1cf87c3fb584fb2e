#pragma once
// The lock of a heap: held for a few hundred nanoseconds at a time by threads that take turns on
// one heap, never taken twice by one thread. A waiter spins on a plain read first, which leaves
// the lock's line with its holder instead of pulling it over with a failed compare-exchange on
// every try, and sleeps on the lock word only when the holder takes longer (it may have been
// preempted).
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
    static const int kSpinReads = 128;

    __attribute__((noinline)) void LockContended()
    {
        for (int i = 0; i < kSpinReads; ++i)
        {
            __builtin_ia32_pause();
            if (TryLock())
                return;
        }
        // From here on the lock word says a thread may sleep, so whoever holds it wakes one.
        while (m_State.exchange(kSleepers, std::memory_order_seq_cst) != kFree)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAIT_PRIVATE, kSleepers, nullptr, nullptr, 0);
    }

    std::atomic<uint32_t> m_State{kFree};
};
