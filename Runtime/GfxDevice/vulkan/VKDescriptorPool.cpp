/*
 * Keeps a CPU-side tally of what each pool has given out, so a full pool is recognised before
 * Vulkan is asked. Allocate checks the current pool's record with Fits, moves to the next pool or
 * makes one sized by GrownSizes, and charges the set to the record once Vulkan has granted it. The
 * creating methods end in CreateSized, which appends a pool without making it current. Allocate
 * holds the chain's mutex; the creating methods and the records lock nothing themselves.
 * WriteDescriptorSet does not touch the pools and fills a set from a key.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorPool.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// One row per descriptor type; in each row the minimum is a quarter of the initial size.
struct PoolTypeSize
{
    VkDescriptorType type;
    uint32_t initial;
    uint32_t minimum;   // the least a grown pool holds
};

// Every type has room, so no request is unservable. Samplers and sampled images come in the
// numbers combined image samplers do; dynamic storage buffers as plain ones.
const PoolTypeSize kPoolTypes[kDescriptorTypeCount] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024, 256},
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024, 256},
    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512, 128},
    {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32, 8},
    {VK_DESCRIPTOR_TYPE_SAMPLER, 512, 128},
    {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 512, 128},
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 32, 8},
};
// Fits keeps the set count below maxSets, so the first pool serves 255 sets and a smallest grown
// one 63.
const uint32_t kInitialMaxSets = 256;
const uint32_t kMinimumMaxSets = 64;

// Sums in 64 bits so that a large n cannot wrap and seem to fit. A type may be filled exactly:
// with 1020 of 1024 allocated, two sets of 2 descriptors fit and a third does not.
bool FitsCounts(const DescriptorTypeCounts& allocated, const DescriptorTypeCounts& capacity, const DescriptorTypeCounts& counts,
    uint32_t n)
{
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        if (uint64_t(allocated.count[type]) + uint64_t(n) * counts.count[type] > capacity.count[type])
            return false;
    return true;
}

// Called only after Fits has accepted the same counts, which keeps these 32-bit sums within the
// capacity.
void AddUsage(VKDescriptorPoolRecord& record, const DescriptorTypeCounts& counts, uint32_t n)
{
    record.sets += n;
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        record.allocated.count[type] += n * counts.count[type];
}
}

bool VKDescriptorPoolRecord::Fits(const DescriptorTypeCounts& counts, uint32_t n) const
{
    return uint64_t(sets) + n < maxSets && FitsCounts(allocated, capacity, counts, n);
}

// out must have room for n handles. The record changes only when Vulkan succeeds, so after a
// failure it still matches the pool.
bool VKDescriptorPoolRecord::TryAllocateSets(VkDevice device, VkDescriptorSetLayout layout, uint32_t n,
    const DescriptorTypeCounts* counts, VkDescriptorSet* out)
{
    if (n == 0 || !Fits(*counts, n))
        return false;
    dynamic_array<VkDescriptorSetLayout> layouts(kMemTempAlloc);
    // Vulkan reads one layout per requested set, so the same layout is repeated n times.
    layouts.resize_initialized(n, layout);
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = n;
    info.pSetLayouts = layouts.data();
    if (VK_REPORT_FAILURE(vkAllocateDescriptorSets(device, &info, out)) != VK_SUCCESS)
        return false;
    AddUsage(*this, *counts, n);
    return true;
}

// Every set from this pool becomes invalid, so none may still be in use by a pending command
// buffer. Capacity and maxSets stay, as the pool itself is kept.
void VKDescriptorPoolRecord::Reset(VkDevice device)
{
    vkResetDescriptorPool(device, pool, 0);
    sets = 0;
    allocated = DescriptorTypeCounts();
}

VKDescriptorPoolChain::VKDescriptorPoolChain(VkDevice device) : m_Device(device)
{
    if (device != VK_NULL_HANDLE)
        CreatePool(nullptr, nullptr);
}

// Destroying a pool frees its sets with it, so the GPU must have finished with them all by now.
VKDescriptorPoolChain::~VKDescriptorPoolChain()
{
    for (VKDescriptorPoolRecord* record : m_Pools)
    {
        vkDestroyDescriptorPool(m_Device, record->pool, nullptr);
        TOVAN_DELETE(record, kMemGfxDevice);
    }
    m_Pools.clear_dealloc();
}

DescriptorPoolSizes VKDescriptorPoolChain::DefaultSizes()
{
    DescriptorPoolSizes sizes;
    // Counts are indexed by the VkDescriptorType value, not by the row: the first row, uniform
    // buffers, fills count[6].
    for (const PoolTypeSize& type : kPoolTypes)
        sizes.counts.count[type.type] = type.initial;
    sizes.maxSets = kInitialMaxSets;
    return sizes;
}

// Grows from what was allocated, not from the old capacity, so a type that was hardly used gets a
// smaller share next time. With 300 image samplers allocated and 2 requested the new pool holds 3
// * 302 / 2 = 453; with 40 and 2 the result 63 is raised to the minimum of 128. The 64-bit
// arithmetic lets an oversized result be capped instead of wrapping.
DescriptorPoolSizes VKDescriptorPoolChain::GrownSizes(const VKDescriptorPoolRecord& previous, const DescriptorTypeCounts& request,
    uint32_t extraSets)
{
    DescriptorPoolSizes sizes;
    for (const PoolTypeSize& type : kPoolTypes)
    {
        const uint64_t n = 3 * (uint64_t(previous.allocated.count[type.type]) + request.count[type.type]) / 2;
        sizes.counts.count[type.type] = n < type.minimum ? type.minimum : (n > UINT32_MAX ? UINT32_MAX : uint32_t(n));
    }
    const uint64_t maxSets = 3 * (uint64_t(previous.sets) + extraSets) / 2;
    sizes.maxSets = maxSets < kMinimumMaxSets ? kMinimumMaxSets : (maxSets > UINT32_MAX ? UINT32_MAX : uint32_t(maxSets));
    return sizes;
}

// A null request counts as no descriptors, but room for one more set is still reckoned in. Without
// a previous pool the request is not looked at.
bool VKDescriptorPoolChain::CreatePool(const VKDescriptorPoolRecord* previous, const DescriptorTypeCounts* request)
{
    const DescriptorTypeCounts none;
    return CreateSized(previous == nullptr ? DefaultSizes() : GrownSizes(*previous, request != nullptr ? *request : none, 1));
}

bool VKDescriptorPoolChain::CreatePoolForSets(const VKDescriptorPoolRecord* previous, const DescriptorTypeCounts* counts, uint32_t n)
{
    DescriptorTypeCounts request;
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        request.count[type] = counts->count[type] * n;
    if (previous == nullptr)
    {
        DescriptorPoolSizes sizes = DefaultSizes();
        // An empty record makes GrownSizes return one and a half times the request alone, and each
        // size then takes the larger of that and the default. For 200 sets of 8 image samplers,
        // 1600 descriptors give 2400 instead of 512 and maxSets becomes 300 instead of 256, while
        // unused types keep their defaults.
        VKDescriptorPoolRecord empty;
        const DescriptorPoolSizes grown = GrownSizes(empty, request, n);
        for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
            if (grown.counts.count[type] > sizes.counts.count[type])
                sizes.counts.count[type] = grown.counts.count[type];
        if (grown.maxSets > sizes.maxSets)
            sizes.maxSets = grown.maxSets;
        return CreateSized(sizes);
    }
    return CreateSized(GrownSizes(*previous, request, n));
}

bool VKDescriptorPoolChain::CreateSized(const DescriptorPoolSizes& sizes)
{
    VkDescriptorPoolSize poolSizes[kDescriptorTypeCount];
    for (uint32_t i = 0; i < kDescriptorTypeCount; ++i)
        poolSizes[i] = VkDescriptorPoolSize{kPoolTypes[i].type, sizes.counts.count[kPoolTypes[i].type]};
    VkDescriptorPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = sizes.maxSets;
    info.poolSizeCount = kDescriptorTypeCount;
    info.pPoolSizes = poolSizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (VK_REPORT_FAILURE(vkCreateDescriptorPool(m_Device, &info, nullptr, &pool)) != VK_SUCCESS || pool == VK_NULL_HANDLE)
        return false;
    // The record is made only once the pool exists, so a refused pool leaves the chain as it was.
    VKDescriptorPoolRecord* record = TOVAN_NEW(VKDescriptorPoolRecord, kMemGfxDevice)();
    record->pool = pool;
    record->capacity = sizes.counts;
    record->maxSets = sizes.maxSets;
    m_Pools.push_back(record);
    return true;
}

VkDescriptorSet VKDescriptorPoolChain::Allocate(VkDescriptorSetLayout layout, const DescriptorTypeCounts* counts)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Pools.empty())
        return VK_NULL_HANDLE;
    VKDescriptorPoolRecord* pool = m_Pools[m_Current];
    if (!pool->Fits(*counts))
    {
        // The pool the chain would grow to; a request even that cannot hold makes no pool.
        const DescriptorPoolSizes next = GrownSizes(*pool, *counts, 1);
        VKDescriptorPoolRecord probe;
        probe.capacity = next.counts;
        probe.maxSets = next.maxSets;
        // A pool appended earlier by CreatePool or CreatePoolForSets is used before a new one is
        // made.
        if (m_Current + 1 >= m_Pools.size() && !probe.Fits(*counts))
            return VK_NULL_HANDLE;
        if (m_Current + 1 >= m_Pools.size() && !CreateSized(next))
            return VK_NULL_HANDLE;
        // The chain only moves forward: the pool left behind is not tried again, even if a smaller
        // request would still fit it.
        ++m_Current;
        pool = m_Pools[m_Current];
        if (!pool->Fits(*counts))
            return VK_NULL_HANDLE;
    }
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool->pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    if (VK_REPORT_FAILURE(vkAllocateDescriptorSets(m_Device, &info, &set)) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    AddUsage(*pool, *counts, 1);
    return set;
}

// The set must not be in use by a pending command buffer while it is written. The key need only
// live until the call returns, since Vulkan reads the infos during the update.
void WriteDescriptorSet(VkDescriptorSet set, const DescriptorSetKey& key, VkDevice device)
{
    // Ends once no higher bit is left: a mask of 0b101 writes bindings 0 and 2 and stops at 3.
    for (uint32_t binding = 0; binding < kBindingsPerSet && (key.bindingMask >> binding) != 0; ++binding)
    {
        if ((key.bindingMask & (1u << binding)) == 0)
            continue;
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = VkDescriptorType(key.types[binding]);
        const DescriptorInfo& info = key.infos[binding];
        switch (write.descriptorType)
        {
            case VK_DESCRIPTOR_TYPE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT:
                write.pImageInfo = &info.image;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                write.pTexelBufferView = &info.texelView;
                break;
            // Uniform and storage buffers, plain or dynamic, all take a buffer info.
            default:
                write.pBufferInfo = &info.buffer;
                break;
        }
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    }
}
