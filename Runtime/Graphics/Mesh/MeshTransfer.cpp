// The stored form of a mesh: the fields in order, compression on write and decoding on read, the
// legacy per-channel arrays of old files, and the checks every read ends with. Nothing read is
// trusted: sub-mesh ranges, indices, bone weights and blend-shape entries are checked against
// what was actually read before anything uses them.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_TRANSFERS(Mesh)

namespace
{
// Writers and readers given this flag keep the plain index, weight and vertex fields whatever
// the compression level.
const TransferInstructionFlags kKeepPlainMeshData = 0x4000;
const TransferMetaFlags kMeshFieldFlags = kHideInEditorMask;
const TransferMetaFlags kMeshArrayFlags = kHideInEditorMask | kAlignBytesFlag;
const int kLegacyLayoutVersion = 5;

// Decided per transfer type at compile time: a type with IsSwappingBytes is asked directly, any
// other is judged by its flag.
template<class TransferFunction>
bool MeshReadSwapsBytes(TransferFunction& transfer)
{
    if constexpr (requires { transfer.IsSwappingBytes(); })
        return transfer.IsSwappingBytes();
    else
        return transfer.HasFlag(kSwapEndianess);
}

// The largest index of a sub-mesh. Every loaded mesh passes through here, so eight indices are
// compared at once (SSE2 has only a signed 16-bit maximum: both sides are biased by 0x8000).
uint16_t HighestIndex(const uint8_t* bytes, uint32_t count)
{
    // Flipping the top bit maps unsigned order onto signed order: 0 becomes -32768 and 0xFFFF
    // becomes 32767. The bias itself is therefore the biased form of index 0, the right starting
    // value for a maximum.
    const __m128i bias = _mm_set1_epi16(int16_t(-32768));
    __m128i highest = bias;
    uint32_t i = 0;
    // Loads are unaligned because a sub-mesh may start at any even byte. For 19 indices this loop
    // takes 16 and the last loop takes the other three.
    for (; i + 8 <= count; i += 8)
        highest = _mm_max_epi16(highest, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * size_t(i))), bias));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(highest, bias));
    uint16_t result = 0;
    for (uint16_t lane : lanes)
        result = std::max(result, lane);
    for (; i < count; ++i)
    {
        uint16_t index;
        std::memcpy(&index, bytes + 2 * size_t(i), 2);
        result = std::max(result, index);
    }
    // An empty range also gives 0, which looks the same as a real index 0, so callers test the
    // count first.
    return result;
}

// The index buffer is transferred as single bytes, so the transfer cannot know that pairs of them
// form 16-bit values; the swap has to be done here. An odd last byte stays as it is.
void SwapIndexBytes(dynamic_array<uint8_t, 1>& indices)
{
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

// Copies min(vertex count, array length) elements into a channel that holds exactly the given
// format; a channel stored otherwise keeps its bytes.
template<class T>
void CopyLegacyArray(VertexData& data, int channel, const dynamic_array<T>& values, ChannelFormat format)
{
    uint8_t* target = data.GetChannelPointer(channel);
    const ChannelInfo& info = data.GetChannel(channel);
    if (target == nullptr || info.format != format.format || info.dimension != format.dimension)
        return;
    // Channels can be interleaved, so targets lie one stride apart while the source is packed.
    // Each copy moves sizeof(T) bytes, so T has to be exactly as large as the format passed with
    // it.
    const uint32_t stride = data.GetChannelStride(channel);
    const size_t count = std::min<size_t>(data.GetVertexCount(), values.size());
    for (size_t i = 0; i < count; ++i)
        std::memcpy(target + i * stride, &values[i], sizeof(T));
}
}

// The order of the calls is the stored order, so a field cannot be moved without changing the
// format.
template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(topology);
    // Only transfer types that can report an old version compile this branch. Version 1 kept a
    // strip flag, and the topology derived from it replaces whatever the line above left there.
    if constexpr (requires { transfer.IsOldVersion(1); })
    {
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            TRANSFER(isTriStrip);
            topology = isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
        }
    }
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
}
// The sprite render data stores its sub-meshes through the same transfer.
#define TOVAN_SUB_MESH_TRANSFER_INSTANCE(Kind, ...) template void SubMesh::Transfer<Kind>(Kind & transfer);
// The template's body is in this source file, so each transfer type used from another one has to
// be instantiated here or it will not link.
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SUB_MESH_TRANSFER_INSTANCE)
#undef TOVAN_SUB_MESH_TRANSFER_INSTANCE
template void SubMesh::Transfer<StreamedBinaryReadWindow<true>>(StreamedBinaryReadWindow<true>& transfer);
template void SubMesh::Transfer<StreamedBinaryReadWindow<false>>(StreamedBinaryReadWindow<false>& transfer);

// Reads the six separate arrays into temporaries, then builds the vertex layout from what they
// hold: the position array sets the vertex count and each array that is not empty adds its
// channel. With 100 positions and 90 normals, all 100 vertices get a normal channel but only the
// first 90 are filled from the array.
template<class TransferFunction>
void Mesh::TransferLegacyVertices(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMeshArrayFlags);
    transfer.Transfer(uv, "m_UV", kMeshArrayFlags);
    transfer.Transfer(uv1, "m_UV1", kMeshArrayFlags);
    transfer.Transfer(tangents, "m_Tangents", kMeshArrayFlags);
    transfer.Transfer(normals, "m_Normals", kMeshArrayFlags);
    transfer.Transfer(colors, "m_Colors", kMeshArrayFlags);

    const uint32_t count = uint32_t(vertices.size());
    uint32_t mask = 0;
    mask |= vertices.empty() ? 0u : uint32_t(kChannelMaskVertex);
    mask |= normals.empty() ? 0u : uint32_t(kChannelMaskNormal);
    mask |= colors.empty() ? 0u : uint32_t(kChannelMaskColor);
    mask |= uv.empty() ? 0u : uint32_t(kChannelMaskTexCoord0);
    mask |= uv1.empty() ? 0 : (1u << kShaderChannelTexCoord1);
    mask |= tangents.empty() ? 0u : uint32_t(kChannelMaskTangent);
    if (count != GetVertexCount() || mask != GetAvailableChannels())
        ResizeVertices(count, mask);
    // Channel pointers are looked up only after the resize, which may have replaced the storage.
    VertexData& data = m_SharedData->m_VertexData;
    CopyLegacyArray(data, kShaderChannelVertex, vertices, ChannelFormat{kChannelFormatFloat, 3});
    CopyLegacyArray(data, kShaderChannelNormal, normals, ChannelFormat{kChannelFormatFloat, 3});
    CopyLegacyArray(data, kShaderChannelTexCoord0, uv, ChannelFormat{kChannelFormatFloat, 2});
    CopyLegacyArray(data, kShaderChannelTexCoord1, uv1, ChannelFormat{kChannelFormatFloat, 2});
    CopyLegacyArray(data, kShaderChannelTangent, tangents, ChannelFormat{kChannelFormatFloat, 4});
    CopyLegacyArray(data, kShaderChannelColor, colors, ChannelFormat{kChannelFormatColor, 4});
}

// Both forms store the same run of fields and differ in which of them carry data: the plain arrays
// or the compressed record. Reader and writer must agree on `plain`, because a reader in the wrong
// form takes the data from fields that were stored empty.
template<class TransferFunction>
void Mesh::TransferMeshData(TransferFunction& transfer, bool plain)
{
    SharedMeshData& data = *m_SharedData;
    if (plain)
    {
        transfer.Transfer(data.m_IndexBuffer, "m_IndexBuffer", kMeshArrayFlags);
        // Swapping is needed on read alone; writing must leave the mesh's own indices untouched.
        if constexpr (TransferFunction::kIsReading)
            if (MeshReadSwapsBytes(transfer))
                SwapIndexBytes(data.m_IndexBuffer);
        transfer.Transfer(data.m_Skin, "m_Skin", kMeshArrayFlags);
        bool legacy = false;
        if constexpr (requires { transfer.IsOldVersion(1); })
            legacy = transfer.IsVersionSmallerOrEqual(kLegacyLayoutVersion);
        // Up to version 5 the vertices were stored as separate arrays instead of one vertex data
        // block, so those files take another route at this point in the sequence.
        if (legacy)
            TransferLegacyVertices(transfer);
        else
        {
            transfer.Transfer(data.m_VertexData, "m_VertexData", kMeshArrayFlags);
            if constexpr (TransferFunction::kIsReading)
                if (MeshReadSwapsBytes(transfer))
                    SwapVertexDataEndianness(data.m_VertexData);
        }
        // An empty record is transferred to keep the field sequence equal in both forms; on read,
        // whatever is stored here ends in the local and is dropped.
        CompressedMesh empty;
        transfer.Transfer(empty, "m_CompressedMesh", kMeshFieldFlags);
        return;
    }

    // The plain fields are stored empty; the data travels in the compressed record.
    dynamic_array<uint8_t, 1> noIndices(kMemTempAlloc);
    // On read these locals take in the stored plain fields and discard them, so the mesh's own
    // arrays are untouched until Decode fills them.
    dynamic_array<BoneWeights4, 16> noSkin(kMemTempAlloc);
    VertexData noVertices;
    transfer.Transfer(noIndices, "m_IndexBuffer", kMeshArrayFlags);
    transfer.Transfer(noSkin, "m_Skin", kMeshArrayFlags);
    transfer.Transfer(noVertices, "m_VertexData", kMeshArrayFlags);
    noVertices.Deallocate();
    CompressedMesh compressed;
    // The level indexes the bit size table, so it is limited here as well: the member may still
    // hold a value above the highest level.
    if constexpr (TransferFunction::kIsWriting)
        compressed.Encode(*this, kMeshCompressionBitSizes[std::min<int>(m_MeshCompression, kMaxMeshCompression)]);
    transfer.Transfer(compressed, "m_CompressedMesh", kMeshFieldFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        // Transfer types that can tell whether a field was present are asked. If the record is
        // missing, the mesh keeps its current data instead of having an empty record decoded over
        // it.
        bool found = true;
        if constexpr (requires { transfer.DidReadLastProperty(); })
            found = transfer.DidReadLastProperty();
        if (found)
            (void)compressed.Decode(*this);
    }
}

// One function serves both reading and writing, and the order of its calls is the stored order. It
// unshares first because a read overwrites the shared arrays and the colour swap changes them in
// place. That swap happens even when only writing, so nothing else may read the mesh's colours
// while a transfer runs.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    UnshareMeshDataIfNeeded();
    // Colours are stored in R, G, B, A order whatever order the device wants in memory.
    const bool colorsInDeviceOrder = (m_MeshFlags & kMeshColorsInDeviceOrder) != 0;
    if (colorsInDeviceOrder)
    {
        // The flag is cleared together with the swap so that it keeps describing the bytes in
        // memory; the step after TransferMeshData relies on it.
        SwapColorBytes();
        m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
    }

    SharedMeshData& data = *m_SharedData;
    transfer.Transfer(data.m_SubMeshes, "m_SubMeshes", kMeshArrayFlags);
    transfer.Transfer(m_Shapes, "m_Shapes", kMeshFieldFlags);
    transfer.Transfer(data.m_BindPose, "m_BindPose", kMeshArrayFlags);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshArrayFlags);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldFlags);
    // Levels above the highest have no bit budget; they are stored as the highest.
    uint8_t compression = m_MeshCompression;
    // The limit applies to a local copy, so writing does not alter the mesh's own setting. A read
    // keeps the stored value as it is.
    if constexpr (!TransferFunction::kIsReading)
        compression = std::min<uint8_t>(compression, kMaxMeshCompression);
    transfer.Transfer(compression, "m_MeshCompression", kMeshFieldFlags);
    if constexpr (TransferFunction::kIsReading)
        m_MeshCompression = compression;
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldFlags);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldFlags);
    // Unlike the flags before it, this one carries the alignment flag; that is part of the stored
    // layout and must stay.
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshArrayFlags);

    // The choice uses the level transferred just above, so that field has to come before the mesh
    // data. Data written plain at a level other than 0 is read back plain only by a reader that
    // has the keep flag too.
    TransferMeshData(transfer, compression == 0 || transfer.HasFlag(kKeepPlainMeshData));

    // A decode that already put the colours in device order leaves them there.
    if (colorsInDeviceOrder && (m_MeshFlags & kMeshColorsInDeviceOrder) == 0)
    {
        // After a write this restores the bytes swapped on entry. After a plain read it turns the
        // newly read colours, which arrive in R, G, B, A order, into the device order the mesh had
        // before.
        SwapColorBytes();
        m_MeshFlags |= kMeshColorsInDeviceOrder;
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldFlags);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldFlags);
    // No cooked bytes are kept, so none are written. Stored ones become the shared collision
    // meshes, which the mesh releases with the rest of its collision data.
    dynamic_array<uint8_t> convex(kMemTempAlloc), triangle(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMeshArrayFlags);
    transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh", kMeshArrayFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        m_CollisionData.AdoptStoredShape(kMeshShapeKind1, convex.data(), convex.size());
        m_CollisionData.AdoptStoredShape(kMeshShapeKind0, triangle.data(), triangle.size());
        m_MeshFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
        // Runs after every field has been read, because it compares the fields with one another.
        ValidateLoadedData();
    }
}

// Everything is measured against the vertex count, so the vertex data is dealt with first. If that
// count is 0, each sub-mesh that still has indices is emptied, and any weights are dropped as
// well.
void Mesh::ValidateLoadedData()
{
    SharedMeshData& data = *m_SharedData;
    const char* name = GetName();
    if (data.m_VertexData.TakeReadRefusal())
        ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s': the stored vertex layout is not valid or its data is smaller than the layout; the vertex data is dropped.", name);

    const uint32_t vertexCount = GetVertexCount();
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    bool rangeFault = false, indexFault = false;
    for (SubMesh& subMesh : data.m_SubMeshes)
    {
        // Computed in 64 bits: a first byte of 0xFFFFFFFE with one index would wrap to 0 in 32
        // bits and seem to fit.
        const uint64_t end = uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount;
        // Indices are 16-bit values, so a range may start only at an even byte.
        bool faulty = (subMesh.firstByte & 1) != 0 || end > indexBytes;
        rangeFault = rangeFault || faulty;
        if (!faulty)
        {
            // Indices are read only once the range is known to lie inside the buffer. The count is
            // tested first because HighestIndex gives 0 for an empty range, which would count as a
            // fault in a mesh without vertices.
            faulty = subMesh.indexCount != 0 && uint32_t(HighestIndex(data.m_IndexBuffer.data() + subMesh.firstByte, subMesh.indexCount)) >= vertexCount;
            indexFault = indexFault || faulty;
        }
        if (faulty)
        {
            // The sub-mesh is emptied rather than removed, so the ones after it keep their
            // numbers.
            subMesh.firstByte = 0;
            subMesh.indexCount = 0;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = 0;
        }
    }
    // Faults are collected over the loop, so each kind is reported once per mesh however many
    // sub-meshes have it.
    if (rangeFault)
        ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s': a sub-mesh lies outside the index buffer; its indices are dropped.", name);
    if (indexFault)
        ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s': a sub-mesh uses a vertex index at or above the vertex count %u; its indices are dropped.", name, vertexCount);

    // A skin has either no entries or exactly one per vertex, the same rule SetBoneWeights keeps.
    if (!data.m_Skin.empty() && data.m_Skin.size() != vertexCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s': %u bone weights for %u vertices; the bone weights are dropped.", name, uint32_t(data.m_Skin.size()), vertexCount);
        dynamic_array<BoneWeights4, 16> noSkin(data.m_Skin.get_memory_label());
        data.m_Skin = std::move(noSkin);
    }

    if (m_Shapes.CheckAfterRead(name))
    {
        bool shapeFault = false;
        // One bad entry drops all shapes: frames refer to ranges of this common array, so taking
        // out single entries would shift the ranges of others.
        for (const BlendShapeVertex& vertex : m_Shapes.vertices)
            shapeFault = shapeFault || vertex.index >= vertexCount;
        if (shapeFault)
        {
            ErrorStringObjectFormat(GetInstanceID(), "Mesh '%s': a blend shape moves a vertex at or above the vertex count %u; the blend shapes are dropped.", name, vertexCount);
            m_Shapes.Clear();
        }
    }
    // Comes last because the skin may have been replaced by the read or dropped above, and
    // anything derived from the old weights no longer fits.
    ClearSkinCaches();
}
