#pragma once
// Device memory for every buffer and image: the default allocator makes one vkAllocateMemory per
// request (mapping host-visible memory at once); the block sub-allocator carves small requests
// out of 256 KB Vulkan allocations, one lock-free buddy allocator per memory type.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/BuddyAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Threads/Mutex.h"

// An all-zero record means "no memory".
struct VKMemoryAllocation
{
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;            // bytes reserved; a sub-allocation's buddy block size
    void* mapped = nullptr;       // host address of the first byte when host-visible
    uint32_t propertyFlags = 0;
    uint32_t memoryTypeIndex = 0;
    uint64_t block = 0;           // buddy handle of a sub-allocation; 0 for a whole Vulkan allocation

    bool operator==(const VKMemoryAllocation& other) const { return memory == other.memory && offset == other.offset; }
    bool IsNull() const { return memory == VK_NULL_HANDLE; }
};

class VKMemoryAllocator
{
public:
    virtual ~VKMemoryAllocator() = default;
    virtual VKMemoryAllocation Allocate(VkDevice device, const VkMemoryType* memoryTypes, uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment) = 0;
    virtual void Free(VkDevice device, const VKMemoryAllocation& allocation) = 0;
};

// Stateless: alignment is ignored, a fresh allocation is always suitably aligned.
class VKDefaultMemoryAllocator : public VKMemoryAllocator
{
public:
    VKMemoryAllocation Allocate(VkDevice device, const VkMemoryType* memoryTypes, uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment) override;
    void Free(VkDevice device, const VKMemoryAllocation& allocation) override;
};
VKMemoryAllocator* GetDefaultMemoryAllocator();

// Small requests on an existing chunk take no lock and make no Vulkan call. Requests that do not
// fit (larger than a chunk, aligned above the pool's minimum block, all chunks full, a chunk
// that could not be made) fall back to a dedicated allocation. Chunks live until destruction.
class VKBlockMemoryAllocator : public VKMemoryAllocator
{
public:
    VKBlockMemoryAllocator(int32_t minimumBlock, int32_t maximumBlock, int32_t chunkCount);
    ~VKBlockMemoryAllocator() override;
    VKMemoryAllocation Allocate(VkDevice device, const VkMemoryType* memoryTypes, uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment) override;
    void Free(VkDevice device, const VKMemoryAllocation& allocation) override;

    // For tests: chunks that exist (or failed) for a memory type, and whether every block of its
    // pool is free again.
    int32_t GetChunkCount(uint32_t memoryTypeIndex);
    bool IsPoolUnused(uint32_t memoryTypeIndex);

private:
    struct Pool;
    Pool* GetPool(VkDevice device, const VkMemoryType* memoryTypes, uint32_t memoryTypeIndex, uint64_t alignment);
    const VKMemoryAllocation* GetChunk(Pool& pool, const VkMemoryType* memoryTypes, uint32_t chunk);
    void CreateChunk(Pool& pool, const VkMemoryType* memoryTypes, uint32_t chunk);

    int32_t m_MinimumBlock;
    int32_t m_MaximumBlock;
    int32_t m_ChunkCount;
    Pool* m_Pools[VK_MAX_MEMORY_TYPES] = {};
    Mutex m_Mutex;
};

// Reads the requirements, picks the first memory type (index order) allowed and offering every
// required flag, allocates and binds. A null handle, no matching type or no memory gives the
// all-zero record and binds nothing.
VKMemoryAllocation AllocateBufferMemory(VkDevice device, const VkMemoryType* memoryTypes, VKMemoryAllocator* allocator, VkBuffer buffer, VkMemoryPropertyFlags required);
VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkMemoryType* memoryTypes, VKMemoryAllocator* allocator, VkImage image, VkMemoryPropertyFlags required);
// The first type of typeBits offering every required flag; -1 for none.
int32_t FindMemoryType(const VkMemoryType* memoryTypes, uint32_t typeBits, VkMemoryPropertyFlags required);
