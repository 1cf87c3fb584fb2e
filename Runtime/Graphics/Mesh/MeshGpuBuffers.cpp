/*
 * Keeps a mesh's buffers on the graphics device and the counted record that names them. The
 * buffers and the record end separately: ReleaseAll and the two partial releases delete buffers
 * through the current device, while ReleaseMeshGpuBuffers drops one reference to the record and
 * touches no buffer. Buffers therefore have to be deleted, or live on in a copied record, before
 * the last reference goes.
 */
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.kind == b.kind && a.usage == b.usage && a.stride == b.stride;
}

// Takes the handle by reference so that the caller's field becomes null with the deletion; a
// second release of the same buffer then does nothing.
void DeleteDeviceBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    GetGfxDevice().DeleteGpuBuffer(buffer);
    buffer = nullptr;
}

uint64_t SizeOf(const GfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->GetDesc().size : 0;
}
}

void MeshGpuBuffers::Init(MemLabelIdentifier memoryLabel)
{
    label = memoryLabel;
    refCount.store(1, std::memory_order_relaxed);
    indexBuffer = nullptr;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        vertexBuffers[s] = nullptr;
        vertexStrides[s] = 0;
    }
    vertexFormat = nullptr;
}

void MeshGpuBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        ReleaseVertexStream(s);
    vertexFormat = nullptr;
}

void MeshGpuBuffers::ReleaseIndexBuffer()
{
    DeleteDeviceBuffer(indexBuffer);
}

void MeshGpuBuffers::ReleaseVertexStream(int stream)
{
    DeleteDeviceBuffer(vertexBuffers[stream]);
    vertexStrides[stream] = 0;
}

void MeshGpuBuffers::UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    // A different size alone is enough to replace the buffer: going from 600 to 606 bytes fails
    // SameDesc even with the same kind, usage and stride.
    const bool rewritable = indexBuffer != nullptr && SameDesc(indexBuffer->GetDesc(), desc) && (desc.usage == 1 || desc.usage == 2);
    if (rewritable)
    {
        device.UpdateGpuBuffer(indexBuffer, data, flags);
        return;
    }
    DeleteDeviceBuffer(indexBuffer);
    indexBuffer = device.CreateGpuBuffer(desc, data, flags);
}

uint64_t MeshGpuBuffers::GetTotalSize() const
{
    uint64_t total = SizeOf(indexBuffer);
    for (const GfxBuffer* buffer : vertexBuffers)
        total += SizeOf(buffer);
    return total;
}

MeshGpuBuffers* CreateMeshGpuBuffers(MemLabelIdentifier label)
{
    MeshGpuBuffers* buffers = TOVAN_NEW_ALIGNED(MeshGpuBuffers, label, 16)();
    buffers->Init(label);
    return buffers;
}

MeshGpuBuffers* CopyMeshGpuBuffers(const MeshGpuBuffers& source)
{
    // The handles are copied without any count on the buffers themselves, so only one of the two
    // records may go on to delete them.
    MeshGpuBuffers* copy = CreateMeshGpuBuffers(source.label);
    copy->indexBuffer = source.indexBuffer;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        copy->vertexBuffers[s] = source.vertexBuffers[s];
        copy->vertexStrides[s] = source.vertexStrides[s];
    }
    copy->vertexFormat = source.vertexFormat;
    return copy;
}

MeshGpuBuffers* AcquireMeshGpuBuffers(MeshGpuBuffers& buffers)
{
    // Relaxed order is enough, because the caller already holds a reference and the count cannot
    // reach zero meanwhile.
    buffers.refCount.fetch_add(1, std::memory_order_relaxed);
    return &buffers;
}

void ReleaseMeshGpuBuffers(MeshGpuBuffers* buffers)
{
    // The record holds no memory of its own beyond itself; its buffers were deleted by the mesh.
    ReleaseCountedRenderResource(buffers, nullptr);
}
