#pragma once
// Stand-ins for the descriptor commands, for tests that count what the device asks of the
// driver: pools with their sizes, set allocations, descriptor writes, set binds and push
// constants; a device wait returns at once. Handles are made-up numbers; installed while an instance lives (one at a time).
#include <atomic>
#include <map>
#include <mutex>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetKey.h"

struct FakePool
{
    uint32_t maxSets = 0;
    uint32_t sizes[kDescriptorTypeCount] = {};
};

struct FakeWrite
{
    VkDescriptorSet set;
    uint32_t binding;
    VkDescriptorType type;
    uint64_t handle;   // the buffer, image view or texel view written
};

struct FakeBind
{
    uint32_t firstSet;
    std::vector<VkDescriptorSet> sets;
    std::vector<uint32_t> dynamicOffsets;
};

struct FakePush
{
    VkShaderStageFlags stages;
    uint32_t offset;
    uint32_t size;
    const void* data;
};

class FakeDescriptorDriver
{
public:
    FakeDescriptorDriver();
    ~FakeDescriptorDriver();

    static VkDevice Device() { return reinterpret_cast<VkDevice>(uintptr_t(0xD0)); }

    std::vector<FakePool> Pools();
    uint32_t AllocationCount() const { return s_Allocations.load(); }
    std::vector<FakeWrite> Writes();
    // The handle last written at binding 0 of the set, and how often the set was written.
    uint64_t FirstHandleOf(VkDescriptorSet set);
    uint32_t WriteCountOf(VkDescriptorSet set);
    std::vector<FakeBind> Binds();
    std::vector<FakePush> Pushes();
    void ClearRecords();
    // Pool creation answers this from then on.
    void SetPoolResult(VkResult result) { s_PoolResult = result; }

    static std::atomic<uint32_t> s_Allocations;
    static VkResult s_PoolResult;

private:
    ScopedVulkanFunction<PFN_vkCreateDescriptorPool> m_CreatePool;
    ScopedVulkanFunction<PFN_vkDestroyDescriptorPool> m_DestroyPool;
    ScopedVulkanFunction<PFN_vkAllocateDescriptorSets> m_Allocate;
    ScopedVulkanFunction<PFN_vkUpdateDescriptorSets> m_Update;
    ScopedVulkanFunction<PFN_vkCmdBindDescriptorSets> m_Bind;
    ScopedVulkanFunction<PFN_vkCmdPushConstants> m_Push;
    ScopedVulkanFunction<PFN_vkDeviceWaitIdle> m_WaitIdle;   // release queues wait before destroying all
};

template <class Handle>
Handle FakeHandle(uint64_t value)
{
    return reinterpret_cast<Handle>(uintptr_t(value));
}
inline VkDescriptorSetLayout FakeSetLayout() { return FakeHandle<VkDescriptorSetLayout>(0x1A); }

// A key of uniform buffers at the bindings given (binding -> buffer handle), layout and length set.
DescriptorSetKey MakeUniformBufferKey(VkDescriptorSetLayout layout, const std::map<uint32_t, uint64_t>& buffers);
