/*
 * Allocates device memory and binds it to buffers and images. The default allocator makes one
 * Vulkan allocation per request, while the block allocator cuts blocks out of large chunks, with
 * one pool per memory type, and turns to the default one for whatever a pool cannot serve. The
 * block handle in an allocation tells Free which of the two it came from. Pools and chunks are
 * made on first use under a mutex and published through atomics, so later lookups take no lock.
 */
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include <atomic>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
VKDefaultMemoryAllocator s_DefaultMemoryAllocator;
}

VKMemoryAllocator* GetDefaultMemoryAllocator()
{
    return &s_DefaultMemoryAllocator;
}

// The alignment goes unused because each allocation starts at offset 0 of its own device memory,
// which Vulkan aligns for any resource. Failure gives an empty allocation with null memory.
VKMemoryAllocation VKDefaultMemoryAllocator::Allocate(VkDevice device, const VkMemoryType* memoryTypes, uint64_t size, uint32_t memoryTypeIndex, uint64_t)
{
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = memoryTypeIndex;
    VKMemoryAllocation allocation;
    if (vkAllocateMemory(device, &info, nullptr, &allocation.memory) != VK_SUCCESS || allocation.memory == VK_NULL_HANDLE)
        return VKMemoryAllocation();
    allocation.size = size;
    // Every Vulkan allocation of the device, chunks and dedicated ones alike, passes here.
    GetMemoryManager().RegisterExternalAllocation(kMemGPUMemory, size_t(size));
    allocation.propertyFlags = memoryTypes[memoryTypeIndex].propertyFlags;
    allocation.memoryTypeIndex = memoryTypeIndex;
    if ((allocation.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0)
    {
        // Host-visible memory is mapped once and stays mapped until Free. A failed mapping does
        // not fail the allocation; callers see a null pointer in mapped.
        if (vkMapMemory(device, allocation.memory, 0, VK_WHOLE_SIZE, 0, &allocation.mapped) != VK_SUCCESS)
            allocation.mapped = nullptr;
    }
    return allocation;
}

// An empty allocation passes through without effect, which lets the pool destructor hand over the
// records of chunks that were never made.
void VKDefaultMemoryAllocator::Free(VkDevice device, const VKMemoryAllocation& allocation)
{
    if (allocation.mapped != nullptr)
        vkUnmapMemory(device, allocation.memory);
    if (allocation.memory != VK_NULL_HANDLE)
    {
        vkFreeMemory(device, allocation.memory, nullptr);
        GetMemoryManager().UnregisterExternalAllocation(kMemGPUMemory, size_t(allocation.size));
    }
}

// The chunks of one memory type and the buddy allocator that divides them. Both arrays get their
// full size at construction and must never be resized: chunks points into records, and other
// threads read them without the lock.
struct VKBlockMemoryAllocator::Pool
{
    explicit Pool(VkDevice owner, int32_t chunkCount)
        : device(owner), records(size_t(chunkCount), VKMemoryAllocation(), kMemGfxDevice), chunks(size_t(chunkCount), nullptr, kMemGfxDevice) {}
    Mutex mutex;   // chunk creation
    VkDevice device;
    BuddyAllocator buddy;
    dynamic_array<VKMemoryAllocation> records;
    // Null until the chunk was made; published after its record is complete. A chunk whose
    // allocation failed is published with a null memory and never tried again.
    dynamic_array<const VKMemoryAllocation*> chunks;
    uint32_t memoryTypeIndex = 0;
};

VKBlockMemoryAllocator::VKBlockMemoryAllocator(int32_t minimumBlock, int32_t maximumBlock, int32_t chunkCount)
    : m_MinimumBlock(minimumBlock), m_MaximumBlock(maximumBlock), m_ChunkCount(chunkCount)
{
}

// Frees the chunks whole, including any blocks still handed out, so every resource bound to them
// must be gone and no other thread may be using the allocator.
VKBlockMemoryAllocator::~VKBlockMemoryAllocator()
{
    for (Pool*& pool : m_Pools)
    {
        if (pool == nullptr)
            continue;
        for (const VKMemoryAllocation& record : pool->records)
            GetDefaultMemoryAllocator()->Free(pool->device, record);
        TOVAN_DELETE(pool, kMemGfxDevice);
        pool = nullptr;
    }
}

// The caller holds the pool's mutex. The record is filled before the release store, so a thread
// that sees the pointer also sees the finished record.
void VKBlockMemoryAllocator::CreateChunk(Pool& pool, const VkMemoryType* memoryTypes, uint32_t chunk)
{
    pool.records[chunk] = GetDefaultMemoryAllocator()->Allocate(pool.device, memoryTypes, uint64_t(m_MaximumBlock), pool.memoryTypeIndex, 0);
    std::atomic_ref<const VKMemoryAllocation*>(pool.chunks[chunk]).store(&pool.records[chunk], std::memory_order_release);
}

const VKMemoryAllocation* VKBlockMemoryAllocator::GetChunk(Pool& pool, const VkMemoryType* memoryTypes, uint32_t chunk)
{
    std::atomic_ref<const VKMemoryAllocation*> slot(pool.chunks[chunk]);
    const VKMemoryAllocation* record = slot.load(std::memory_order_acquire);
    if (record != nullptr)
        return record;
    Mutex::AutoLock lock(pool.mutex);
    // Another thread may have made the chunk while this one waited for the lock; without the
    // second look it would be allocated twice.
    record = slot.load(std::memory_order_acquire);
    if (record == nullptr)
    {
        CreateChunk(pool, memoryTypes, chunk);
        record = slot.load(std::memory_order_acquire);
    }
    return record;
}

// Finds or makes the pool of a memory type. The first request's alignment helps fix the smallest
// block for good: with a minimum of 256 and a first alignment of 1024 it becomes 1024. Later
// alignments are ignored here, and Allocate checks them against the pool.
VKBlockMemoryAllocator::Pool* VKBlockMemoryAllocator::GetPool(VkDevice device, const VkMemoryType* memoryTypes, uint32_t memoryTypeIndex, uint64_t alignment)
{
    std::atomic_ref<Pool*> slot(m_Pools[memoryTypeIndex]);
    Pool* pool = slot.load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    Mutex::AutoLock lock(m_Mutex);
    pool = slot.load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    pool = TOVAN_NEW(Pool, kMemGfxDevice)(device, m_ChunkCount);
    pool->memoryTypeIndex = memoryTypeIndex;
    uint64_t minimum = alignment > uint64_t(m_MinimumBlock) ? alignment : uint64_t(m_MinimumBlock);
    pool->buddy.Initialize(kMemGfxDevice, uint32_t(minimum), uint32_t(m_MaximumBlock), uint32_t(m_ChunkCount));
    {
        // A pool another thread sees always has chunk 0.
        Mutex::AutoLock chunkLock(pool->mutex);
        CreateChunk(*pool, memoryTypes, 0);
    }
    // Published last, since threads that find the pool here use its buddy allocator at once.
    slot.store(pool, std::memory_order_release);
    return pool;
}

// Takes a block from the type's pool, and gives the request its own device memory if the alignment
// is too large, no block is free or the chunk could not be made. An empty allocation comes back
// only when the type index is out of range or that last resort fails too.
VKMemoryAllocation VKBlockMemoryAllocator::Allocate(VkDevice device, const VkMemoryType* memoryTypes, uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment)
{
    if (memoryTypeIndex >= VK_MAX_MEMORY_TYPES)
        return VKMemoryAllocation();
    Pool* pool = GetPool(device, memoryTypes, memoryTypeIndex, alignment);
    // Blocks are only counted on to be aligned to the pool's smallest size, so a stricter request
    // goes elsewhere.
    if (alignment > pool->buddy.GetMinimumSize())
        return GetDefaultMemoryAllocator()->Allocate(device, memoryTypes, size, memoryTypeIndex, alignment);
    BuddyHandle handle = pool->buddy.Allocate(size);
    if (handle == 0)
        return GetDefaultMemoryAllocator()->Allocate(device, memoryTypes, size, memoryTypeIndex, alignment);

    uint32_t position = BuddyAllocator::GetOffset(handle);
    // The buddy allocator numbers all chunks as one range, so the high bits give the chunk and the
    // low bits the offset in it. With chunks of 0x100000 bytes, position 0x250000 is chunk 2,
    // offset 0x50000. The mask needs the chunk size to be a power of two.
    uint32_t chunkIndex = position >> pool->buddy.GetMaximumShift();
    uint32_t offset = position & (pool->buddy.GetMaximumSize() - 1);
    const VKMemoryAllocation* chunk = GetChunk(*pool, memoryTypes, chunkIndex);
    if (chunk->memory == VK_NULL_HANDLE)
    {
        // The chunk could not be made: hand the block back rather than bind null memory.
        pool->buddy.Free(handle);
        return GetDefaultMemoryAllocator()->Allocate(device, memoryTypes, size, memoryTypeIndex, alignment);
    }
    VKMemoryAllocation allocation;
    allocation.memory = chunk->memory;
    allocation.offset = offset;
    // The size is the block's, which may be more than was asked for.
    allocation.size = pool->buddy.GetBlockSize(handle);
    allocation.mapped = chunk->mapped != nullptr ? static_cast<uint8_t*>(chunk->mapped) + offset : nullptr;
    allocation.propertyFlags = chunk->propertyFlags;
    allocation.memoryTypeIndex = chunk->memoryTypeIndex;
    allocation.block = handle;
    return allocation;
}

// A nonzero block goes back to its pool, and the chunk's device memory stays allocated for reuse
// until the destructor. Everything else is a dedicated allocation and is freed at once.
void VKBlockMemoryAllocator::Free(VkDevice device, const VKMemoryAllocation& allocation)
{
    if (allocation.block != 0 && allocation.memoryTypeIndex < VK_MAX_MEMORY_TYPES)
    {
        Pool* pool = std::atomic_ref<Pool*>(m_Pools[allocation.memoryTypeIndex]).load(std::memory_order_acquire);
        if (pool != nullptr)
        {
            pool->buddy.Free(BuddyHandle(allocation.block));
            return;
        }
    }
    GetDefaultMemoryAllocator()->Free(device, allocation);
}

// Counts the chunks tried so far, including those whose allocation failed, since they are
// published too. The index must be below VK_MAX_MEMORY_TYPES.
int32_t VKBlockMemoryAllocator::GetChunkCount(uint32_t memoryTypeIndex)
{
    Pool* pool = std::atomic_ref<Pool*>(m_Pools[memoryTypeIndex]).load(std::memory_order_acquire);
    if (pool == nullptr)
        return 0;
    int32_t count = 0;
    for (const VKMemoryAllocation*& chunk : pool->chunks)
        count += std::atomic_ref<const VKMemoryAllocation*>(chunk).load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}

// True for a type that has no pool yet, or whose blocks have all come back; the chunks may still
// hold memory.
bool VKBlockMemoryAllocator::IsPoolUnused(uint32_t memoryTypeIndex)
{
    Pool* pool = std::atomic_ref<Pool*>(m_Pools[memoryTypeIndex]).load(std::memory_order_acquire);
    return pool == nullptr || pool->buddy.IsUnused();
}

// Returns the lowest index that the resource allows and that has all the required flags, or -1.
// With typeBits 6, types 1 and 2 are candidates; if only type 2 has the flags, the answer is 2.
// Extra flags on a type do not rule it out.
int32_t FindMemoryType(const VkMemoryType* memoryTypes, uint32_t typeBits, VkMemoryPropertyFlags required)
{
    for (uint32_t index = 0; index < VK_MAX_MEMORY_TYPES; ++index)
    {
        if ((typeBits & (1u << index)) != 0 && (memoryTypes[index].propertyFlags & required) == required)
            return int32_t(index);
    }
    return -1;
}

namespace
{
// Picks the type, allocates and binds through bind; the buffer and image forms differ only in
// the calls that read the requirements and bind.
template <class Handle, class Bind>
VKMemoryAllocation AllocateAndBind(VkDevice device, const VkMemoryType* memoryTypes, VKMemoryAllocator* allocator, Handle handle,
    const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required, Bind bind)
{
    int32_t type = FindMemoryType(memoryTypes, requirements.memoryTypeBits, required);
    if (type < 0)
        return VKMemoryAllocation();
    VKMemoryAllocation allocation = allocator->Allocate(device, memoryTypes, requirements.size, uint32_t(type), requirements.alignment);
    // On failure the empty allocation is returned unbound, so callers have to test its memory for
    // null.
    if (allocation.memory != VK_NULL_HANDLE)
        bind(device, handle, allocation.memory, allocation.offset);
    return allocation;
}
}

// The buffer must exist but have no memory yet, since Vulkan allows it to be bound only once. The
// allocation returned belongs with the same allocator when it is freed.
VKMemoryAllocation AllocateBufferMemory(VkDevice device, const VkMemoryType* memoryTypes, VKMemoryAllocator* allocator, VkBuffer buffer, VkMemoryPropertyFlags required)
{
    if (buffer == VK_NULL_HANDLE)
        return VKMemoryAllocation();
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    return AllocateAndBind(device, memoryTypes, allocator, buffer, requirements, required, vkBindBufferMemory);
}

// Works as the buffer form does, with the image's own requirements; a null image, no matching
// memory type or a failed allocation all give an empty result.
VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkMemoryType* memoryTypes, VKMemoryAllocator* allocator, VkImage image, VkMemoryPropertyFlags required)
{
    if (image == VK_NULL_HANDLE)
        return VKMemoryAllocation();
    VkMemoryRequirements requirements = {};
    vkGetImageMemoryRequirements(device, image, &requirements);
    return AllocateAndBind(device, memoryTypes, allocator, image, requirements, required, vkBindImageMemory);
}
