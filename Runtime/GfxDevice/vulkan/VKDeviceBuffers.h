#pragma once
// The device interface's buffer and vertex-declaration objects on the Vulkan device: a GfxBuffer
// that owns a VKGpuBuffer, and one VKVertexDeclaration per distinct channel layout (handed out
// as the interface's opaque VertexDeclaration, so pipeline keys compare it by address).
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"

// Description kind 0 is a vertex buffer, 1 an index buffer; the other kinds are compute buffers.
VKGpuBufferDesc MakeVKGpuBufferDesc(const GfxBufferDesc& desc);

class VKGfxBuffer : public GfxBuffer
{
public:
    VKGfxBuffer(VKBufferAllocator& allocator, const GfxBufferDesc& desc, const void* initialData, VKCommandBuffer* cmd)
        : GfxBuffer(desc), m_Gpu(allocator, MakeVKGpuBufferDesc(desc), initialData, cmd) {}
    VKGpuBuffer& GetGpuBuffer() { return m_Gpu; }

private:
    VKGpuBuffer m_Gpu;
};

inline VKGpuBuffer* ToVKGpuBuffer(GfxBuffer* buffer) { return buffer != nullptr ? &static_cast<VKGfxBuffer*>(buffer)->GetGpuBuffer() : nullptr; }

class VKVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~VKVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

inline const VKVertexDeclaration* ToVKVertexDeclaration(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const VKVertexDeclaration*>(declaration);
}
