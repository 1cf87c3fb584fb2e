// The main device's two per-frame rings: dynamic vertex and index data, and constant-buffer
// contents. Both live in host-visible memory the CPU writes directly; where that memory is not
// host-coherent their written ranges go to one flush list, which the executor flushes before
// every submission, so the GPU never reads bytes still sitting in the CPU's caches.
#include <algorithm>
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kGeometryRingSize = 4u << 20;
const uint32_t kUniformRingSize = 8u << 20;
// Constant buffers go to host-cached memory where the adapter has it. Such memory is often not
// host-coherent: the flush list then flushes what was written before each submission.
const int32_t kUniformRingMemoryMode = 1;
}

void VKGfxDevice::CreateFrameRings(const VkPhysicalDeviceLimits& limits)
{
    // Jobs write into the rings from several threads and the executor flushes on its own.
    m_FlushList = TOVAN_NEW(VKMappedRangeFlushList, kMemGfxDevice)(m_GraphicsJobs, m_OwnContext.device);
    m_UniformAlignment = uint32_t(std::max<VkDeviceSize>(limits.minUniformBufferOffsetAlignment, 16));
    m_UniformRing = TOVAN_NEW(VKUploadRing, kMemGfxDevice)(*m_Buffers, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kUniformRingSize, false,
        m_UniformAlignment, kUniformRingMemoryMode, m_FlushList);
    m_ConstantBuffers = TOVAN_NEW(VKConstantBufferSet, kMemGfxDevice)(*m_UniformRing, m_UniformAlignment);
    // A flushed range covers whole atoms: geometry aligned to them never shares one with the next write.
    const uint32_t geometryAlignment = uint32_t(std::max<VkDeviceSize>(limits.nonCoherentAtomSize, 16));
    m_GeometryRing = TOVAN_NEW(VKUploadRing, kMemGfxDevice)(*m_Buffers, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
        kGeometryRingSize, false, geometryAlignment, 0, m_FlushList);
}

void VKGfxDevice::DestroyFrameRings()
{
    TOVAN_DELETE(m_ConstantBuffers, kMemGfxDevice);
    m_ConstantBuffers = nullptr;
    TOVAN_DELETE(m_UniformRing, kMemGfxDevice);
    m_UniformRing = nullptr;
    // The dynamic vertex buffer writes into the geometry ring: it goes first.
    DeleteDynamicVBO();
    TOVAN_DELETE(m_GeometryRing, kMemGfxDevice);
    m_GeometryRing = nullptr;
    TOVAN_DELETE(m_FlushList, kMemGfxDevice);
    m_FlushList = nullptr;
}

void VKGfxDevice::FlushFrameRings()
{
    // Neither ring stages through a device-local copy, so their submit is only the report of what
    // was written since the last one; coherent memory has nothing to report.
    if (m_UniformRing->IsNonCoherent())
        m_UniformRing->SubmitLocked(nullptr);
    if (m_GeometryRing->IsNonCoherent())
        m_GeometryRing->SubmitLocked(nullptr);
}
