/*
 * Hands out allocator identifiers and keeps the shared statistics with relaxed atomics: concurrent
 * updates are not lost, but a reader may catch the counters out of step with one another.
 */
#include "Runtime/Memory/BaseAllocator.h"

static std::atomic<int32_t> s_NextAllocatorIdentifier{1};

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
{
}

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead)
{
    m_NumAllocations.fetch_add(1, std::memory_order_relaxed);
    size_t total = m_TotalAllocatedBytes.fetch_add(size, std::memory_order_relaxed) + size;
    m_BookKeepingMemoryUsage.fetch_add(overhead, std::memory_order_relaxed);
    UpdatePeak(total);
}

void BaseAllocator::UpdatePeak(size_t total)
{
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has recorded one at least as high.
    while (total > peak && !m_PeakAllocatedBytes.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {}
}


void BaseAllocator::RegisterDeallocation(size_t size, size_t overhead)
{
    m_NumAllocations.fetch_sub(1, std::memory_order_relaxed);
    m_TotalAllocatedBytes.fetch_sub(size, std::memory_order_relaxed);
    m_BookKeepingMemoryUsage.fetch_sub(overhead, std::memory_order_relaxed);
}
