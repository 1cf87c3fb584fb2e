#pragma once
// The constant buffers of the bound program for the current frame, in the uniform upload ring.
// Binding a program lays all of them out in one ring allocation; parameter writes go straight
// into that space until the buffers are bound for a draw. After that a write that changes the
// data first moves its buffer to fresh ring space (copy on write), so draws already recorded keep
// the bytes they were recorded with. When the ring cannot give space the buffer holds no valid
// data: BindAll answers false and the caller drops the draw rather than draw with stale values.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class GpuProgramParameters;
class VKDescriptorState;
class VKUploadRing;

struct VKConstantBuffer
{
    int32_t key = 0;   // size << 16 | name id, from the program's parameter layout
    uint32_t word = 0;   // its descriptor binding word (the layout's bind point on this device)
    uint8_t* data = nullptr;   // null: no ring space
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool fresh = false;   // not bound since the space was handed out
    bool lost = false;    // a write found no ring space: the contents are not what was written
};

class VKConstantBufferSet
{
public:
    // alignment: the adapter's minimum uniform-buffer offset alignment.
    VKConstantBufferSet(VKUploadRing& ring, uint32_t alignment);

    // Lays out the program's constant buffers, in their order, in one allocation of totalSize.
    void Prepare(uint64_t fenceValue, const GpuProgramParameters& params, uint32_t totalSize);
    // Writes length bytes at offset into buffer index; force moves a bound buffer even when the
    // bytes are equal.
    void Write(uint64_t fenceValue, int32_t index, const void* source, size_t length, size_t offset, bool force);
    // Before each draw: every buffer as a uniform buffer at its binding word. False when a
    // buffer has no valid contents (no ring space): the draw must be dropped.
    [[nodiscard]] bool BindAll(VKDescriptorState& state);

    size_t GetCount() const { return m_Buffers.size(); }
    const VKConstantBuffer& GetBuffer(size_t index) const { return m_Buffers[index]; }

private:
    VKUploadRing& m_Ring;
    dynamic_array<VKConstantBuffer> m_Buffers{kMemGfxDevice};
    uint32_t m_Alignment;
};
