#pragma once
// The blocks behind the chunked command streams that job threads record into. Blocks of the
// standard size are kept when released and handed out again, so that steady-state recording
// allocates nothing; other sizes go straight to the job allocator. Lock-free: job threads take
// blocks while writing and the render worker gives them back while reading.
#include <atomic>
#include <cstdint>

class AtomicStack;

class StreamBlockPool
{
public:
    static const uint32_t kBlockSize = 128 * 1024;

    StreamBlockPool();
    ~StreamBlockPool();
    StreamBlockPool(const StreamBlockPool&) = delete;
    StreamBlockPool& operator=(const StreamBlockPool&) = delete;

    void* Allocate(uint64_t size);
    void Free(void* block, uint64_t size);
    // Frees every cached block and spare node (device shutdown); blocks in use stay valid.
    void Trim();

    // Blocks of the standard size the pool owns: cached ones and those handed out.
    int32_t GetCachedBlockCount() const { return m_CachedBlocks.load(std::memory_order_relaxed); }
    int32_t GetAllocationCount() const { return m_Allocations.load(std::memory_order_relaxed); }
    int32_t GetReleaseCount() const { return m_Releases.load(std::memory_order_relaxed); }

private:
    AtomicStack* m_FreeBlocks;
    AtomicStack* m_SpareNodes;
    std::atomic<int32_t> m_CachedBlocks{0};
    std::atomic<int32_t> m_Operations{0};
    std::atomic<int32_t> m_Allocations{0};
    std::atomic<int32_t> m_Releases{0};
};

// The process-wide pool, and its allocation pair in the form chunked command streams take.
StreamBlockPool& GetStreamBlockPool();
void* AllocateStreamBlock(uint64_t size);
void FreeStreamBlock(void* block, uint64_t size);
