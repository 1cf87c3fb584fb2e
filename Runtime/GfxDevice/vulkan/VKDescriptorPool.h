#pragma once
// Descriptor sets come from a chain of VkDescriptorPools filled one after the other; each new
// pool is sized from what the exhausted one held (half as much again), so a program that needs
// many sets soon gets pools that hold them. Pools are sized for every descriptor type, so a
// request always fits a fresh pool; one that cannot (more than any growth gives) is refused
// without making a pool. Sets are never freed one by one: the owner destroys the chain.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetKey.h"
#include "Runtime/Threads/Mutex.h"

struct VKDescriptorPoolRecord
{
    VkDescriptorPool pool = VK_NULL_HANDLE;
    DescriptorTypeCounts allocated;
    uint32_t sets = 0;
    DescriptorTypeCounts capacity;
    uint32_t maxSets = 0;

    // Whether one more set of these counts fits (a pool holds at most maxSets - 1 sets).
    bool Fits(const DescriptorTypeCounts& counts, uint32_t n = 1) const;
    // n sets of one layout when they fit; adds the usage. False (nothing allocated) otherwise.
    bool TryAllocateSets(VkDevice device, VkDescriptorSetLayout layout, uint32_t n, const DescriptorTypeCounts* counts,
        VkDescriptorSet* out);
    void Reset(VkDevice device);
};

// The sizes of a pool to create.
struct DescriptorPoolSizes
{
    DescriptorTypeCounts counts;
    uint32_t maxSets = 0;
};

class VKDescriptorPoolChain
{
public:
    // With a device, the first pool is created with the default sizes.
    explicit VKDescriptorPoolChain(VkDevice device);
    ~VKDescriptorPoolChain();
    VKDescriptorPoolChain(const VKDescriptorPoolChain&) = delete;
    VKDescriptorPoolChain& operator=(const VKDescriptorPoolChain&) = delete;

    // Null when the set could not be had (no device, a refused pool or allocation).
    VkDescriptorSet Allocate(VkDescriptorSetLayout layout, const DescriptorTypeCounts* counts);
    // Null previous: the default sizes. False when the pool was refused (nothing appended).
    bool CreatePool(const VKDescriptorPoolRecord* previous, const DescriptorTypeCounts* request);
    // Sized for n sets of one layout.
    bool CreatePoolForSets(const VKDescriptorPoolRecord* previous, const DescriptorTypeCounts* counts, uint32_t n);

    static DescriptorPoolSizes DefaultSizes();
    static DescriptorPoolSizes GrownSizes(const VKDescriptorPoolRecord& previous, const DescriptorTypeCounts& request,
        uint32_t extraSets);

    // For tests.
    size_t GetPoolCount() const { return m_Pools.size(); }
    const VKDescriptorPoolRecord& GetPool(size_t index) const { return *m_Pools[index]; }
    uint32_t GetCurrentIndex() const { return m_Current; }

private:
    bool CreateSized(const DescriptorPoolSizes& sizes);

    VkDevice m_Device;
    dynamic_array<VKDescriptorPoolRecord*> m_Pools{kMemGfxDevice};
    uint32_t m_Current = 0;
    Mutex m_Mutex;
};

// Writes every binding of the key's mask into the set, one vkUpdateDescriptorSets per binding.
void WriteDescriptorSet(VkDescriptorSet set, const DescriptorSetKey& key, VkDevice device);
