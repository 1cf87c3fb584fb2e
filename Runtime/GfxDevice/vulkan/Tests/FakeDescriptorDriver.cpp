/*
 * Replaces seven Vulkan entry points with functions that need no driver and note down what tests
 * ask about. Those functions take no object of ours, so the records are file-level state: the
 * fakes fill it and the FakeDescriptorDriver methods hand out copies, both under one mutex.
 * Constructing an instance installs the fakes and empties the records, and the destructor empties
 * them again, so the calls of one test don't show up in the next. The allocation counter and the
 * pool result are class statics kept outside that mutex.
 */
#include "Runtime/GfxDevice/vulkan/Tests/FakeDescriptorDriver.h"
#include <cstring>

std::atomic<uint32_t> FakeDescriptorDriver::s_Allocations{0};
VkResult FakeDescriptorDriver::s_PoolResult = VK_SUCCESS;

namespace
{
std::mutex s_Mutex;
std::vector<FakePool> s_Pools;
std::vector<FakeWrite> s_Writes;
// The first value changes only on a write to binding 0, the second on every write to the set.
std::map<VkDescriptorSet, std::pair<uint64_t, uint32_t>> s_SetContents;
std::vector<FakeBind> s_Binds;
std::vector<FakePush> s_Pushes;
// ClearRecords leaves this running, so a set allocated after a clear never shares a handle with
// one from before it.
std::atomic<uint64_t> s_NextSet{0x5E700};

VKAPI_ATTR VkResult VKAPI_CALL FakeWaitIdle(VkDevice) { return VK_SUCCESS; }

VKAPI_ATTR VkResult VKAPI_CALL FakeCreatePool(VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*, VkDescriptorPool* pool)
{
    // A forced failure returns before anything is recorded and leaves *pool untouched, so Pools()
    // lists successful creations only.
    if (FakeDescriptorDriver::s_PoolResult != VK_SUCCESS)
        return FakeDescriptorDriver::s_PoolResult;
    std::lock_guard<std::mutex> lock(s_Mutex);
    FakePool record;
    record.maxSets = info->maxSets;
    // Entries of the same type add up: 10 and 20 of one type are recorded as 30. Types without a
    // slot in the array are skipped.
    for (uint32_t i = 0; i < info->poolSizeCount; ++i)
        if (uint32_t(info->pPoolSizes[i].type) < kDescriptorTypeCount)
            record.sizes[info->pPoolSizes[i].type] += info->pPoolSizes[i].descriptorCount;
    // The record goes in before the handle is made from the count, so the first pool is 0x9001.
    s_Pools.push_back(record);
    *pool = reinterpret_cast<VkDescriptorPool>(uintptr_t(0x9000 + s_Pools.size()));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL FakeDestroyPool(VkDevice, VkDescriptorPool, const VkAllocationCallbacks*) {}

VKAPI_ATTR VkResult VKAPI_CALL FakeAllocate(VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* sets)
{
    // The pool and its capacity are not consulted: a test sees no exhaustion here, however many
    // sets it asks for.
    for (uint32_t i = 0; i < info->descriptorSetCount; ++i)
        sets[i] = reinterpret_cast<VkDescriptorSet>(uintptr_t(s_NextSet.fetch_add(1)));
    FakeDescriptorDriver::s_Allocations.fetch_add(info->descriptorSetCount);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL FakeUpdate(VkDevice, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t, const VkCopyDescriptorSet*)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    for (uint32_t i = 0; i < count; ++i)
    {
        const VkWriteDescriptorSet& write = writes[i];
        // The first non-null pointer decides, in the order buffer, image, texel view. Only element
        // 0 of an array write is read, and a write with no pointer is recorded with handle 0.
        uint64_t handle = 0;
        if (write.pBufferInfo != nullptr)
            handle = uint64_t(reinterpret_cast<uintptr_t>(write.pBufferInfo->buffer));
        else if (write.pImageInfo != nullptr)
            handle = uint64_t(reinterpret_cast<uintptr_t>(write.pImageInfo->imageView));
        else if (write.pTexelBufferView != nullptr)
            handle = uint64_t(reinterpret_cast<uintptr_t>(*write.pTexelBufferView));
        s_Writes.push_back(FakeWrite{write.dstSet, write.dstBinding, write.descriptorType, handle});
        std::pair<uint64_t, uint32_t>& contents = s_SetContents[write.dstSet];
        if (write.dstBinding == 0)
            contents.first = handle;
        ++contents.second;
    }
}

VKAPI_ATTR void VKAPI_CALL FakeBindSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t firstSet, uint32_t count,
    const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Sets and offsets are copied, since the caller's arrays need not outlive the call.
    s_Binds.push_back(FakeBind{firstSet, std::vector<VkDescriptorSet>(sets, sets + count),
        offsets != nullptr ? std::vector<uint32_t>(offsets, offsets + offsetCount) : std::vector<uint32_t>()});
}

VKAPI_ATTR void VKAPI_CALL FakePushConstants(VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags stages, uint32_t offset, uint32_t size,
    const void* data)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Only the pointer is kept, not the bytes, so a test may read through it only while the
    // caller's data still lives.
    s_Pushes.push_back(FakePush{stages, offset, size, data});
}
}

FakeDescriptorDriver::FakeDescriptorDriver()
    : m_CreatePool(vkCreateDescriptorPool, &FakeCreatePool), m_DestroyPool(vkDestroyDescriptorPool, &FakeDestroyPool),
      m_Allocate(vkAllocateDescriptorSets, &FakeAllocate), m_Update(vkUpdateDescriptorSets, &FakeUpdate),
      m_Bind(vkCmdBindDescriptorSets, &FakeBindSets), m_Push(vkCmdPushConstants, &FakePushConstants),
      m_WaitIdle(vkDeviceWaitIdle, &FakeWaitIdle)
{
    ClearRecords();
    s_PoolResult = VK_SUCCESS;
}

FakeDescriptorDriver::~FakeDescriptorDriver()
{
    ClearRecords();
    s_PoolResult = VK_SUCCESS;
}

void FakeDescriptorDriver::ClearRecords()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Pools.clear();
    s_Writes.clear();
    s_SetContents.clear();
    s_Binds.clear();
    s_Pushes.clear();
    s_Allocations = 0;
}

std::vector<FakePool> FakeDescriptorDriver::Pools()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Pools;
}

std::vector<FakeWrite> FakeDescriptorDriver::Writes()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Writes;
}

uint64_t FakeDescriptorDriver::FirstHandleOf(VkDescriptorSet set)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Indexing adds a zeroed entry for a set never written, so such a set answers 0 here and in
    // WriteCountOf.
    return s_SetContents[set].first;
}

uint32_t FakeDescriptorDriver::WriteCountOf(VkDescriptorSet set)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_SetContents[set].second;
}

std::vector<FakeBind> FakeDescriptorDriver::Binds()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Binds;
}

std::vector<FakePush> FakeDescriptorDriver::Pushes()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Pushes;
}

DescriptorSetKey MakeUniformBufferKey(VkDescriptorSetLayout layout, const std::map<uint32_t, uint64_t>& buffers)
{
    DescriptorSetKey key;
    // Bindings left out of the map stay zero, which matters because the key length below spans the
    // gaps between bindings.
    std::memset(&key, 0, sizeof(key));
    key.layout = layout;
    uint32_t highest = 0;
    for (const auto& [binding, buffer] : buffers)
    {
        key.infos[binding].buffer = VkDescriptorBufferInfo{reinterpret_cast<VkBuffer>(uintptr_t(buffer)), 0, 64};
        key.types[binding] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        key.bindingMask |= uint16_t(1u << binding);
        highest = binding > highest ? binding : highest;
    }
    // The length runs to the highest binding, not the number of buffers: bindings 0 and 3 give
    // mask 9 and a length of four infos. An empty map still gives one info.
    key.keyLength = uint16_t(sizeof(DescriptorInfo) * (highest + 1));
    return key;
}
