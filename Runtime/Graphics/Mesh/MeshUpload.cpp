// The device copies of a mesh: dirty parts are rebuilt on the next upload (same-size dynamic
// buffers in place), quads and strips get triangle-list copies after the stored indices, and a
// non-readable mesh drops its CPU copies once uploaded.
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kVertexBufferKind = 0;
const int32_t kIndexBufferKind = 1;
// Compute skinning reads the skinned stream and the bone weights as compute buffers, which its
// kernels name by id: the skinned stream is a vertex buffer with the compute bit, the weights a
// compute buffer only.
const int32_t kComputeVertexBufferKind = 5;
const int32_t kComputeBufferKind = 4;
const uint32_t kSkinnedChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
// Initial data comes from the mesh's own arrays (1) or from a temporary list (0).
const uint32_t kDataFromMeshArrays = 1;
const uint32_t kDataFromTemporary = 0;

bool DeviceSkinsWithCompute()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasComputeSkinning && (caps.shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0;
}

// Decides whether a buffer can be refilled in place. The bufferId is not compared:
// UpdateGpuBuffers assigns one only when it creates a compute buffer, after this test.
bool SameBufferDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.kind == b.kind && a.usage == b.usage && a.stride == b.stride;
}

// Appends a mesh's vertex buffers behind those already in the list and stops at the first empty
// slot, so streams in use must be packed from slot 0. overflow is set when the list is full and
// never cleared here, which lets a caller append several meshes and test once.
void AppendStreams(MeshBuffers& buffers, const MeshGpuBuffers& gpu, bool& overflow)
{
    for (int s = 0; s < kMaxVertexStreams && gpu.vertexBuffers[s] != nullptr; ++s)
    {
        if (buffers.streamCount >= kMaxVertexStreams)
        {
            overflow = true;
            return;
        }
        buffers.streams[buffers.streamCount++] = VertexStreamSource{gpu.vertexBuffers[s], uint32_t(gpu.vertexStrides[s])};
    }
}
}

// Writes triangle lists to the end of the same index list and records their place in the submesh;
// the stored indices do not move, so firstByte stays valid. A quad a b c d becomes a b c, a c d.
// With 8 stored quad indices the copy starts at index 8, so triangulatedFirstByte is 16 and
// triangulatedIndexCount is 12.
void AppendTriangulatedSubMeshes(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint16_t>& indices)
{
    for (SubMesh& subMesh : subMeshes)
    {
        const size_t first = subMesh.firstByte / 2;
        if (first + subMesh.indexCount > indices.size())
            continue;  // checked when loaded and when set; never read past the list
        const size_t start = indices.size();
        if (subMesh.topology == kMeshTopologyQuads && subMesh.indexCount > 3)
        {
            // Integer division drops an incomplete quad at the end: 10 indices give 2 quads and 12
            // triangle indices.
            const uint32_t quads = subMesh.indexCount / 4;
            indices.reserve(start + size_t(quads) * 6);
            for (uint32_t q = 0; q < quads; ++q)
            {
                const uint16_t* i = indices.data() + first + size_t(q) * 4;
                const uint16_t a = i[0], b = i[1], c = i[2], d = i[3];
                const uint16_t triangles[6] = {a, b, c, a, c, d};
                for (uint16_t index : triangles)
                    indices.push_back(index);
            }
            subMesh.triangulatedFirstByte = uint32_t(start * 2);
            subMesh.triangulatedIndexCount = quads * 6;
        }
        else if (subMesh.topology == kMeshTopologyTriangleStrip && subMesh.indexCount > 2)
        {
            // A strip of n indices has at most n - 2 triangles, hence 3n - 6 indices. Degenerate
            // triangles make the real count smaller, so it is taken from the list size afterwards.
            indices.reserve(start + 3 * size_t(subMesh.indexCount) - 6);
            for (uint32_t p = 0; p + 2 < subMesh.indexCount; ++p)
            {
                uint16_t a = indices[first + p], b = indices[first + p + 1];
                const uint16_t c = indices[first + p + 2];
                if (a == b || b == c || a == c)
                    continue;
                // Every second triangle of a strip runs the other way round, so its first two
                // indices are exchanged to keep one winding: strip 0 1 2 3 gives 0 1 2 and then 2
                // 1 3. The parity comes from the position in the strip, so a skipped degenerate
                // triangle still counts.
                if (p & 1)
                    std::swap(a, b);
                indices.push_back(a);
                indices.push_back(b);
                indices.push_back(c);
            }
            subMesh.triangulatedFirstByte = uint32_t(start * 2);
            subMesh.triangulatedIndexCount = uint32_t(indices.size() - start);
        }
    }
}

// Rebuilds the device buffers whose dirty flags are set, then clears the flags. Triangulation may
// unshare and edit the submeshes, so it comes before the reference for the device is taken. The
// GPU buffers are unshared before the first one is replaced, so that another mesh using them keeps
// its own.
void Mesh::UpdateGpuBuffers()
{
    const Vector3f center = m_LocalAABB.m_Center;
    const Vector3f extent = m_LocalAABB.m_Extent;
    // Summing the squares lets one test catch NaN and infinity in any component of the centre; a
    // finite component beyond about 1.8e19 fails as well, because its square overflows a float.
    // The mesh is then emptied and nothing is uploaded.
    if (!std::isfinite(center.x * center.x + center.y * center.y + center.z * center.z))
    {
        ErrorStringFormat("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting.\n"
                          "Mesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported without any errors.",
                          GetName(), center.x - extent.x, center.y - extent.y, center.z - extent.z, center.x + extent.x, center.y + extent.y, center.z + extent.z);
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Clear(true);
        return;
    }

    dynamic_array<uint16_t> triangulated(kMemTempAlloc);
    if ((m_MeshFlags & kMeshIndicesDirty) && GetIndexCount() > 0 && (HasTopology(kMeshTopologyQuads) || HasTopology(kMeshTopologyTriangleStrip)))
    {
        triangulated.assign(m_SharedData->GetIndices(), m_SharedData->GetIndices() + GetIndexCount());
        UnshareMeshDataIfNeeded();
        AppendTriangulatedSubMeshes(m_SharedData->m_SubMeshes, triangulated);
    }
    // Holds the arrays for the device while it is given pointers into them. The reference must be
    // taken after the unsharing above, or it would hold the old block, and it goes back through
    // the device after the last upload.
    SharedMeshData* handedToDevice = ::AcquireSharedMeshData(*m_SharedData);
    GfxDevice& device = GetGfxDevice();
    UnshareGpuBuffersIfNeeded();
    MeshGpuBuffers& gpu = *m_GpuBuffers;
    const int32_t usage = (m_MeshFlags & kMeshDynamic) ? 1 : 0;

    if (m_MeshFlags & kMeshVerticesDirty)
    {
        const VertexData& data = m_SharedData->m_VertexData;
        ReleaseBoneWeightBuffers();
        const bool computeSkinned = DeviceSkinsWithCompute() && !m_SharedData->m_Skin.empty();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = data.GetStream(s);
            // A stream without channels, vertices or CPU data loses its device buffer. A mesh
            // whose vertices live only on the device must therefore not get here with the vertex
            // flag set; GetMeshBuffers tests for that.
            if (stream.channelMask == 0 || data.GetVertexCount() == 0 || data.GetData() == nullptr)
            {
                gpu.ReleaseVertexStream(s);
                continue;
            }
            GfxBufferDesc desc;
            desc.size = uint32_t(uint64_t(data.GetVertexCount()) * stream.stride);
            desc.kind = computeSkinned && (stream.channelMask & kSkinnedChannels) != 0 ? kComputeVertexBufferKind : kVertexBufferKind;
            desc.usage = usage;
            desc.stride = stream.stride;
            const uint8_t* bytes = data.GetData() + stream.offset;
            GfxBuffer*& buffer = gpu.vertexBuffers[s];
            // Only a dynamic mesh with an unchanged description refills its buffer; a static one
            // gets a new buffer even at the same size.
            if (buffer != nullptr && SameBufferDesc(buffer->GetDesc(), desc) && (desc.usage == 1 || desc.usage == 2))
                device.UpdateGpuBuffer(buffer, bytes, kDataFromMeshArrays);
            else
            {
                if (buffer != nullptr)
                    device.DeleteGpuBuffer(buffer);
                if (desc.kind == kComputeVertexBufferKind)
                    desc.bufferId = CreateComputeBufferIDOnRealDevice();
                buffer = device.CreateGpuBuffer(desc, bytes, kDataFromMeshArrays);
                if (buffer != nullptr)
                    device.SetBufferName(buffer, GetName());
            }
            gpu.vertexStrides[s] = stream.stride;
        }
        gpu.vertexFormat = GetVertexFormatManager().GetVertexFormat(data.GetChannels());
    }

    if (m_MeshFlags & kMeshIndicesDirty)
    {
        if (GetIndexCount() < 1)
            gpu.ReleaseIndexBuffer();
        else
        {
            // With quads or strips the upload takes the temporary list, which holds the stored
            // indices followed by the triangle copies, so firstByte and triangulatedFirstByte both
            // point into this one buffer. The list dies when this method returns, hence the
            // different data source flag.
            const bool useTemporary = !triangulated.empty();
            const void* source = useTemporary ? static_cast<const void*>(triangulated.data()) : static_cast<const void*>(m_SharedData->GetIndices());
            const uint32_t count = useTemporary ? uint32_t(triangulated.size()) : GetIndexCount();
            GfxBufferDesc desc;
            desc.size = count * 2;
            desc.kind = kIndexBufferKind;
            desc.usage = usage;
            desc.stride = 0;
            gpu.UpdateIndexBuffer(desc, source, useTemporary ? kDataFromTemporary : kDataFromMeshArrays);
            if (gpu.indexBuffer != nullptr)
                device.SetBufferName(gpu.indexBuffer, GetName());
        }
    }
    device.ReleaseSharedMeshData(handedToDevice);
    ClearDirtyFlags();
    ReleaseBoneWeightBuffers();
}

// Collects the buffers for a draw, uploading dirty data first. With appendOnly the streams go
// behind those already in buffers, and the index buffer, default streams and declaration are left
// alone. On failure buffers is reset as a whole, including what earlier calls appended.
bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t requestedChannels, const Mesh* additionalStreams, bool appendOnly)
{
    if ((m_IsReadable || m_KeepVertices) && (m_MeshFlags & (kMeshVerticesDirty | kMeshIndicesDirty)))
        UpdateGpuBuffers();
    if (m_GpuBuffers->vertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    if (!appendOnly)
    {
        buffers.indexBuffer = m_GpuBuffers->indexBuffer;
        buffers.streamCount = 0;
    }
    bool overflow = false;
    AppendStreams(buffers, *m_GpuBuffers, overflow);
    uint32_t present = GetAvailableChannels();
    const VertexFormat* extraFormat = nullptr;
    if (additionalStreams != nullptr)
    {
        const int before = buffers.streamCount;
        AppendStreams(buffers, *additionalStreams->m_GpuBuffers, overflow);
        // The extra mesh's channels count as present only if it really added a stream; otherwise
        // AddDefaultStreams would be told of channels that no buffer supplies.
        if (buffers.streamCount > before)
        {
            present |= additionalStreams->GetAvailableChannels();
            extraFormat = additionalStreams->m_GpuBuffers->vertexFormat;
        }
    }
    if (!appendOnly)
    {
        overflow = overflow || !AddDefaultStreams(GetGfxDevice(), buffers, GetVertexCount(), requestedChannels, present);
        buffers.declaration = const_cast<VertexFormat*>(m_GpuBuffers->vertexFormat)->GetVertexDeclaration(requestedChannels, extraFormat, 0);
    }
    if (overflow)
    {
        if (!m_ReportedStreamOverflow)
            ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s' cannot be drawn: its streams, additional streams and default streams need more than %d vertex streams.", GetName(), kMaxVertexStreams);
        m_ReportedStreamOverflow = true;
        buffers = MeshBuffers();
        return false;
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

// The replacement range points into the triangle copies behind the stored indices. firstVertex and
// vertexCount need no change, as the copies use the same vertex numbers. subMesh must be a valid
// index.
void Mesh::GetSubMeshDrawRange(DrawBuffersRange& range, uint32_t subMesh, bool replaceStrips) const
{
    const SubMesh& s = m_SharedData->m_SubMeshes[subMesh];
    range = DrawBuffersRange();
    range.topology = uint32_t(s.topology);
    range.firstIndexByte = s.firstByte;
    range.indexCount = s.indexCount;
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    if ((!replaceStrips && s.topology == kMeshTopologyQuads) || (replaceStrips && s.topology == kMeshTopologyTriangleStrip))
    {
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = s.triangulatedFirstByte;
        range.indexCount = s.triangulatedIndexCount;
    }
}

// ApplyDeviceVertexFormats runs before the upload because it may change the formats and layout
// that the upload reads. The CPU copies are dropped last, and only after unsharing, so that
// another mesh on the same data keeps its arrays. A mesh with bone weights keeps its copies even
// when it is not readable.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    ApplyDeviceVertexFormats();
    if (m_MeshFlags & (kMeshVerticesDirty | kMeshIndicesDirty))
        UpdateGpuBuffers();
    if (m_IsReadable || !m_SharedData->m_Skin.empty())
        return;
    UnshareMeshDataIfNeeded();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.Deallocate();
    if (!m_KeepIndices)
        ReleaseIndexCopy();
}

// Turns channels whose format the device cannot read into floats and brings the streams in line
// with GetDefaultStreamMasks, both in one Resize.
void Mesh::ApplyDeviceVertexFormats()
{
    const VertexData& data = m_SharedData->m_VertexData;
    ChannelFormats formats;
    ExtractChannelFormats(data, formats);
    const GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t convert = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        ChannelFormat& format = formats[c];
        if (format.dimension == 0)
            continue;
        // Bit dimension - 1 of the support entry stands for that number of components: a
        // 4-component channel tests bit 3. The range check guards the table read.
        if (format.format != kChannelFormatFloat && format.format < kVertexFormatCount &&
            (caps.vertexFormatSupport[format.format] & (1u << (format.dimension - 1))) == 0)
        {
            format.format = kChannelFormatFloat;
            convert |= 1u << c;
            if (c == kShaderChannelNormal)
                format.dimension = 3;
        }
    }
    // The stream layout follows the mesh's rule too (skinned meshes keep their skinned channels
    // in a stream of their own), so a change of bone weights lays the vertices out again.
    StreamMasks masks, current;
    GetDefaultStreamMasks(masks);
    data.GetStreamMasks(current);
    if (convert != 0 || (data.GetVertexCount() != 0 && std::memcmp(masks, current, sizeof(masks)) != 0))
    {
        UnshareMeshDataIfNeeded();
        m_SharedData->m_VertexData.Resize(m_SharedData->m_VertexData.GetVertexCount(), convert, 0, masks, formats);
    }
    if (GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor)
        UpdateColorOrder(true);
    else
        m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
}

// Unsharing first limits the release to this mesh. Both dirty flags are set so that the next
// upload builds the buffers anew.
void Mesh::UnloadGpuData()
{
    UnshareGpuBuffersIfNeeded();
    m_GpuBuffers->ReleaseAll();
    ReleaseBoneWeightBuffers();
    m_MeshFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
}

// If the CPU data is still there, waking the mesh again is enough; otherwise it has to be read
// from disk, which needs a persistent manager. The flags are set first, so they already stand when
// that code runs.
void Mesh::ReloadGpuData()
{
    m_MeshFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    if (m_IsReadable || GetVertexData().GetData() != nullptr)
        AwakeFromLoad(kDefaultAwakeFromLoad);
    else if (PersistentManager* manager = GetPersistentManagerPtr())
        (void)manager->ReloadFromDisk(this);
    UpdateColorOrder(true);
}

// Weight buffers are made on first request and cached by bone count until UpdateGpuBuffers or
// UnloadGpuData releases them. Null means missing weights, a bone index out of range, a failed
// creation, or a mesh with indices that has no drawable buffers.
GfxBuffer* Mesh::GetBoneWeightsBuffer(int bonesPerVertex)
{
    const void* weights = GetBoneWeights(bonesPerVertex);
    if (weights == nullptr)
        return nullptr;
    // The skinning kernels read the pose of every index they are given without a check of their
    // own: an index beyond the mesh's bones never reaches the device.
    if (!CheckBoneIndices(int32_t(m_SharedData->m_BindPose.size())))
    {
        ErrorStringObject("Bone index is not within the number of bones; the mesh is not skinned on the GPU.", GetInstanceID());
        return nullptr;
    }
    // This call may upload dirty data, and an upload releases the weight buffers, so it has to
    // come before the cached slot is read.
    MeshBuffers buffers;
    const bool drawable = GetMeshBuffers(buffers, GetAvailableChannels(), nullptr, false);
    if ((!drawable || buffers.indexBuffer == nullptr) && GetIndexCount() > 0)
        return nullptr;
    const int slot = bonesPerVertex == 4 ? 0 : (bonesPerVertex == 2 ? 1 : 2);
    if (m_BoneWeightBuffers[slot] != nullptr)
        return m_BoneWeightBuffers[slot];
    // Eight bytes per bone for 4 and 2 bones, four bytes per vertex otherwise: 1000 vertices with
    // 4 bones take 32000 bytes.
    const int32_t stride = bonesPerVertex == 4 ? 32 : (bonesPerVertex == 2 ? 16 : 4);
    GfxBufferDesc desc;
    desc.size = uint32_t(stride) * GetVertexCount();
    desc.kind = DeviceSkinsWithCompute() ? kComputeBufferKind : kVertexBufferKind;
    desc.usage = 0;
    desc.stride = stride;
    if (desc.kind == kComputeBufferKind)
        desc.bufferId = CreateComputeBufferIDOnRealDevice();
    m_BoneWeightBuffers[slot] = GetGfxDevice().CreateGpuBuffer(desc, weights, 0);
    return m_BoneWeightBuffers[slot];
}
