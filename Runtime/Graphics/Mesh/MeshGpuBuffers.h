#pragma once
// The device-side copies of a mesh's geometry: the index buffer, up to four vertex-stream buffers
// with their strides and the shared vertex format that describes them. Reference-counted and
// shared by whatever draws the mesh; buffers are created and deleted only through the calling
// thread's device, and the mesh deletes them before it drops its own reference.
#include <cstdint>
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"

class GfxBuffer;
class VertexFormat;
struct GfxBufferDesc;

struct MeshGpuBuffers : CountedRenderResource
{
    GfxBuffer* indexBuffer;
    GfxBuffer* vertexBuffers[kMaxVertexStreams];
    int32_t vertexStrides[kMaxVertexStreams];
    // Owned by the vertex format manager; never freed here.
    const VertexFormat* vertexFormat;

    // Label, count 1, every handle, stride and the format null.
    void Init(MemLabelIdentifier memoryLabel);
    // Deletes every present buffer and clears the handles, strides and the format.
    void ReleaseAll();
    void ReleaseIndexBuffer();
    void ReleaseVertexStream(int stream);
    // Rewrites the index buffer in place when its description is unchanged and its usage is 1 or
    // 2; otherwise deletes it and creates a new one.
    void UpdateIndexBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags);
    // The device memory of the set: the sum of its buffers' sizes.
    uint64_t GetTotalSize() const;
};

MeshGpuBuffers* CreateMeshGpuBuffers(MemLabelIdentifier label);
// A new record with count 1 sharing the handles, strides and format of `source`.
MeshGpuBuffers* CopyMeshGpuBuffers(const MeshGpuBuffers& source);
MeshGpuBuffers* AcquireMeshGpuBuffers(MeshGpuBuffers& buffers);
void ReleaseMeshGpuBuffers(MeshGpuBuffers* buffers);
