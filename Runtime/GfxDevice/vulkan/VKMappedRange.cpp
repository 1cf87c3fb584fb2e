/*
 * Builds the ranges for flushing CPU writes to the GPU and for invalidating before the CPU reads
 * GPU writes. MakeMappedRange turns an offset within an allocation into one within its device
 * memory, and AtomRange widens that to whole atoms for both calls.
 */
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Shaders/GraphicsCaps.h"

uint64_t GetNonCoherentAtomSize()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (caps == nullptr || caps->vk.vkLimits == nullptr)
        return 1;
    uint64_t atom = static_cast<const VkPhysicalDeviceLimits*>(caps->vk.vkLimits)->nonCoherentAtomSize;
    // AtomRange divides by this value, so a reported 0 becomes 1, which leaves ranges as they are.
    return atom == 0 ? 1 : atom;
}

VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = allocation.memory;
    range.offset = allocation.offset + offset;
    // The whole-size marker is resolved here, because a sub-allocation must not reach to the end
    // of the shared device memory.
    range.size = size == VK_WHOLE_SIZE ? allocation.size - offset : size;
    return range;
}

VkMappedMemoryRange MakeWholeMappedRange(const VKMemoryAllocation& allocation)
{
    return MakeMappedRange(allocation, 0, VK_WHOLE_SIZE);
}

namespace
{
// Vulkan wants flushed ranges on whole atoms; sub-allocations sit on blocks of at least 256
// bytes, so the widened range stays inside the allocation's block or reaches the memory's end.
VkMappedMemoryRange AtomRange(const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = MakeMappedRange(allocation, offset, size);
    uint64_t atom = GetNonCoherentAtomSize();
    // The start rounds down and the end up. With atom 64, an allocation at 256 of size 256, and
    // offset 10 with size 20, bytes 266 to 286 become 256 to 320. An end past the allocation is
    // cut back to its limit.
    uint64_t start = range.offset / atom * atom;
    uint64_t end = (range.offset + range.size + atom - 1) / atom * atom;
    uint64_t limit = allocation.offset + allocation.size;
    range.offset = start;
    range.size = end > limit ? limit - start : end - start;
    return range;
}
}

void FlushMappedRange(VkDevice device, const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = AtomRange(allocation, offset, size);
    vkFlushMappedMemoryRanges(device, 1, &range);
}

void InvalidateMappedRange(VkDevice device, const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = AtomRange(allocation, offset, size);
    vkInvalidateMappedMemoryRanges(device, 1, &range);
}
