#pragma once
// Bump allocator for memory that jobs hand from thread to thread within a few frames. Blocks are
// shared by all threads and recycled once their last allocation is freed; allocations still alive
// four frames later are reported as leaks, unless the allocator holds data for as long as its
// reader keeps it (LinearAllocationLifetime). Requests that do not fit go to "TempOverflow".
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

// How long an allocation is expected to live, which decides what frame maintenance reports.
enum class LinearAllocationLifetime
{
    // Freed within four frames: an allocation still alive after that is reported as a leak.
    kFrames,
    // Held until its reader frees it, however many frames that takes (a message the game has not
    // read yet): only what is still allocated at shutdown is reported.
    kUntilFreed,
};

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr int32_t kFrameSlots = 4;
    // Headers keep the block index in 8 bits.
    static constexpr int32_t kMaxBlocks = 256;
    static constexpr MemLabelIdentifier kOverflowLabel = kMemTempOverflow;

    // Takes the first block from the system at once.
    ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlocks, const char* name,
                              LinearAllocationLifetime lifetime = LinearAllocationLifetime::kFrames);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer that is not a live allocation of this allocator (a second free, for instance) is
    // reported and otherwise ignored.
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    // Advances the frame slot and reports allocations made four frames ago that are still alive
    // (for kFrames allocators); with cleanup (once, at shutdown) also reports every block that still holds allocations.
    void FrameMaintenance(bool cleanup) override;

    int32_t GetBlockCount() const { return m_BlockCount.load(std::memory_order_relaxed); }
    int32_t GetBlockSize() const { return m_BlockSize; }

private:
    struct Block
    {
        char* memory;
        // Low 32 bits: bytes used; high 32 bits: live allocations. One word, so that a block is
        // recycled (reset to 0) only when no allocation is being placed in it at that moment.
        std::atomic<uint64_t> state;
    };

    [[nodiscard]] bool SwitchToFreshBlock(int32_t current);
    bool TryRecycle(int32_t index);

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock{-1};
    std::atomic<int32_t> m_BlockCount{0};
    std::atomic<int32_t> m_OverflowCount{0};
    int32_t m_BlockSize;
    int32_t m_MaxBlocks;
    LinearAllocationLifetime m_Lifetime;
    Mutex m_Mutex;
    std::atomic<int32_t> m_CurrentFrame{0};
    std::atomic<int32_t> m_FrameAllocations[kFrameSlots];
};
