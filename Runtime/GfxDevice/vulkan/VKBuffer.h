#pragma once
// GPU buffers of the Vulkan device. A VKGpuBuffer does not own a VkBuffer: it points to a
// VKBufferResource (a VkBuffer with its bound memory) and switches to another resource whenever
// it must be written while the GPU may still read the current one. Replaced resources die through
// the release queue once their last use has completed; buffers rewritten every frame keep them
// and reuse them in order instead.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/Threads/Mutex.h"

class VKCommandBuffer;
class VKBufferAllocator;

class VKBufferResource : public VKDeferredRelease
{
public:
    VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, VkBuffer buffer,
        const VKMemoryAllocation& memory, VkBufferUsageFlags usage, uint64_t size, VkBufferView* texelViews);
    // Tells the caches about the views and the buffer, destroys them and returns the memory.
    ~VKBufferResource() override;

    // Writes count bytes (zeros for a null source) at offset: straight into host-visible memory,
    // else through a staging resource and a copy recorded on cmd. False for a count of 0, for a
    // range beyond the size, or for host-visible memory without a mapping.
    bool Upload(const void* source, uint64_t count, uint64_t offset, VKCommandBuffer* cmd, VKBufferAllocator& allocator);
    // kind 1 float, 2 signed, 3 unsigned; null for kind 0 or a buffer without texel views.
    VkBufferView GetTexelView(int32_t kind) const;

    VkBuffer GetBuffer() const { return m_Buffer; }
    const VKMemoryAllocation& GetMemory() const { return m_Memory; }
    VkBufferUsageFlags GetUsage() const { return m_Usage; }
    uint64_t GetSize() const { return m_Size; }
    bool IsHostVisible() const { return (m_Memory.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0; }
    bool IsHostCoherent() const { return (m_Memory.propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0; }
    void Stamp(uint64_t fenceValue) { VKResourceUse::SetLastUse(*GetLastUseFence(), fenceValue); }
    bool IsInFlight() const { return VKResourceUse::IsInFlight(*GetLastUseFence()); }

private:
    VKMemoryAllocator* m_Allocator;
    VkDevice m_Device;
    VkBuffer m_Buffer;
    VKMemoryAllocation m_Memory;
    VkBufferUsageFlags m_Usage;
    uint64_t m_Size;
    VkBufferView* m_TexelViews;   // null, or float, signed and unsigned views over the whole buffer
};

// One per device: creates the resources, sub-allocating their memory; serialised by its lock so
// that worker devices may make staging resources while the main device makes buffers.
class VKBufferAllocator
{
public:
    // queue: where the resources die; null for the main device's. Every resource must be gone
    // (the queue released) before the allocator, which owns their memory.
    VKBufferAllocator(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* queue = nullptr);
    void SetReleaseQueue(VKReleaseQueue* queue) { m_Queue = queue; }
    // Null when no memory with the flags could be had (the VkBuffer is destroyed again).
    VKBufferResource* CreateBuffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties);

    VkDevice GetDevice() const { return m_Device; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }
    // For tests that force a memory path.
    VkPhysicalDeviceMemoryProperties& GetMemoryPropertiesForTests() { return m_MemoryProperties; }
    // Makes the device finish all submitted work; the device installs its finish operation.
    void (*finishDevice)(void* context) = nullptr;
    void* finishContext = nullptr;
    void FinishDevice();

private:
    Mutex m_Lock;
    VkDevice m_Device;
    VKReleaseQueue* m_Queue;
    VKBlockMemoryAllocator m_MemoryAllocator;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
};

// Target flags of a buffer: bit 0 vertex, bit 1 index, bits 2-6 compute kinds (4 and 5 carry a
// counter, 6 indirect arguments).
const uint32_t kGpuBufferTargetVertex = 1u << 0;
const uint32_t kGpuBufferTargetIndex = 1u << 1;
const uint32_t kGpuBufferTargetComputeMask = 0x7Cu;
const uint32_t kGpuBufferTargetIndirect = 1u << 6;
const uint32_t kGpuBufferTargetWithCounter = (1u << 4) | (1u << 5);

struct VKGpuBufferDesc
{
    uint64_t size = 0;
    uint32_t targetFlags = 0;
    int32_t updateMode = 0;   // 1 and 2: data rewritten often
    int32_t stride = 0;
    uint32_t bufferId = 0;
};

class VKGpuBuffer
{
public:
    VKGpuBuffer(VKBufferAllocator& allocator, const VKGpuBufferDesc& desc, const void* initialData, VKCommandBuffer* cmd);
    ~VKGpuBuffer();
    VKGpuBuffer(const VKGpuBuffer&) = delete;
    VKGpuBuffer& operator=(const VKGpuBuffer&) = delete;

    bool CreateResource();
    void ReleaseResource();
    // Host address for direct CPU writes, or null: buffers written this way live in host-visible
    // memory, and a resource that is not answers null (the caller drops the write).
    void* BeginWrite(uint64_t offset);
    void EndWrite();
    // count 0: the whole buffer. False when no resource could be had or offset + count passes the size.
    bool SetData(const void* source, VKCommandBuffer* cmd, uint64_t count, uint64_t offset);
    // False when offset + count passes the size or nothing could be read.
    bool GetData(void* destination, uint64_t count, uint64_t offset, VKCommandBuffer* cmd);
    VkBuffer UseForDraw(VKCommandBuffer* cmd);
    VKBufferResource* UseResource(VKCommandBuffer* cmd, uint32_t stages, uint32_t access);
    VKBufferResource* UseCounter(VKCommandBuffer* cmd, uint32_t stages, uint32_t access);
    // Copies the 4-byte counter into destination at offset.
    void CopyCount(VKGpuBuffer& destination, uint64_t offset, VKCommandBuffer* cmd);
    void SetCounterValue(uint32_t value, VKCommandBuffer* cmd);
    VKBufferResource* GetCounter() const { return m_Counter; }
    VkBuffer GetVkBuffer() const;

    VKBufferResource* GetResource() const { return m_Resource; }
    const VKGpuBufferDesc& GetDesc() const { return m_Desc; }
    size_t GetRecycledCount() const { return m_Recycled.size(); }

private:
    bool IsCompute() const { return (m_Desc.targetFlags & kGpuBufferTargetComputeMask) != 0; }
    bool IsFrequentlyUpdated() const { return m_Desc.updateMode == 1 || m_Desc.updateMode == 2; }
    bool FitsInside(uint64_t count, uint64_t offset) const { return offset <= m_Desc.size && count <= m_Desc.size - offset; }

    VKBufferAllocator& m_Allocator;
    VKGpuBufferDesc m_Desc;
    VKBufferResource* m_Resource = nullptr;
    VKBufferResource* m_Counter = nullptr;   // append and counter buffers only
    uint32_t m_ResourceStages = 0;
    uint32_t m_ResourceAccess = 0;
    uint32_t m_CounterStages = 0;
    uint32_t m_CounterAccess = 0;
    bool m_Recycle;
    bool m_WantsHostVisible = false;   // set once BeginWrite was used
    dynamic_array<VKBufferResource*> m_Recycled{kMemGfxDevice};   // oldest first
};
