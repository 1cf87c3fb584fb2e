#pragma once
// Per-frame data (dynamic geometry, constant-buffer contents) written by the CPU straight into
// host-visible buffers. VKUploadRing hands out space with one atomic add while its current chunk
// has room; a full chunk is retired and reused once the GPU has finished with it. Rings in memory
// that is not host-coherent report their written ranges to a VKMappedRangeFlushList, flushed in
// one call before each submission.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;
class VKUploadRing;

struct VKUploadChunk
{
    // Read by every allocating thread; kept off the cursor's cache line, which they all write.
    uint32_t size = 0;
    uint8_t* mapped = nullptr;                  // null when the host buffer could not be made
    VkBuffer boundBuffer = VK_NULL_HANDLE;      // what allocations bind: the device buffer in staging mode
    alignas(64) std::atomic<uint64_t> used{0};  // only grows; may pass size after a failed attempt
    alignas(64) uint32_t copied = 0;            // staging: end of what was copied to the device buffer
    uint32_t flushed = 0;                       // end of what was reported for flushing
    VKBufferResource* hostBuffer = nullptr;
    VKBufferResource* deviceBuffer = nullptr;   // staging only
};

// A null host pointer means the allocation failed; callers drop the write.
struct VKRingAllocation
{
    void* pointer = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;   // the device buffer in staging mode, else the host buffer
    uint64_t offset = 0;
    uint64_t size = 0;
};

class VKMappedRangeFlushList
{
public:
    // locking: ranges may come from several threads (graphics jobs).
    VKMappedRangeFlushList(bool locking, VkDevice device);
    void RegisterRing(VKUploadRing* ring);
    void AddRange(const VkMappedMemoryRange& range);
    // Before every submission: one vkFlushMappedMemoryRanges over the pending ranges.
    void FlushAll();
    // When a new frame begins (graphics jobs): drops the ranges listed before the previous frame
    // began. The rest stay listed, flushed again by this frame's submissions: one reported after
    // the last submission was never flushed, and one reserved by a thread still writing it may
    // have been flushed half-written.
    void StartFrame();
    // Before a chunk's buffer is released: its ranges must not be flushed after that.
    void ForgetRanges(VkDeviceMemory memory, uint64_t offset, uint64_t size);
    bool HasRings() const { return !m_Rings.empty(); }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    void Lock();
    void Unlock();

    bool m_Locking;
    VkDevice m_Device;
    std::atomic<int32_t> m_LockCount{0};
    Semaphore m_Semaphore;
    dynamic_array<VkMappedMemoryRange> m_Pending{kMemGfxDevice};
    size_t m_ListedBeforeFrame = 0;   // the first ones in m_Pending, listed before this frame began
    dynamic_array<VkMappedMemoryRange> m_Snapshot{kMemGfxDevice};
    dynamic_array<VKUploadRing*> m_Rings{kMemGfxDevice};
};

class VKUploadRing
{
public:
    // memoryMode 1 prefers host-cached memory; staging copies into a device-local buffer first.
    VKUploadRing(VKBufferAllocator& allocator, VkBufferUsageFlags usage, uint32_t size, bool staging, uint32_t alignment,
        int32_t memoryMode, VKMappedRangeFlushList* flushList);
    ~VKUploadRing();
    VKUploadRing(const VKUploadRing&) = delete;
    VKUploadRing& operator=(const VKUploadRing&) = delete;

    // The size field of the result stays 0. Inline: the common case is one atomic add.
    VKRingAllocation Allocate(uint64_t size, VKCommandBuffer* cmd, uint64_t fenceValue)
    {
        size = AlignSize(size);
        VKUploadChunk* chunk = m_Current.load(std::memory_order_acquire);
        uint64_t old = chunk->used.fetch_add(size, std::memory_order_acq_rel);
        if (old + size <= chunk->size && chunk->mapped != nullptr)
            return VKRingAllocation{chunk->mapped + old, chunk->boundBuffer, old, 0};
        return AllocateSlow(size, cmd, fenceValue);
    }
    VKRingAllocation AllocateSized(uint64_t size, VKCommandBuffer* cmd, uint64_t fenceValue);
    VKRingAllocation AllocateNoCommandBuffer(uint64_t size, uint64_t fenceValue);
    // Reports the written, not yet flushed part of the current chunk; answers its end.
    uint32_t Flush();
    uint32_t FlushLocked();
    void Submit(VKCommandBuffer* cmd);
    void SubmitLocked(VKCommandBuffer* cmd);

    bool IsNonCoherent() const { return m_NonCoherent; }
    // For tests.
    uint32_t GetCurrentChunkSize() const { return m_Current.load(std::memory_order_acquire)->size; }
    uint32_t GetChunksCreated() const { return m_ChunksCreated.load(std::memory_order_relaxed); }
    size_t GetRetiredCount() const { return m_Retired.size(); }
    const VKUploadChunk* GetCurrentChunk() const { return m_Current.load(std::memory_order_acquire); }

private:
    uint64_t AlignSize(uint64_t size) const
    {
        if (m_AlignmentMask != 0 || m_Alignment == 1)
            return (size + m_AlignmentMask) & ~m_AlignmentMask;
        return (size + m_Alignment - 1) / m_Alignment * m_Alignment;
    }
    // Under the mutex: another look at the current chunk, then the next chunk. size is aligned.
    VKRingAllocation AllocateSlow(uint64_t size, VKCommandBuffer* cmd, uint64_t fenceValue);
    bool TryAllocate(VKUploadChunk& chunk, uint64_t size, VKRingAllocation& result);
    VKUploadChunk* TakeChunk(uint64_t size);
    VKUploadChunk* CreateChunk(uint32_t size);
    void ReleaseChunk(VKUploadChunk* chunk);

    std::atomic<VKUploadChunk*> m_Current{nullptr};
    dynamic_array<VKUploadChunk*> m_Retired{kMemGfxDevice};   // oldest first
    // Chunks dropped for being too small. Their buffers are released, but an allocating thread
    // may still hold the chunk it read before the switch and add to its cursor, so the records
    // themselves live as long as the ring (one per growth, few).
    dynamic_array<VKUploadChunk*> m_Discarded{kMemGfxDevice};
    int32_t m_MemoryMode;
    bool m_Staging;
    VKBufferAllocator& m_Allocator;
    VkBufferUsageFlags m_Usage;
    Mutex m_Mutex;
    uint32_t m_Alignment;
    uint64_t m_AlignmentMask;   // alignment - 1 when it is a power of two (every adapter's are), else 0
    bool m_NonCoherent = false;
    VKMappedRangeFlushList* m_FlushList;
    std::atomic<uint32_t> m_ChunksCreated{0};
};
