/*
 * Packs a mesh into bit-packed vectors and rebuilds it, with precision set by the bit sizes.
 * Encode reads the mesh channel by channel. Decode first checks the record and unpacks its integer
 * vectors into temporaries, and only then changes the mesh, so a refused record leaves it as it
 * was. Some values are implied: normals and tangents keep x, y and the sign of z, and a running
 * sum of 31 marks the end of a vertex's weights. EncodeWeights and DecodeWeights share that rule
 * and must change together, as must Encode and CollectUVSets for m_UVInfo.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/UnalignedAccess.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/StridedView.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

// The columns follow CompressionBudget: the second row gives positions 20 bits per component,
// normals and tangents 10, texture coordinates 16 and colours 8.
const int kMeshCompressionBitSizes[4][4] = {
    {-1, -1, -1, -1},
    {20, 10, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

namespace
{
// These values index the bitSizes given to Encode, so they must keep the order of the table's
// columns.
enum CompressionBudget
{
    kPositionBits = 0,
    kNormalBits = 1,
    kTexCoordBits = 2,
    kColorBits = 3,
};

// A full weight of 1 is stored as 31. The encoder makes a vertex's weights reach this sum, or
// leaves the shortfall to its fourth bone, and the decoder needs no per-vertex count because of
// it.
const int kWeightSteps = 31;
// A vector of bit size 0 stores no bits for its items, so its count is backed by nothing in the
// file: such counts are taken only up to these sizes (a mesh of that many identical positions or
// all-zero indices is already pointless).
const uint64_t kMaxUnbackedVertices = 65536;
const uint64_t kMaxUnbackedIndices = 3 * 65536;

// Every count the decode allocates for is backed by stored bytes or bounded by the vertex count.
bool CountsAreBounded(const CompressedMesh& r)
{
    const uint64_t vertexCount = r.m_Vertices.m_NumItems / 3;
    if (r.m_Vertices.m_BitSize == 0 && vertexCount > kMaxUnbackedVertices)
        return false;
    if (r.m_Triangles.m_BitSize == 0 && r.m_Triangles.m_NumItems > kMaxUnbackedIndices)
        return false;
    // These are upper limits that hold down the allocations, not exact counts; IsConsistent ties
    // the sign counts to the vertices when normals or tangents are present.
    return r.m_NormalSigns.m_NumItems <= vertexCount && r.m_TangentSigns.m_NumItems <= 2 * vertexCount &&
           r.m_Weights.m_NumItems <= 4 * vertexCount && r.m_BoneIndices.m_NumItems <= 4 * vertexCount;
}

// Unit vector from its x and y and the sign of z; a pair longer than 1 is normalised in the plane.
// `out` is a vertex channel: written through copies, as a layout may place it at any byte.
void RebuildUnitVector(float x, float y, bool positiveZ, uint8_t* out)
{
    // For x = 0.6 and y = 0 this is 0.64, so z becomes 0.8 or -0.8 by the stored sign.
    const float zz = 1.0f - x * x - y * y;
    float z = 0.0f;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        // Rounding can push a pair outside the unit circle: (0.8, 0.8) gives -0.28 above, so it is
        // scaled to about (0.707, 0.707) and z stays 0, avoiding the root of a negative number.
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    StoreFloatVector(out, Vector3f(x, y, positiveZ ? z : -z));
}

// The texture coordinate sets the record holds: (channel bit, dimension) per present set.
uint32_t CollectUVSets(const CompressedMesh& record, uint32_t vertexCount, uint32_t dimensions[4])
{
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        dimensions[k] = 0;
    if (record.m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Each set has four bits: the value 4 marks it present and the low two bits hold its
            // dimension minus one. A record with 2D coordinates in set 0 and 3D in set 1 has 5 and
            // 6 there, so m_UVInfo is 0x65.
            const uint32_t group = (record.m_UVInfo >> (4 * k)) & 0xF;
            if (group & 4)
            {
                mask |= 1u << (kShaderChannelTexCoord0 + k);
                dimensions[k] = (group & 3) + 1;
            }
        }
    }
    else if (record.m_UV.m_NumItems != 0)
    {
        // Without set descriptions the item count decides, and sets are taken as 2D: for 100
        // vertices, 200 items mean one set and 400 mean two.
        mask |= kChannelMaskTexCoord0;
        dimensions[0] = 2;
        if (uint64_t(record.m_UV.m_NumItems) == uint64_t(vertexCount) * 4)
        {
            mask |= 1u << kShaderChannelTexCoord1;
            dimensions[1] = 2;
        }
    }
    return mask;
}

// Walks the stored weights into one record per vertex; false when they run past the vertices or
// past the bone indices.
bool DecodeWeights(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones, uint32_t vertexCount, BoneWeights4* skin)
{
    // The stream has no vertex boundaries, so vertex, slot and sum carry the position from one
    // weight to the next.
    uint32_t vertex = 0, slot = 0, sum = 0;
    size_t boneCursor = 0;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        // Tested for each weight, since a malformed stream can end vertices earlier or later than
        // the encoder would.
        if (vertex >= vertexCount || boneCursor >= bones.size())
            return false;
        BoneWeights4& out = skin[vertex];
        out.weight[slot] = float(double(weights[i]) / kWeightSteps);
        out.boneIndex[slot] = int32_t(bones[boneCursor++]);
        sum += weights[i];
        // Three weights short of 31 imply a fourth: 12, 9 and 6 add up to 27, so slot 3 gets 4/31.
        // Its bone index is stored, which is why the bone cursor moves once more than the weights.
        if (sum < uint32_t(kWeightSteps) && slot == 2)
        {
            if (boneCursor >= bones.size())
                return false;
            out.weight[3] = float(double(kWeightSteps - sum) / kWeightSteps);
            out.boneIndex[3] = int32_t(bones[boneCursor++]);
            ++vertex;
            slot = sum = 0;
        }
        else if (sum < uint32_t(kWeightSteps))
            ++slot;
        else
        {
            // The sum is reached, so the vertex ends here and its unused slots are zeroed: 15 and
            // 16 fill slots 0 and 1 and leave 2 and 3 empty.
            for (uint32_t rest = slot + 1; rest < 4; ++rest)
            {
                out.weight[rest] = 0.0f;
                out.boneIndex[rest] = 0;
            }
            ++vertex;
            slot = sum = 0;
        }
    }
    return true;
}

void EncodeWeights(const BoneWeights4* skin, uint32_t count, dynamic_array<uint32_t>& weights, dynamic_array<uint32_t>& bones)
{
    for (uint32_t v = 0; v < count; ++v)
    {
        const BoneWeights4& w = skin[v];
        // Finds the last slot in use, so that trailing zero weights are not stored. It stays 0
        // when all four weights are zero.
        int last = 0;
        for (int k = 1; k < 4; ++k)
            if (w.weight[k] != 0.0f)
                last = k;
        uint32_t sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            // The conversion truncates, so the sum tends to fall short of 31, and negative weights
            // become 0.
            const uint32_t q = uint32_t(std::max(0.0f, w.weight[k] * kWeightSteps));
            weights.push_back(q);
            bones.push_back(uint32_t(w.boneIndex[k]));
            sum += q;
            // The loop stops where the decoder will: at the third weight or once the sum reaches
            // 31. Stopping at the last used slot works only because the shortfall is added to it
            // below.
            if (k == last || k == 2 || sum > uint32_t(kWeightSteps - 1))
                break;
        }
        // Either the fourth bone takes the shortfall implicitly, or the last stored weight absorbs
        // it. Weights 0.5 and 0.5 truncate to 15 and 15, and the second becomes 16. A vertex with
        // four zero weights ends up with 31 on its first bone.
        if (last == 3 && sum <= uint32_t(kWeightSteps - 1))
            bones.push_back(uint32_t(w.boneIndex[3]));
        else if (sum <= uint32_t(kWeightSteps - 1))
            weights.back() += kWeightSteps - sum;
    }
}
}

bool CompressedMesh::IsConsistent() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // Held in 64 bits so that the multiples below cannot wrap and match a wrong item count.
    const uint64_t vertexCount = m_Vertices.m_NumItems / 3;
    // Signs are required in full whenever normals exist, because Decode reads one per vertex
    // without a further test. Tangents need two per vertex, for z and w.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * vertexCount || m_NormalSigns.m_NumItems != vertexCount))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * vertexCount || m_TangentSigns.m_NumItems != 2 * vertexCount))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * vertexCount)
        return false;
    return true;
}

void CompressedMesh::Encode(const Mesh& mesh, const int bitSizes[4])
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const VertexData& vertexData = data.m_VertexData;
    const uint32_t vertexCount = vertexData.GetVertexCount();
    const uint32_t channels = vertexData.GetChannelMask();

    dynamic_array<float> scratch(kMemTempAlloc);
    // A vector whose channel the mesh lacks is not touched, so Encode expects a record that holds
    // nothing yet.
    if (channels & kChannelMaskVertex)
    {
        scratch.resize_uninitialized(size_t(vertexCount) * 3);
        mesh.GetVertices(reinterpret_cast<Vector3f*>(scratch.data()));
        m_Vertices.Pack(scratch.data(), 3, 12, vertexCount, bitSizes[kPositionBits], false);
    }
    m_Triangles.Pack(data.GetIndices(), data.GetIndexCount());

    m_UVInfo = 0;
    // The scratch array still holds the positions and must be emptied, or they would lead the
    // texture coordinates.
    scratch.clear();
    for (int k = 0; k < 4; ++k)
    {
        const ChannelInfo& channel = vertexData.GetChannel(kShaderChannelTexCoord0 + k);
        if (channel.dimension == 0)
            continue;
        m_UVInfo |= (uint32_t(channel.dimension - 1) | 4u) << (4 * k);
        // Sets are appended whole, one behind the other, in ascending order. Decode walks them in
        // the same order to find where each begins.
        const size_t start = scratch.size();
        scratch.resize_uninitialized(start + size_t(vertexCount) * channel.dimension);
        mesh.GetUVs(uint32_t(k), scratch.data() + start, channel.dimension);
    }
    if (!scratch.empty())
        m_UV.Pack(scratch.data(), uint32_t(scratch.size()), 4, 1, bitSizes[kTexCoordBits], true);

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (channels & kChannelMaskNormal)
    {
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        normals.resize_uninitialized(vertexCount);
        mesh.GetNormals(normals.data());
        for (const Vector3f& n : normals)
        {
            pairs.push_back(n.x);
            pairs.push_back(n.y);
            // Only whether z is positive is kept; its size follows from the unit length, so a
            // normal that is not of unit length does not come back unchanged.
            signs.push_back(n.z > 0.0f ? 1 : 0);
        }
        m_Normals.Pack(pairs.data(), 2, 8, vertexCount, bitSizes[kNormalBits], false);
        m_NormalSigns.Pack(signs.data(), uint32_t(signs.size()));
    }
    if (channels & kChannelMaskTangent)
    {
        // Both arrays are reused from the normals and would otherwise carry those values into the
        // tangents.
        pairs.clear();
        signs.clear();
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        tangents.resize_uninitialized(vertexCount);
        mesh.GetTangents(tangents.data());
        for (const Vector4f& t : tangents)
        {
            pairs.push_back(t.x);
            pairs.push_back(t.y);
            signs.push_back(t.z > 0.0f ? 1 : 0);
            // Two signs are stored per tangent, z then w. Of w only the sign survives, so it is
            // decoded as 1 or -1.
            signs.push_back(t.w > 0.0f ? 1 : 0);
        }
        m_Tangents.Pack(pairs.data(), 2, 8, vertexCount, bitSizes[kNormalBits], false);
        m_TangentSigns.Pack(signs.data(), uint32_t(signs.size()));
    }
    if (channels & kChannelMaskColor)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(vertexCount);
        mesh.GetColors(colors.data());
        m_FloatColors.Pack(colors.data(), 4, 16, vertexCount, bitSizes[kColorBits], false);
    }
    if (!data.m_Skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        EncodeWeights(data.m_Skin.data(), uint32_t(data.m_Skin.size()), weights, bones);
        m_Weights.Pack(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.Pack(bones.data(), uint32_t(bones.size()));
    }
}

bool CompressedMesh::Decode(Mesh& mesh) const
{
    const uint32_t vertexCount = m_Vertices.m_NumItems / 3;
    uint32_t uvDimensions[4];
    const uint32_t uvMask = CollectUVSets(*this, vertexCount, uvDimensions);
    // Summed in 64 bits, as four sets of up to four components can exceed 32 bits for a large
    // vertex count.
    uint64_t uvItems = 0;
    for (uint32_t d : uvDimensions)
        uvItems += uint64_t(vertexCount) * d;

    // Everything is unpacked and checked before the mesh is touched.
    bool usable = IsConsistent() && CountsAreBounded(*this) && m_Vertices.IsUsable() && m_UV.IsUsable() && m_Normals.IsUsable() && m_Tangents.IsUsable() &&
                  m_Weights.IsUsable() && m_NormalSigns.IsUsable() && m_TangentSigns.IsUsable() && m_FloatColors.IsUsable() &&
                  m_BoneIndices.IsUsable() && m_Triangles.IsUsable() && uvItems <= m_UV.m_NumItems;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> normalSigns(kMemTempAlloc), tangentSigns(kMemTempAlloc), weights(kMemTempAlloc), bones(kMemTempAlloc);
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    // Nothing is sized from the record until its counts have passed the tests above.
    if (usable)
    {
        indices.resize_uninitialized(m_Triangles.m_NumItems);
        normalSigns.resize_uninitialized(m_NormalSigns.m_NumItems);
        tangentSigns.resize_uninitialized(m_TangentSigns.m_NumItems);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        usable = m_Triangles.Unpack(indices.data()) && m_NormalSigns.Unpack(normalSigns.data()) &&
                 m_TangentSigns.Unpack(tangentSigns.data()) && m_Weights.Unpack(weights.data()) && m_BoneIndices.Unpack(bones.data());
    }
    // An index equal to or above the vertex count would make later users read past the vertex
    // data, so a single one refuses the whole record.
    for (size_t i = 0; usable && i < indices.size(); ++i)
        usable = indices[i] < vertexCount;
    if (usable && m_Weights.m_NumItems != 0)
    {
        // Starting from zeroed records gives defined values to vertices that a short weight stream
        // does not reach.
        skin.resize_initialized(vertexCount, BoneWeights4{});
        usable = DecodeWeights(weights, bones, vertexCount, skin.data());
    }
    if (!usable)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }

    // Other holders of the same data must not see the changes. The reference is taken afterwards,
    // so that it names the data this mesh then holds.
    mesh.UnshareMeshDataIfNeeded();
    SharedMeshData& data = *mesh.m_SharedData;
    data.m_IndexBuffer.clear();
    data.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);

    ChannelFormats formats;
    // A local copy is changed, because the dimensions of the texture coordinates and perhaps the
    // colour format differ from the defaults.
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    uint32_t mask = uvMask;
    if (m_Vertices.m_NumItems != 0)
        mask |= kChannelMaskVertex;
    if (m_Normals.m_NumItems != 0)
        mask |= kChannelMaskNormal;
    if (m_Tangents.m_NumItems != 0)
        mask |= kChannelMaskTangent;
    for (int k = 0; k < 4; ++k)
        if (uvDimensions[k] != 0)
            formats[kShaderChannelTexCoord0 + k] = ChannelFormat{kChannelFormatFloat, uint8_t(uvDimensions[k])};
    bool floatColors = false;
    if (m_FloatColors.m_NumItems != 0)
    {
        mask |= kChannelMaskColor;
        // The packed range tells whether the colours fit into bytes: a start of 0 with a range of
        // 2 reaches 2, so a float channel is used, while values within 0 to 1 keep the default
        // format.
        floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
        if (floatColors)
            formats[kShaderChannelColor] = ChannelFormat{kChannelFormatFloat, 4};
    }
    StreamMasks streamMasks;
    mesh.GetDefaultStreamMasks(streamMasks);
    mesh.ResizeVertices(vertexCount, mask, mask, formats, streamMasks);
    mesh.RestoreColorOrderIfSwapped(false);

    VertexData& vertexData = data.m_VertexData;
    if (uint8_t* positions = vertexData.GetChannelPointer(kShaderChannelVertex))
        (void)m_Vertices.Unpack(positions, 3, vertexData.GetChannelStride(kShaderChannelVertex), 0, vertexCount);
    // Counts the items already taken from m_UV: with 100 vertices, a 2D set leaves it at 200,
    // where the next set begins.
    uint32_t consumed = 0;
    for (int k = 0; k < 4; ++k)
    {
        uint8_t* uv = vertexData.GetChannelPointer(kShaderChannelTexCoord0 + k);
        if (uvDimensions[k] == 0 || uv == nullptr)
            continue;
        (void)m_UV.Unpack(uv, uvDimensions[k], vertexData.GetChannelStride(kShaderChannelTexCoord0 + k), consumed, vertexCount);
        consumed += uvDimensions[k] * vertexCount;
    }
    dynamic_array<float> pairs(kMemTempAlloc);
    if (uint8_t* normals = vertexData.GetChannelPointer(kShaderChannelNormal); normals != nullptr && m_Normals.m_NumItems != 0)
    {
        // The pairs go through a temporary because z has to be computed before a whole vector can
        // be written to the channel.
        pairs.resize_uninitialized(size_t(vertexCount) * 2);
        (void)m_Normals.Unpack(pairs.data(), 2, 8, 0, vertexCount);
        const uint32_t stride = vertexData.GetChannelStride(kShaderChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
            RebuildUnitVector(pairs[2 * v], pairs[2 * v + 1], normalSigns[v] != 0, normals + size_t(v) * stride);
    }
    if (uint8_t* tangents = vertexData.GetChannelPointer(kShaderChannelTangent); tangents != nullptr && m_Tangents.m_NumItems != 0)
    {
        pairs.resize_uninitialized(size_t(vertexCount) * 2);
        (void)m_Tangents.Unpack(pairs.data(), 2, 8, 0, vertexCount);
        const uint32_t stride = vertexData.GetChannelStride(kShaderChannelTangent);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* out = tangents + size_t(v) * stride;
            RebuildUnitVector(pairs[2 * v], pairs[2 * v + 1], tangentSigns[2 * v] != 0, out);
            // w follows the three floats of the vector and is written bytewise for the same
            // alignment reason.
            StoreUnaligned(out + sizeof(Vector3f), tangentSigns[2 * v + 1] != 0 ? 1.0f : -1.0f);
        }
    }
    if (uint8_t* colors = vertexData.GetChannelPointer(kShaderChannelColor); colors != nullptr && m_FloatColors.m_NumItems != 0)
    {
        const uint32_t stride = vertexData.GetChannelStride(kShaderChannelColor);
        if (floatColors)
            (void)m_FloatColors.Unpack(colors, 4, stride, 0, vertexCount);
        else
        {
            pairs.resize_uninitialized(size_t(vertexCount) * 4);
            (void)m_FloatColors.Unpack(pairs.data(), 4, 16, 0, vertexCount);
            // Adding 0.5 before the cast rounds to the nearest byte, so 0.5 becomes 128. The clamp
            // keeps unpacking error from leaving the byte range.
            for (uint32_t v = 0; v < vertexCount; ++v)
                for (int c = 0; c < 4; ++c)
                    colors[size_t(v) * stride + c] = uint8_t(int(std::clamp(pairs[4 * v + c], 0.0f, 1.0f) * 255.0f + 0.5f));
            mesh.UpdateColorOrder(true);
        }
    }
    if (!skin.empty())
    {
        data.m_Skin.clear();
        data.m_Skin.assign(skin.begin(), skin.end());
    }
    return true;
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    // The fields are visited in this order, and a format that stores values by position depends on
    // it.
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_FloatColors);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
    TRANSFER(m_UVInfo);
}

// Instantiates the function for each transfer kind here, since its body is visible only in this
// source file.
#define TOVAN_COMPRESSED_MESH_TRANSFER_INSTANCE(Kind, ...) template void CompressedMesh::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_COMPRESSED_MESH_TRANSFER_INSTANCE)
#undef TOVAN_COMPRESSED_MESH_TRANSFER_INSTANCE
