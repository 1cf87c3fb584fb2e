#pragma once
// A reader-writer spin lock on one signed word, for short read-mostly sections (registries that
// many threads read and that change rarely). The word counts the readers inside; a writer holds
// it at -15, a value no reader count reaches.
//   reader: compare-exchange from n to n + 1, pausing and retrying while the word is -15;
//           leaves by an atomic decrement.
//   writer: compare-exchange from 0 to -15, pausing and retrying; leaves by storing 0.
// Not recursive in either mode. Not writer-preferring: a steady stream of readers keeps a writer
// spinning, so hold it only around a few instructions' worth of work.
// The width of the word is the user's choice (a 64-bit word, or a 32-bit one where the lock sits
// in a packed record); the protocol is the same.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/LockGuards.h"
#include "Runtime/Threads/AtomicOps.h"

template<class Word>
class BasicReadWriteSpinLock
{
public:
    static constexpr Word kWriterHeld = -15;

    BasicReadWriteSpinLock() = default;
    BasicReadWriteSpinLock(const BasicReadWriteSpinLock&) = delete;
    BasicReadWriteSpinLock& operator=(const BasicReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        Word current = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (current == kWriterHeld)
            {
                AtomicPause();
                current = m_Word.load(std::memory_order_relaxed);
            }
            else if (m_Word.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        Word expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
        {
            expected = 0;
            AtomicPause();
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    // The raw word: the reader count, or kWriterHeld. For diagnostics; stale once read.
    Word GetWord() const { return m_Word.load(std::memory_order_relaxed); }

    typedef ReadLockGuard<BasicReadWriteSpinLock> AutoReadLock;
    typedef WriteLockGuard<BasicReadWriteSpinLock> AutoWriteLock;

private:
    std::atomic<Word> m_Word{0};
};

typedef BasicReadWriteSpinLock<int64_t> ReadWriteSpinLock;
typedef BasicReadWriteSpinLock<int32_t> ReadWriteSpinLock32;
