#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"

namespace
{
// The shader stages whose presence means the device draws patches.
const int kHullProgramStage = 4;
const int kDomainProgramStage = 5;

bool AppendGpuStreams(MeshBuffers& buffers, const MeshGpuBuffers& gpu)
{
    for (int s = 0; s < kMaxVertexStreams && gpu.vertexBuffers[s] != nullptr; ++s)
    {
        if (buffers.streamCount >= kMaxVertexStreams)
            return false;
        buffers.streams[buffers.streamCount++] = VertexStreamSource{gpu.vertexBuffers[s], uint32_t(gpu.vertexStrides[s])};
    }
    return true;
}

// Steps 1 to 5 of both queries: the mesh's, the replacement and the additional streams.
bool CollectStreams(const MeshRenderingData& record, MeshBuffers& buffers, bool streamsOnly, uint32_t& present, const VertexFormat*& extra, bool& fits)
{
    const SharedMeshData* shared = static_cast<const SharedMeshData*>(record.sharedMeshData);
    const MeshGpuBuffers* gpu = static_cast<const MeshGpuBuffers*>(record.gpuBuffers);
    if (shared == nullptr || gpu == nullptr || gpu->vertexFormat == nullptr || shared->m_VertexData.GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    present = shared->m_VertexData.GetChannelMask();
    if (!streamsOnly)
    {
        buffers.indexBuffer = gpu->indexBuffer;
        buffers.streamCount = 0;
    }
    fits = AppendGpuStreams(buffers, *gpu);
    if (record.firstExtraBuffer != nullptr)
    {
        buffers.streams[0].buffer = record.firstExtraBuffer->buffer;
        if (buffers.streamCount == 0)
            buffers.streamCount = 1;
    }
    const MeshGpuBuffers* additional = static_cast<const MeshGpuBuffers*>(record.additionalGpuBuffers);
    extra = nullptr;
    if (additional != nullptr && additional->vertexBuffers[0] != nullptr)
    {
        const int before = buffers.streamCount;
        fits = AppendGpuStreams(buffers, *additional) && fits;
        if (buffers.streamCount > before)
        {
            extra = additional->vertexFormat;
            if (const SharedMeshData* additionalShared = static_cast<const SharedMeshData*>(record.additionalSharedMeshData))
                present |= additionalShared->m_VertexData.GetChannelMask();
        }
    }
    return true;
}

bool FinishDescription(const MeshRenderingData& record, uint32_t requested, uint32_t present, const VertexFormat* extra, MeshBuffers& buffers, bool fits)
{
    const SharedMeshData* shared = static_cast<const SharedMeshData*>(record.sharedMeshData);
    const MeshGpuBuffers* gpu = static_cast<const MeshGpuBuffers*>(record.gpuBuffers);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device != nullptr)
        fits = AddDefaultStreams(*device, buffers, shared->m_VertexData.GetVertexCount(), requested, present) && fits;
    buffers.declaration = const_cast<VertexFormat*>(gpu->vertexFormat)->GetVertexDeclaration(requested, extra, 0);
    if (!fits)
    {
        ErrorString("A mesh draw needs more than four vertex streams (mesh, additional and default streams); it is skipped.");
        buffers = MeshBuffers();
        return false;
    }
    return true;
}
}

bool GetMeshBuffers(const MeshRenderingData& record, uint32_t requested, uint32_t subMeshIndex, MeshBuffers& buffers, DrawBuffersRange& range, bool streamsOnly)
{
    uint32_t present = 0;
    const VertexFormat* extra = nullptr;
    bool fits = true;
    if (!CollectStreams(record, buffers, streamsOnly, present, extra, fits))
        return false;
    if (!streamsOnly && !FinishDescription(record, requested, present, extra, buffers, fits))
        return false;
    if (streamsOnly && !fits)
        return false;
    if (buffers.indexBuffer == nullptr && buffers.streamCount == 0)
        return false;
    const SharedMeshData* shared = static_cast<const SharedMeshData*>(record.sharedMeshData);
    const uint32_t count = uint32_t(shared->m_SubMeshes.size());
    if (count == 0)
        return false;
    const SubMesh& subMesh = shared->m_SubMeshes[std::min(subMeshIndex, count - 1)];
    GfxDevice* device = GetThreadOrMainGfxDevice();
    const bool tessellating = device != nullptr && (device->IsShaderActive(kHullProgramStage) || device->IsShaderActive(kDomainProgramStage));
    const int32_t substituted = tessellating ? kMeshTopologyTriangleStrip : kMeshTopologyQuads;
    range = DrawBuffersRange();
    if (subMesh.topology == substituted)
    {
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    else
    {
        range.topology = uint32_t(subMesh.topology);
        range.firstIndexByte = subMesh.firstByte;
        range.indexCount = subMesh.indexCount;
    }
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    return true;
}

bool GetVertexStreams(const MeshRenderingData& record, uint32_t requested, MeshBuffers& buffers, bool streamsOnly, bool appendNormals)
{
    uint32_t present = 0;
    const VertexFormat* extra = nullptr;
    bool fits = true;
    if (!CollectStreams(record, buffers, streamsOnly, present, extra, fits))
        return false;
    if (appendNormals && record.secondExtraBuffer != nullptr && buffers.streamCount <= 3)
    {
        buffers.streams[buffers.streamCount] = VertexStreamSource{record.secondExtraBuffer->buffer, buffers.streams[0].stride};
        ++buffers.streamCount;
        requested |= kChannelMaskNormal;
        present |= kChannelMaskNormal;
        extra = GetNormalOnlyVertexFormat();
    }
    if (!streamsOnly && !FinishDescription(record, requested, present, extra, buffers, fits))
        return false;
    if (streamsOnly && !fits)
        return false;
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}
