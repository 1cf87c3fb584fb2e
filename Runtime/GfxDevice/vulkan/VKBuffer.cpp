/*
 * Creates the Vulkan buffers, fills them, reads them back and retires them without overwriting
 * data the GPU may still be using. VKBufferAllocator makes a VkBuffer with memory and optional
 * texel views and hands it out as a VKBufferResource; VKGpuBuffer holds one current resource and
 * swaps it when a write finds it in flight. That test rests on the fence value stamped on a
 * resource at each recorded use, so a use has to be stamped before the resource is released or
 * written again. Writes go straight to mapped memory when the resource is host-visible, otherwise
 * through a staging resource and a copy on the command buffer.
 */
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kTexelViewCount = 3;
// The order is part of the contract with GetTexelView, which indexes by kind - 1, so kind 2 yields
// the R32_SINT view.
const VkFormat kTexelViewFormats[kTexelViewCount] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_UINT};
const VkBufferUsageFlags kTexelUsage = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
const VkBufferUsageFlags kDescriptorUsage = kTexelUsage | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

// Lets callers stamp without testing for a null command buffer; no command buffer gives a fence
// value of 0.
uint64_t FenceValueOf(const VKCommandBuffer* cmd) { return cmd != nullptr ? cmd->GetFenceValue() : 0; }

// False while the caps do not exist yet, which makes CreateResource stay with host-visible memory.
bool HasSeparateDeviceLocalMemory()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && caps->vk.hasNonDeviceLocalHeap;
}
}

// Takes ownership of the buffer, its memory and the texelViews array, which must come from
// TOVAN_MALLOC with kMemGfxDevice because the destructor frees it with that label.
VKBufferResource::VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, VkBuffer buffer,
    const VKMemoryAllocation& memory, VkBufferUsageFlags usage, uint64_t size, VkBufferView* texelViews)
    : VKDeferredRelease(queue), m_Allocator(allocator), m_Device(device), m_Buffer(buffer), m_Memory(memory), m_Usage(usage), m_Size(size), m_TexelViews(texelViews)
{
}

VKBufferResource::~VKBufferResource()
{
    // Listeners are told of each handle before it is destroyed, since a driver may give the same
    // value to a later object and a stale cache entry would then match it. Views go before the
    // buffer they refer to, and the memory is returned last, once nothing is bound to it.
    VKResourceListenerRegistry& registry = GetResourceListenerRegistry();
    if (m_TexelViews != nullptr)
    {
        for (int32_t i = 0; i < kTexelViewCount; ++i)
        {
            registry.Notify6(uint64_t(m_TexelViews[i]));
            vkDestroyBufferView(m_Device, m_TexelViews[i], nullptr);
        }
        TOVAN_FREE(kMemGfxDevice, m_TexelViews);
    }
    registry.Notify1(uint64_t(m_Buffer));
    // The second notice concerns only buffers whose usage lets them appear in a descriptor; plain
    // vertex, index or staging buffers skip it.
    if ((m_Usage & kDescriptorUsage) != 0)
        registry.Notify2(uint64_t(m_Buffer));
    vkDestroyBuffer(m_Device, m_Buffer, nullptr);
    m_Allocator->Free(m_Device, m_Memory);
}

VkBufferView VKBufferResource::GetTexelView(int32_t kind) const
{
    if (m_TexelViews == nullptr || kind < 1 || kind > kTexelViewCount)
        return VK_NULL_HANDLE;
    return m_TexelViews[kind - 1];
}

bool VKBufferResource::Upload(const void* source, uint64_t count, uint64_t offset, VKCommandBuffer* cmd, VKBufferAllocator& allocator)
{
    // Subtracting after the offset check avoids overflow in offset + count. With a size of 256 and
    // an offset of 200, 56 bytes remain, so a count of 100 is refused.
    if (count == 0 || offset > m_Size || count > m_Size - offset)
        return false;
    if (IsHostVisible())
    {
        if (m_Memory.mapped == nullptr)
            return false;
        uint8_t* target = static_cast<uint8_t*>(m_Memory.mapped) + offset;
        if (source != nullptr)
            memcpy(target, source, count);
        else
            memset(target, 0, count);
        // Without coherence the CPU's writes reach the device only after an explicit flush.
        if (!IsHostCoherent())
            FlushMappedRange(m_Device, m_Memory, offset, count);
        return true;
    }
    if (cmd == nullptr)
        return false;
    VKBufferResource* staging = allocator.CreateBuffer(count, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr)
        return false;
    // The staging resource is requested host-visible, so this nested call takes the direct path
    // above and also handles the null source by zeroing.
    bool written = staging->Upload(source, count, 0, cmd, allocator);
    if (written)
    {
        VkBufferCopy region = {0, offset, count};
        cmd->CopyBuffer(staging->GetBuffer(), m_Buffer, 1, &region);
        Stamp(FenceValueOf(cmd));
    }
    // The stamp must precede the release: the queue goes by the last use, and the recorded copy
    // still reads from staging after this function returns.
    staging->Stamp(FenceValueOf(cmd));
    ReleaseWhenUnused(staging);
    return written;
}

VKBufferAllocator::VKBufferAllocator(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* queue)
    : m_Device(device), m_Queue(queue), m_MemoryAllocator(256, 256 * 1024, 128)
{
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
}

void VKBufferAllocator::FinishDevice()
{
    // An installed hook replaces the plain wait; vkDeviceWaitIdle covers only work already
    // submitted to the queues.
    if (finishDevice != nullptr)
        finishDevice(finishContext);
    else
        vkDeviceWaitIdle(m_Device);
}

VKBufferResource* VKBufferAllocator::CreateBuffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties)
{
    // Held for the whole creation, because the block allocator is shared by all threads that
    // create resources here.
    Mutex::AutoLock lock(m_Lock);
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    vkCreateBuffer(m_Device, &info, nullptr, &buffer);
    VKMemoryAllocation memory = AllocateBufferMemory(m_Device, m_MemoryProperties.memoryTypes, &m_MemoryAllocator, buffer, properties);
    if (memory.memory == VK_NULL_HANDLE)
    {
        vkDestroyBuffer(m_Device, buffer, nullptr);
        return nullptr;
    }
    VkBufferView* views = nullptr;
    // All three views are made up front for any texel usage, each over the whole buffer, and live
    // as long as the resource.
    if ((usage & kTexelUsage) != 0)
    {
        views = static_cast<VkBufferView*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(VkBufferView) * kTexelViewCount));
        for (int32_t i = 0; i < kTexelViewCount; ++i)
        {
            VkBufferViewCreateInfo view = {};
            view.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
            view.buffer = buffer;
            view.format = kTexelViewFormats[i];
            view.offset = 0;
            view.range = VK_WHOLE_SIZE;
            views[i] = VK_NULL_HANDLE;
            vkCreateBufferView(m_Device, &view, nullptr, &views[i]);
        }
    }
    // Chosen at each creation, so SetReleaseQueue affects only resources made afterwards.
    VKReleaseQueue* queue = m_Queue != nullptr ? m_Queue : GetMainReleaseQueue();
    return TOVAN_NEW(VKBufferResource, kMemGfxDevice)(queue, &m_MemoryAllocator, m_Device, buffer, memory, usage, size, views);
}

// Without initial data only compute buffers get a resource at once, as shaders may write them
// before the CPU does. Others stay empty until SetData or BeginWrite, and UseForDraw returns null
// until then. Recycling is for update mode 1 without compute flags; mode 2 counts as frequently
// updated but does not recycle.
VKGpuBuffer::VKGpuBuffer(VKBufferAllocator& allocator, const VKGpuBufferDesc& desc, const void* initialData, VKCommandBuffer* cmd)
    : m_Allocator(allocator), m_Desc(desc), m_Recycle(desc.updateMode == 1 && (desc.targetFlags & kGpuBufferTargetComputeMask) == 0)
{
    if (initialData != nullptr)
    {
        if (CreateResource())
            m_Resource->Upload(initialData, m_Desc.size, 0, cmd, m_Allocator);
    }
    else if (IsCompute())
        CreateResource();
}

VKGpuBuffer::~VKGpuBuffer()
{
    // Has to run before the loop, since for a recycling buffer it moves the current resource into
    // m_Recycled.
    ReleaseResource();
    for (VKBufferResource* resource : m_Recycled)
        ReleaseWhenUnused(resource);
    m_Recycled.clear_dealloc();
}

void VKGpuBuffer::ReleaseResource()
{
    if (m_Resource == nullptr)
        return;
    // A recycled resource may still be in flight here; CreateResource checks that before reusing
    // it.
    if (m_Recycle)
        m_Recycled.push_back(m_Resource);
    else
        ReleaseWhenUnused(m_Resource);
    m_Resource = nullptr;
    // The tracked stages and access describe the old resource, so they restart at zero for its
    // successor.
    m_ResourceStages = m_ResourceAccess = 0;
    ReleaseWhenUnused(m_Counter);
    m_Counter = nullptr;
    m_CounterStages = m_CounterAccess = 0;
}

// Replaces the current resource, reusing a recycled one if possible. Old contents are not carried
// over, and on failure the buffer is left without a resource.
bool VKGpuBuffer::CreateResource()
{
    ReleaseResource();
    if (!m_Recycled.empty())
    {
        // Only the oldest is tested, as it was retired first. With A and B recycled and C current,
        // ReleaseResource makes the list A, B, C; if A is idle it becomes current and B, C remain,
        // while if A is in flight a new resource is made and the list keeps all three.
        VKBufferResource* oldest = m_Recycled[0];
        if (oldest->GetSize() >= m_Desc.size && !oldest->IsInFlight())
        {
            m_Recycled.erase(m_Recycled.begin());
            m_Resource = oldest;
            return true;
        }
        if (oldest->GetSize() < m_Desc.size)
        {
            for (VKBufferResource* resource : m_Recycled)
                ReleaseWhenUnused(resource);
            m_Recycled.clear();
        }
    }
    VkBufferUsageFlags usage = 0;
    if ((m_Desc.targetFlags & kGpuBufferTargetVertex) != 0)
        usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    else if ((m_Desc.targetFlags & kGpuBufferTargetIndex) != 0)
        usage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    VkMemoryPropertyFlags memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    // Recycling buffers always meet the first condition, so every resource in their list was
    // requested host-visible.
    bool keepHostVisible = (IsFrequentlyUpdated() && !IsCompute()) || m_WantsHostVisible;
    if (!keepHostVisible && HasSeparateDeviceLocalMemory())
    {
        // Device-local memory is filled by a recorded copy, so the buffer must be a valid transfer
        // destination.
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        memory = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    }
    if (IsCompute())
    {
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        if ((m_Desc.targetFlags & kGpuBufferTargetIndirect) != 0)
            usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
        // Either counter bit is enough. Buffers with a counter get no texel usage, hence
        // GetTexelView returns null for them.
        if ((m_Desc.targetFlags & kGpuBufferTargetWithCounter) != 0)
            m_Counter = m_Allocator.CreateBuffer(4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        else
            usage |= kTexelUsage;
    }
    m_Resource = m_Allocator.CreateBuffer(m_Desc.size, usage, memory);
    return m_Resource != nullptr;
}

void* VKGpuBuffer::BeginWrite(uint64_t offset)
{
    if (offset > m_Desc.size)
        return nullptr;
    if (m_Resource == nullptr || m_Resource->GetBuffer() == VK_NULL_HANDLE || m_Resource->IsInFlight() || !m_Resource->IsHostVisible())
    {
        // Stays set, so later resources of this buffer are also requested host-visible even if it
        // is seldom updated.
        m_WantsHostVisible = true;
        if (!CreateResource())
            return nullptr;
    }
    if (!m_Resource->IsHostVisible() || m_Resource->GetMemory().mapped == nullptr)
        return nullptr;
    return static_cast<uint8_t*>(m_Resource->GetMemory().mapped) + offset;
}

void VKGpuBuffer::EndWrite()
{
    // The written range is not passed in, so the flush covers everything.
    if (m_Resource != nullptr && m_Resource->IsHostVisible() && !m_Resource->IsHostCoherent())
        FlushMappedRange(m_Allocator.GetDevice(), m_Resource->GetMemory(), 0, VK_WHOLE_SIZE);
}

bool VKGpuBuffer::SetData(const void* source, VKCommandBuffer* cmd, uint64_t count, uint64_t offset)
{
    if (count == 0)
        count = m_Desc.size;
    if (!FitsInside(count, offset))
        return false;
    // Frequently updated and compute buffers are rewritten in place while idle; any other buffer
    // takes a new resource on each call.
    bool needsResource = m_Resource == nullptr || m_Resource->GetBuffer() == VK_NULL_HANDLE || !(IsFrequentlyUpdated() || IsCompute()) ||
        m_Resource->IsInFlight();
    if (needsResource && !CreateResource())
        return false;
    // A null source only secures a resource and succeeds, unlike Upload, which would write zeros.
    if (source == nullptr)
        return true;
    if (IsCompute() && cmd != nullptr)
    {
        // The barrier must match the path Upload will take: a host write for mapped memory, a
        // transfer write for the staging copy.
        bool host = m_Resource->IsHostVisible();
        cmd->BufferBarrier(m_ResourceStages, m_ResourceAccess, m_Resource->GetBuffer(), host ? VK_PIPELINE_STAGE_HOST_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT,
            host ? VK_ACCESS_HOST_WRITE_BIT : VK_ACCESS_TRANSFER_WRITE_BIT);
        m_Resource->Stamp(cmd->GetFenceValue());
    }
    return m_Resource->Upload(source, count, offset, cmd, m_Allocator);
}

bool VKGpuBuffer::GetData(void* destination, uint64_t count, uint64_t offset, VKCommandBuffer* cmd)
{
    if (m_Resource == nullptr || destination == nullptr || !FitsInside(count, offset) || count == 0)
        return false;
    VKBufferResource* source = m_Resource;
    VKBufferResource* staging = nullptr;
    uint64_t sourceOffset = offset;
    if (m_Resource->IsHostVisible())
    {
        if (cmd != nullptr)
            cmd->BufferBarrier(m_ResourceStages, m_ResourceAccess, m_Resource->GetBuffer(), VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
        m_Resource->Stamp(FenceValueOf(cmd));
    }
    else
    {
        if (cmd == nullptr)
            return false;
        staging = m_Allocator.CreateBuffer(count, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (staging == nullptr)
            return false;
        cmd->BufferBarrier(m_ResourceStages, m_ResourceAccess, m_Resource->GetBuffer(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        m_Resource->Stamp(cmd->GetFenceValue());
        // Only the requested range is copied, to the start of staging. For offset 64 and count 16
        // the region is {64, 0, 16}, and the read below starts at 0.
        VkBufferCopy region = {offset, 0, count};
        cmd->CopyBuffer(m_Resource->GetBuffer(), staging->GetBuffer(), 1, &region);
        staging->Stamp(cmd->GetFenceValue());
        source = staging;
        sourceOffset = 0;
    }
    // The bytes may be read only after the GPU has finished; then non-coherent memory is
    // invalidated so that the CPU does not see stale cached data.
    m_Allocator.FinishDevice();
    if (!source->IsHostCoherent())
        InvalidateMappedRange(m_Allocator.GetDevice(), source->GetMemory(), 0, VK_WHOLE_SIZE);
    bool read = source->GetMemory().mapped != nullptr;
    if (read)
        memcpy(destination, static_cast<const uint8_t*>(source->GetMemory().mapped) + sourceOffset, count);
    if (staging != nullptr)
        ReleaseWhenUnused(staging);
    return read;
}

VkBuffer VKGpuBuffer::UseForDraw(VKCommandBuffer* cmd)
{
    if (m_Resource == nullptr)
        return VK_NULL_HANDLE;
    // Records no barrier, but the stamp is what makes a later SetData or BeginWrite switch
    // resources instead of overwriting data a draw still reads.
    m_Resource->Stamp(FenceValueOf(cmd));
    return m_Resource->GetBuffer();
}

// Records the barrier for the coming use and stamps the resource; call it before recording the
// command that uses the buffer.
VKBufferResource* VKGpuBuffer::UseResource(VKCommandBuffer* cmd, uint32_t stages, uint32_t access)
{
    if (m_Resource == nullptr)
        return nullptr;
    if (cmd != nullptr)
        cmd->BufferBarrier(m_ResourceStages, m_ResourceAccess, m_Resource->GetBuffer(), stages, access);
    m_Resource->Stamp(FenceValueOf(cmd));
    return m_Resource;
}

VKBufferResource* VKGpuBuffer::UseCounter(VKCommandBuffer* cmd, uint32_t stages, uint32_t access)
{
    if (m_Counter == nullptr)
        return nullptr;
    if (cmd != nullptr)
        cmd->BufferBarrier(m_CounterStages, m_CounterAccess, m_Counter->GetBuffer(), stages, access);
    m_Counter->Stamp(FenceValueOf(cmd));
    return m_Counter;
}

void VKGpuBuffer::CopyCount(VKGpuBuffer& destination, uint64_t offset, VKCommandBuffer* cmd)
{
    // The destination needs room for four bytes: with a size of 16, offset 12 is accepted and 13
    // is not.
    if (m_Counter == nullptr || destination.m_Resource == nullptr || cmd == nullptr || !destination.FitsInside(4, offset))
        return;
    VKBufferResource* target = destination.UseResource(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VKBufferResource* counter = UseCounter(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferCopy region = {0, offset, 4};
    cmd->CopyBuffer(counter->GetBuffer(), target->GetBuffer(), 1, &region);
}

void VKGpuBuffer::SetCounterValue(uint32_t value, VKCommandBuffer* cmd)
{
    if (m_Counter == nullptr)
        return;
    // The counter is requested device-local, but such a memory type can be host-visible too, so
    // the actual flags decide the barrier.
    bool host = m_Counter->IsHostVisible();
    UseCounter(cmd, host ? VK_PIPELINE_STAGE_HOST_BIT : VK_PIPELINE_STAGE_TRANSFER_BIT, host ? VK_ACCESS_HOST_WRITE_BIT : VK_ACCESS_TRANSFER_WRITE_BIT);
    m_Counter->Upload(&value, sizeof(value), 0, cmd, m_Allocator);
}

VkBuffer VKGpuBuffer::GetVkBuffer() const
{
    return m_Resource != nullptr ? m_Resource->GetBuffer() : VK_NULL_HANDLE;
}
