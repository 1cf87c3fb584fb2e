/*
 * Translates buffer descriptions into the Vulkan form and makes and frees the vertex declarations
 * that the cache hands out.
 */
#include "Runtime/GfxDevice/vulkan/VKDeviceBuffers.h"
#include "Runtime/Memory/MemoryMacros.h"

// Kinds 0 and 1 are tested by value before the bit tests, because kind 1 means an index buffer
// although its bit 0 is set.
VKGpuBufferDesc MakeVKGpuBufferDesc(const GfxBufferDesc& desc)
{
    VKGpuBufferDesc result;
    result.size = desc.size;
    if (desc.kind == 0)
        result.targetFlags = kGpuBufferTargetVertex;
    else if (desc.kind == 1)
        result.targetFlags = kGpuBufferTargetIndex;
    else
    {
        // A compute kind with bit 0 is a vertex buffer that kernels also read or write.
        const uint32_t compute = uint32_t(desc.kind) & (kGpuBufferTargetComputeMask | kGpuBufferTargetIndirect);
        result.targetFlags = compute | ((uint32_t(desc.kind) & kGpuBufferTargetVertex) != 0 && compute != 0 ? kGpuBufferTargetVertex : 0u);
    }
    result.updateMode = desc.usage;
    result.stride = desc.stride;
    result.bufferId = desc.bufferId;
    return result;
}

VertexDeclaration* VKVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    VKVertexDeclaration* declaration = TOVAN_NEW(VKVertexDeclaration, kMemGfxDevice)();
    declaration->layout = layout;
    // One bit per channel that has data: channels 0 and 3 give 0b1001. BindStreams uses it to find
    // channels the streams lack.
    declaration->channelMask = 0;
    for (uint32_t c = 0; c < kShaderChannelCount; ++c)
        if (layout.channels[c].dimension != 0)
            declaration->channelMask |= 1u << c;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VKVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // Cast back first, so that the delete matches the type and memory label of the creation.
    VKVertexDeclaration* vulkan = reinterpret_cast<VKVertexDeclaration*>(declaration);
    TOVAN_DELETE(vulkan, kMemGfxDevice);
}
