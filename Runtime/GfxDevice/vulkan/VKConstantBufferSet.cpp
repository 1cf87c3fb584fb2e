/*
 * Places a program's constant buffers in upload-ring memory and tracks, for each one, whether that
 * memory may still be written in place. Prepare has to run first, because it sizes the array that
 * Write and BindAll work on. The fresh flag links the calls: Prepare and a relocating Write set
 * it, BindAll clears it, and Write reads it to choose between overwriting and moving.
 */
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include <cstring>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

// Prepare divides by the alignment, so an alignment of 0 is stored as 1, which means no padding.
VKConstantBufferSet::VKConstantBufferSet(VKUploadRing& ring, uint32_t alignment) : m_Ring(ring), m_Alignment(alignment != 0 ? alignment : 1)
{
    m_Buffers.reserve(10);
}

void VKConstantBufferSet::Prepare(uint64_t fenceValue, const GpuProgramParameters& params, uint32_t totalSize)
{
    const size_t count = params.constantBuffers.size();
    m_Buffers.resize_initialized(count);
    const VKRingAllocation allocation = totalSize != 0 ? m_Ring.AllocateSized(totalSize, nullptr, fenceValue) : VKRingAllocation();
    uint64_t running = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ConstantBufferInfo& info = params.constantBuffers[i];
        VKConstantBuffer& buffer = m_Buffers[i];
        // Size goes in the high half and the low 16 bits of the name id in the low half: size 64
        // with id 5 gives 0x00400005. The mask keeps a negative id from overwriting the size bits.
        buffer.key = int32_t((uint32_t(info.size) << 16) | (uint32_t(info.nameId) & 0xFFFF));
        buffer.word = uint32_t(info.bindPoint);
        buffer.size = uint64_t(info.size > 0 ? info.size : 0);
        buffer.fresh = true;
        buffer.lost = false;
        // Space beyond what was asked for (a total smaller than the layout) is not handed out.
        if (allocation.pointer != nullptr && running + buffer.size <= totalSize)
        {
            buffer.data = static_cast<uint8_t*>(allocation.pointer) + running;
            buffer.buffer = allocation.buffer;
            buffer.offset = allocation.offset + running;
        }
        else
        {
            buffer.data = nullptr;
            buffer.buffer = VK_NULL_HANDLE;
            buffer.offset = 0;
            buffer.lost = buffer.size != 0;
        }
        // Rounds up to the next aligned start: size 100 with alignment 256 advances by 256, and
        // size 0 advances by nothing.
        running += (buffer.size + m_Alignment - 1) / m_Alignment * m_Alignment;
    }
}

void VKConstantBufferSet::Write(uint64_t fenceValue, int32_t index, const void* source, size_t length, size_t offset, bool force)
{
    if (index < 0 || size_t(index) >= m_Buffers.size())
        return;
    VKConstantBuffer& buffer = m_Buffers[size_t(index)];
    // Compared by subtraction because offset + length could wrap around and pass the check.
    if (offset > buffer.size || length > buffer.size - offset)
        return;
    if (buffer.fresh && buffer.data != nullptr)
    {
        std::memcpy(buffer.data + offset, source, length);
        return;
    }
    if (!force && buffer.data != nullptr && std::memcmp(buffer.data + offset, source, length) == 0)
        return;
    // The whole buffer moves even for a partial write, since a draw binds one contiguous range.
    const VKRingAllocation allocation = m_Ring.AllocateSized(buffer.size, nullptr, fenceValue);
    if (allocation.pointer == nullptr)
    {
        buffer.lost = true;
        return;
    }
    uint8_t* moved = static_cast<uint8_t*>(allocation.pointer);
    if (buffer.data != nullptr)
        std::memcpy(moved, buffer.data, buffer.size);
    else
        std::memset(moved, 0, buffer.size);
    buffer.data = moved;
    buffer.buffer = allocation.buffer;
    buffer.offset = allocation.offset;
    buffer.fresh = true;
    buffer.lost = false;
    std::memcpy(buffer.data + offset, source, length);
}

bool VKConstantBufferSet::BindAll(VKDescriptorState& state)
{
    bool complete = true;
    for (VKConstantBuffer& buffer : m_Buffers)
    {
        if (buffer.lost || buffer.data == nullptr)
        {
            complete = complete && buffer.size == 0;
            continue;
        }
        state.BindUniformBuffer(VkDescriptorBufferInfo{buffer.buffer, buffer.offset, buffer.size}, buffer.word, buffer.data);
        buffer.fresh = false;
    }
    return complete;
}
