/*
 * Ties a program's layouts, pools, recycled sets and contents maps together, one map and one
 * recycled list per set index. A lookup passes the map all it needs to make a set on a miss; a
 * destroyed resource runs the other way, from the listener callbacks through Purge into every map,
 * whose dropped sets return to the recycled list of their index. Layouts must be set before the
 * first lookup of their index, and DestroyLayouts must be called separately, as the destructor
 * leaves them alone.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

namespace
{
// Matches the type masks EraseReferences tests: a storage texel buffer, type 5, gives 0x20.
uint32_t TypeBit(VkDescriptorType type) { return 1u << uint32_t(type); }
// Where the handle sits in a binding's descriptor info.
const uint32_t kBufferHandleOffset = 0;                                     // VkDescriptorBufferInfo::buffer, the texel view
const uint32_t kImageViewHandleOffset = offsetof(VkDescriptorImageInfo, imageView);
}

VKDescriptorSetCache::VKDescriptorSetCache(VkDevice device, VKReleaseQueue* releaseQueue)
    : m_Device(device), m_ReleaseQueue(releaseQueue), m_Pools(device)
{
    for (uint32_t set = 0; set < kDescriptorSetsPerProgram; ++set)
    {
        m_Recycled[set] = VKRecycledSets::Create();
        for (uint32_t binding = 0; binding < kBindingsPerSet; ++binding)
            m_BindingTypes[set][binding] = -1;
    }
    listenMask = kDescriptorSetCacheListenMask;
    // Registered last, because a callback hands m_Recycled to the maps and needs the lists to
    // exist.
    GetResourceListenerRegistry().Register(this, kDescriptorSetCacheListenMask);
}

VKDescriptorSetCache::~VKDescriptorSetCache()
{
    // Unregistering first keeps callbacks from reaching maps and lists that are being torn down.
    GetResourceListenerRegistry().Unregister(this);
    for (uint32_t set = 0; set < kDescriptorSetsPerProgram; ++set)
    {
        m_Maps[set].Clear();
        // The pools go below and every set with them: tables retired earlier hand back nothing.
        m_Recycled[set]->Close();
        // Gives up only the cache's reference; retired tables still queued hold their own, so the
        // list can outlive the cache.
        m_Recycled[set]->Release();
    }
}

VkDescriptorSet VKDescriptorSetCache::GetDescriptorSet(uint32_t set, const DescriptorSetKey& key)
{
    // New sets are allocated with the layout stored for this index, not with the one in the key.
    // The recycled list is per index too, so its sets suit any key of that index.
    const DescriptorSetMapContext context = {m_Device, &m_Counts[set], m_Recycled[set], &m_Pools, m_Layouts[set], m_ReleaseQueue};
    return m_Maps[set].FindOrCreate(key, context);
}

void VKDescriptorSetCache::SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t bindingTypes[kBindingsPerSet],
    const DescriptorTypeCounts& counts, uint32_t highestBinding)
{
    m_Layouts[set] = layout;
    std::memcpy(m_BindingTypes[set], bindingTypes, sizeof(m_BindingTypes[set]));
    m_Counts[set] = counts;
    m_HighestBinding[set] = highestBinding;
}

void VKDescriptorSetCache::SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount)
{
    m_PipelineLayout = layout;
    m_SetCount = setCount;
}

void VKDescriptorSetCache::SetPushConstantWord(int32_t word)
{
    m_PushConstantWord = word;
}

void VKDescriptorSetCache::Purge(uint64_t handle, uint32_t typeMask, uint32_t handleOffset)
{
    // The same resource may be bound under any set index, so all maps are searched.
    for (uint32_t set = 0; set < kDescriptorSetsPerProgram; ++set)
        m_Maps[set].EraseReferences(handle, typeMask, handleOffset, m_Recycled[set], m_ReleaseQueue);
}

void VKDescriptorSetCache::OnDescriptorBufferDestroyed(uint64_t buffer)
{
    Purge(buffer, TypeBit(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) | TypeBit(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER) |
        TypeBit(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC), kBufferHandleOffset);
}

void VKDescriptorSetCache::OnImageViewDestroyed(uint64_t view)
{
    // Input attachments hold views too: a cached set must not keep a destroyed one.
    Purge(view, TypeBit(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) | TypeBit(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) |
        TypeBit(VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT), kImageViewHandleOffset);
}

void VKDescriptorSetCache::OnBufferViewDestroyed(uint64_t view)
{
    Purge(view, TypeBit(VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER) | TypeBit(VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER), kBufferHandleOffset);
}

void VKDescriptorSetCache::DestroyLayouts(VkDevice device)
{
    for (VkDescriptorSetLayout& layout : m_Layouts)
    {
        // Handles are nulled once destroyed, so unused indices and a repeated call are skipped.
        if (layout == VK_NULL_HANDLE)
            continue;
        GetResourceListenerRegistry().Notify0(uint64_t(layout));
        vkDestroyDescriptorSetLayout(device, layout, nullptr);
        layout = VK_NULL_HANDLE;
    }
    if (m_PipelineLayout != VK_NULL_HANDLE)
        vkDestroyPipelineLayout(device, m_PipelineLayout, nullptr);
    m_PipelineLayout = VK_NULL_HANDLE;
}
