#pragma once
// Every Vulkan program carries one: its descriptor-set layouts and pipeline layout with the
// tables the binding state needs, and per set index a map from descriptor-set contents to a
// VkDescriptorSet, so resources bound before get their set back without writing one. Keys name
// resources by handle, so the cache listens for destroyed buffers, image views and buffer views
// and drops every set that refers to one; dropped sets are reused, never freed one by one.
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPool.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetMap.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"

const uint32_t kDescriptorSetCacheListenMask = (1u << kVKEventDescriptorBuffer) | (1u << kVKEventImageView) | (1u << kVKEventBufferView);

class VKDescriptorSetCache : public VKResourceListener
{
public:
    // A null device (a program without stages) makes no pools. Replaced tables go to the queue.
    explicit VKDescriptorSetCache(VkDevice device, VKReleaseQueue* releaseQueue = GetMainReleaseQueue());
    ~VKDescriptorSetCache() override;
    VKDescriptorSetCache(const VKDescriptorSetCache&) = delete;
    VKDescriptorSetCache& operator=(const VKDescriptorSetCache&) = delete;

    // Null when no set could be had for the key.
    VkDescriptorSet GetDescriptorSet(uint32_t set, const DescriptorSetKey& key);

    // Filled by program creation. bindingTypes: a VkDescriptorType per binding, -1 for none.
    void SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t bindingTypes[kBindingsPerSet],
        const DescriptorTypeCounts& counts, uint32_t highestBinding);
    void SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount);
    void SetPushConstantWord(int32_t word);
    // Tells the listeners of each set layout and destroys it, then the pipeline layout; the
    // handles are forgotten.
    void DestroyLayouts(VkDevice device);

    const DescriptorTypeCounts* GetSetTypeCounts(uint32_t set) const { return &m_Counts[set]; }
    const int32_t* GetSetBindingTypes(uint32_t set) const { return m_BindingTypes[set]; }
    VkDescriptorSetLayout GetSetLayout(uint32_t set) const { return m_Layouts[set]; }
    uint32_t GetHighestBinding(uint32_t set) const { return m_HighestBinding[set]; }
    uint32_t GetSetCount() const { return m_SetCount; }
    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    int32_t GetPushConstantWord() const { return m_PushConstantWord; }

    void OnDescriptorSetLayoutDestroyed(uint64_t) override {}
    void OnBufferDestroyed(uint64_t) override {}
    // Entries holding the buffer as a uniform, storage or dynamic uniform buffer.
    void OnDescriptorBufferDestroyed(uint64_t buffer) override;
    void OnImageDestroyed(uint64_t) override {}
    // Entries holding the view as a sampled image, storage image or input attachment.
    void OnImageViewDestroyed(uint64_t view) override;
    void OnFramesRetired() override {}
    // Entries holding the view as a uniform or storage texel buffer.
    void OnBufferViewDestroyed(uint64_t view) override;

    // For tests.
    const VKDescriptorSetMap& GetMap(uint32_t set) const { return m_Maps[set]; }
    size_t GetRecycledCount(uint32_t set) const { return m_Recycled[set]->GetCount(); }
    const VKDescriptorPoolChain& GetPools() const { return m_Pools; }

private:
    void Purge(uint64_t handle, uint32_t typeMask, uint32_t handleOffset);

    VKDescriptorSetMap m_Maps[kDescriptorSetsPerProgram];
    VKRecycledSets* m_Recycled[kDescriptorSetsPerProgram];
    VkDescriptorSetLayout m_Layouts[kDescriptorSetsPerProgram] = {};
    int32_t m_BindingTypes[kDescriptorSetsPerProgram][kBindingsPerSet];
    DescriptorTypeCounts m_Counts[kDescriptorSetsPerProgram];
    uint32_t m_HighestBinding[kDescriptorSetsPerProgram] = {};
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    int32_t m_PushConstantWord = -1;
    VkDevice m_Device;
    VKReleaseQueue* m_ReleaseQueue;
    VKDescriptorPoolChain m_Pools;
};
