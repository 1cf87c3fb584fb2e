#pragma once
// Flushing and invalidating one range of a mapped device-memory allocation, for memory that is
// not host-coherent. Ranges are widened to the adapter's non-coherent atom, as Vulkan requires.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKMemory.h"

// offset is relative to the allocation; VK_WHOLE_SIZE covers the rest of it.
VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size);
VkMappedMemoryRange MakeWholeMappedRange(const VKMemoryAllocation& allocation);
void FlushMappedRange(VkDevice device, const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size);
void InvalidateMappedRange(VkDevice device, const VKMemoryAllocation& allocation, uint64_t offset, uint64_t size);
// The adapter's nonCoherentAtomSize from the capabilities' limit copy; 1 before they exist.
uint64_t GetNonCoherentAtomSize();
