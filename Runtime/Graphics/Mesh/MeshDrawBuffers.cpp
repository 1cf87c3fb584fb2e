/*
 * Describes a mesh draw for the device: vertex streams, index buffer, vertex declaration and index
 * range. The two free queries share a path in which CollectStreams gathers the mesh's and
 * additional streams, and FinishDescription adds default streams for channels still lacking and
 * fetches the declaration. Between them travel the mask of channels present, the extra vertex
 * format and a flag telling whether the streams fitted. The SharedMeshData method builds the same
 * kind of description directly from one set of GPU buffers, for the first sub-mesh.
 */
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The shader stages whose presence means the device draws patches.
const int kHullProgramStage = 4;
const int kDomainProgramStage = 5;

// Appends behind the streams already there and reports false when one finds no slot. With a limit
// of four, 3 mesh streams and 2 additional ones fill the last slot and then fail; those already
// added stay in place.
bool AppendGpuStreams(MeshBuffers& buffers, const MeshGpuBuffers& gpu)
{
    // The first null buffer ends the list, so a mesh's streams have to be packed from slot 0.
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
    // With streamsOnly the caller's index buffer and existing streams are kept and new ones go
    // behind them, so buffers must hold valid contents on entry.
    if (!streamsOnly)
    {
        buffers.indexBuffer = gpu->indexBuffer;
        buffers.streamCount = 0;
    }
    fits = AppendGpuStreams(buffers, *gpu);
    if (record.firstExtraBuffer != nullptr)
    {
        // Replaces the buffer alone. The stride remains that of the stream it displaces, so the
        // replacement has to share its vertex layout.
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
        // The extra format and channels count only if a stream was really added; otherwise the
        // declaration would describe data that is not bound.
        if (buffers.streamCount > before)
        {
            extra = additional->vertexFormat;
            if (const SharedMeshData* additionalShared = static_cast<const SharedMeshData*>(record.additionalSharedMeshData))
                present |= additionalShared->m_VertexData.GetChannelMask();
        }
    }
    return true;
}

// The sub-mesh's index range; a sub-mesh of the substituted topology is drawn from its
// triangulated copy as triangles.
void FillSubMeshRange(const SubMesh& subMesh, int32_t substituted, DrawBuffersRange& range)
{
    range = DrawBuffersRange();
    // The triangulated copy sits in the same index buffer at its own byte offset and refers to the
    // same vertices, so the vertex range below holds for both cases.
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
}

bool FinishDescription(const MeshRenderingData& record, uint32_t requested, uint32_t present, const VertexFormat* extra, MeshBuffers& buffers, bool fits)
{
    const SharedMeshData* shared = static_cast<const SharedMeshData*>(record.sharedMeshData);
    const MeshGpuBuffers* gpu = static_cast<const MeshGpuBuffers*>(record.gpuBuffers);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    // The call stands left of the && so that it runs even when an earlier step did not fit.
    // Channels that are requested but not present are what the default streams are for; without a
    // device none are added.
    if (device != nullptr)
        fits = AddDefaultStreams(*device, buffers, shared->m_VertexData.GetVertexCount(), requested, present) && fits;
    buffers.declaration = const_cast<VertexFormat*>(gpu->vertexFormat)->GetVertexDeclaration(requested, extra, 0);
    // The description is emptied on overflow so that a caller cannot draw with part of the
    // streams.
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
    // A streams-only query skips this step and so gets neither default streams nor a declaration;
    // overflow then returns false without a message.
    if (!streamsOnly && !FinishDescription(record, requested, present, extra, buffers, fits))
        return false;
    if (streamsOnly && !fits)
        return false;
    if (buffers.indexBuffer == nullptr && buffers.streamCount == 0)
        return false;
    const SharedMeshData* shared = static_cast<const SharedMeshData*>(record.sharedMeshData);
    const uint32_t count = uint32_t(shared->m_SubMeshes.size());
    // Must come before the clamp, where count - 1 would wrap round for an empty list.
    if (count == 0)
        return false;
    // An index past the end picks the last sub-mesh: 5 of 3 becomes 2.
    const SubMesh& subMesh = shared->m_SubMeshes[std::min(subMeshIndex, count - 1)];
    GfxDevice* device = GetThreadOrMainGfxDevice();
    const bool tessellating = device != nullptr && (device->IsShaderActive(kHullProgramStage) || device->IsShaderActive(kDomainProgramStage));
    // A sub-mesh has one triangulated range, and the device state decides which topology it stands
    // in for: strips while a hull or domain stage is active, quads otherwise.
    const int32_t substituted = tessellating ? kMeshTopologyTriangleStrip : kMeshTopologyQuads;
    FillSubMeshRange(subMesh, substituted, range);
    return true;
}

bool GetVertexStreams(const MeshRenderingData& record, uint32_t requested, MeshBuffers& buffers, bool streamsOnly, bool appendNormals)
{
    uint32_t present = 0;
    const VertexFormat* extra = nullptr;
    bool fits = true;
    if (!CollectStreams(record, buffers, streamsOnly, present, extra, fits))
        return false;
    // At most 3 streams may be in use, which leaves a slot for the normals; otherwise they are
    // left out and the query goes on.
    if (appendNormals && record.secondExtraBuffer != nullptr && buffers.streamCount <= 3)
    {
        // The normals buffer is read with the stride of stream 0, so it must be laid out to match.
        buffers.streams[buffers.streamCount] = VertexStreamSource{record.secondExtraBuffer->buffer, buffers.streams[0].stride};
        ++buffers.streamCount;
        // Marked as both requested and present, so the declaration includes normals and no default
        // stream is added for them.
        requested |= kChannelMaskNormal;
        present |= kChannelMaskNormal;
        extra = GetNormalOnlyVertexFormat();
    }
    if (!streamsOnly && !FinishDescription(record, requested, present, extra, buffers, fits))
        return false;
    if (streamsOnly && !fits)
        return false;
    // Sub-meshes are not consulted here, so a mesh without any can still succeed, unlike in
    // GetMeshBuffers.
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

bool SharedMeshData::GetMeshBuffers(const MeshGpuBuffers& buffers, uint32_t requestedChannels, MeshBuffers& description, DrawBuffersRange& range,
    int declarationMode) const
{
    // Both outputs are reset first, so a refusal hands back empty ones.
    description = MeshBuffers();
    range = DrawBuffersRange();
    if (buffers.vertexFormat == nullptr || m_VertexData.GetVertexCount() == 0 || buffers.indexBuffer == nullptr || m_SubMeshes.empty())
        return false;
    description.indexBuffer = buffers.indexBuffer;
    // Needs no overflow test, as the description starts empty and the loop has the same limit as
    // the stream array.
    for (int s = 0; s < kMaxVertexStreams && buffers.vertexBuffers[s] != nullptr; ++s)
        description.streams[description.streamCount++] = VertexStreamSource{buffers.vertexBuffers[s], uint32_t(buffers.vertexStrides[s])};

    // Position, colour and texture coordinates read white and zeros from one default buffer,
    // normal and tangent from the packed one; each is added once, for the first channel needing it.
    const int kWhiteOrZeroKind = 0;
    const int kNormalTangentKind = 2;
    // Channels that are asked for, supported by the device and absent from the format. With
    // support for all, a request of binary 1011 against a format holding 0001 leaves 1010.
    const uint32_t missing = requestedChannels & GetGraphicsCaps().vertexChannelMask & ~buffers.vertexFormat->GetAvailableChannels();
    GfxDevice* device = missing != 0 ? GetThreadOrMainGfxDevice() : nullptr;
    // Indexed by kind, which is 0 or 2, hence three entries.
    bool added[3] = {};
    for (int c = 0; device != nullptr && c < kShaderChannelCount; ++c)
    {
        if ((missing & (1u << c)) == 0)
            continue;
        const int kind = (c == kShaderChannelNormal || c == kShaderChannelTangent) ? kNormalTangentKind : kWhiteOrZeroKind;
        // If colour and a texture coordinate are both missing, the second finds its kind already
        // added. When the slots are full, remaining channels go without a default stream and the
        // query does not fail.
        if (added[kind] || description.streamCount >= kMaxVertexStreams)
            continue;
        uint32_t elementSize = 0;
        GfxBuffer* buffer = device->GetDefaultVertexBuffer(kind, m_VertexData.GetVertexCount(), &elementSize);
        // The kind is not marked as added, so a later channel of the same kind asks again.
        if (buffer == nullptr)
            continue;
        description.streams[description.streamCount++] = VertexStreamSource{buffer, elementSize};
        added[kind] = true;
    }
    if (description.streamCount == 0)
    {
        description = MeshBuffers();
        return false;
    }
    description.declaration = const_cast<VertexFormat*>(buffers.vertexFormat)->GetVertexDeclaration(requestedChannels, nullptr, uint8_t(declarationMode));

    // Takes the first sub-mesh and substitutes quads whatever shader stages are active.
    FillSubMeshRange(m_SubMeshes[0], kMeshTopologyQuads, range);
    return true;
}
