#pragma once
// The interface every allocator implements. The memory manager routes labels to allocators and
// asks them for blocks; each allocator keeps its own statistics and locks for itself.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // True when this allocator owned and released the block.
    virtual bool TryDeallocate(void* p)
    {
        if (!Contains(p))
            return false;
        Deallocate(p);
        return true;
    }
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    // Whether the allocator can serve the calling thread (only per-thread allocators say no).
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetAllocatorOverhead() const { return m_BookKeepingMemoryUsage; }
    virtual int32_t GetNumberOfAllocations() const { return m_NumAllocations; }

    // Gives the calling thread its own state in this allocator (per-thread allocators only).
    virtual void ThreadInitialize(BaseAllocator* allocator) {}
    // Releases what the calling thread holds in this allocator.
    virtual void ThreadCleanup() {}
    // Once-per-frame housekeeping; cleanup is true once at shutdown.
    virtual void FrameMaintenance(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    void RegisterAllocation(size_t size, size_t overhead);
    void RegisterDeallocation(size_t size, size_t overhead);
    void UpdatePeak(size_t total);

    // For allocators whose statistics only ever change under their own lock or on their one
    // owning thread: plain loads and stores instead of locked read-modify-writes, which would
    // dominate the cost of a small allocation. Readers on other threads still see whole values.
    void AddReservedMemorySingleWriter(size_t bytes) { Add(m_TotalReservedBytes, bytes); }
    void RemoveReservedMemorySingleWriter(size_t bytes) { Add(m_TotalReservedBytes, size_t(0) - bytes); }

    template<class T>
    static T Add(std::atomic<T>& value, T delta)
    {
        T result = T(value.load(std::memory_order_relaxed) + delta);
        value.store(result, std::memory_order_relaxed);
        return result;
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    std::atomic<int32_t> m_NumAllocations{0};
    std::atomic<size_t> m_TotalAllocatedBytes{0};
    std::atomic<size_t> m_TotalReservedBytes{0};
    std::atomic<size_t> m_PeakAllocatedBytes{0};
    std::atomic<size_t> m_BookKeepingMemoryUsage{0};
};
