#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/AABB.h"

namespace
{
void ReadPosition(const MeshPositionSource& source, uint32_t v, float out[3])
{
    std::memcpy(out, source.positions + size_t(v) * source.stride, 3 * sizeof(float));
}

float TriangleArea(const float p0[3], const float p1[3], const float p2[3])
{
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}
} // namespace

float ComputeTriangleAreas(dynamic_array<MeshTriangle>& out, const MeshPositionSource& source, const uint16_t* indices, size_t triangleCount,
                           uint16_t subMeshOrdinal)
{
    float sum = 0.0f;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint16_t* c = indices + 3 * t;
        if (c[0] >= source.vertexCount || c[1] >= source.vertexCount || c[2] >= source.vertexCount)
            continue;
        float p[3][3];
        for (int k = 0; k < 3; ++k)
            ReadPosition(source, c[k], p[k]);
        MeshTriangle triangle;
        triangle.area = TriangleArea(p[0], p[1], p[2]);
        triangle.corners[0] = c[0];
        triangle.corners[1] = c[1];
        triangle.corners[2] = c[2];
        triangle.subMeshOrdinal = subMeshOrdinal;
        out.push_back(triangle);
        sum += triangle.area;
    }
    return sum;
}

void SortTrianglesByArea(dynamic_array<MeshTriangle>& triangles)
{
    std::sort(triangles.begin(), triangles.end(), [](const MeshTriangle& a, const MeshTriangle& b) { return a.area > b.area; });
}

void BuildMeshAreaLookup(const dynamic_array<MeshTriangle>& triangles, float totalArea, dynamic_array<MeshAreaLookupEntry>& lookup)
{
    const size_t count = triangles.size();
    const size_t n = std::min(count, kMeshAreaLookupSize);
    lookup.resize_uninitialized(n);
    if (n == 0)
        return;
    const float step = totalArea / float(n);
    size_t i = 0;
    float before = 0.0f;
    for (size_t j = 0; j < n; ++j)
    {
        const float threshold = float(j) * step;
        while (i < count && before + triangles[i].area <= threshold)
            before += triangles[i++].area;
        lookup[j] = MeshAreaLookupEntry{before, int32_t(i)};
    }
}

int32_t PickTriangleByArea(const MeshTriangle* triangles, size_t triangleCount, const MeshAreaLookupEntry* lookup, size_t lookupCount, float totalArea,
                           float r)
{
    const float target = r * totalArea;
    size_t i = 0;
    float sum = 0.0f;
    if (lookupCount > 0)
    {
        const float scaled = std::nearbyint(r * float(lookupCount));
        size_t b = scaled > 0.0f ? size_t(std::min(scaled, float(lookupCount - 1))) : 0;
        b = std::min(b, lookupCount - 1);
        // A lookup of older tables may point past this table: such a start is no hint.
        if (lookup[b].triangle >= 0 && size_t(lookup[b].triangle) <= triangleCount)
        {
            i = size_t(lookup[b].triangle);
            sum = lookup[b].areaBefore;
        }
    }
    if (sum <= target)
    {
        for (size_t k = i; k < triangleCount; ++k)
        {
            sum += triangles[k].area;
            if (target <= sum)
                return int32_t(k);
        }
        return 0;
    }
    for (size_t k = i; k-- > 0;)
    {
        sum -= triangles[k].area;
        if (target > sum)
            return int32_t(k);
    }
    return 0;
}

uint32_t ColorToRGBA32(const float rgba[4])
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= uint32_t(uint8_t(Clamp01(rgba[c]) * 255.0f + 0.5f)) << (8 * c);
    return out;
}

void SkinMeshPoint(const float* boneMatrices, int32_t boneCount, const MeshBoneInfluence& influence, float position[3], float normal[3])
{
    float m[16] = {};
    for (int32_t k = 0; k < influence.count; ++k)
    {
        const int32_t bone = influence.indices[k];
        if (bone < 0 || bone >= boneCount)
            continue;
        const float w = influence.weights != nullptr ? influence.weights[k] : 1.0f;
        const float* matrix = boneMatrices + 16 * size_t(bone);
        for (int e = 0; e < 16; ++e)
            m[e] += w * matrix[e];
    }
    const float p[3] = {position[0], position[1], position[2]};
    const float n[3] = {normal[0], normal[1], normal[2]};
    for (int row = 0; row < 3; ++row)
    {
        position[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        normal[row] = m[row] * n[0] + m[4 + row] * n[1] + m[8 + row] * n[2];
    }
}

void ShapeMeshTables::Clear()
{
    meshTriangles.resize_uninitialized(0);
    meshAreaLookup.resize_uninitialized(0);
    subMeshColors.resize_uninitialized(0);
    meshTotalArea = 0.0f;
}

int32_t ClampMeshMaterialIndex(int32_t index, uint32_t subMeshCount)
{
    const int64_t last = int64_t(subMeshCount) - 1;
    return index < 0 ? 0 : int32_t(index < last ? index : (last > 0 ? last : 0));
}

AABB MeshSourceBounds(const Mesh& mesh)
{
    return mesh.GetSubMeshCount() > 0 ? mesh.GetSubMesh(0).localAABB : mesh.GetBounds();
}

namespace
{
// The sub-mesh's indices when they lie wholly inside the index buffer.
const uint16_t* SubMeshIndicesInBuffer(const Mesh& mesh, uint32_t subMesh)
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const SubMesh& record = data.m_SubMeshes[subMesh];
    const uint64_t end = uint64_t(record.firstByte) + 2ull * record.indexCount;
    if (end > data.m_IndexBuffer.size())
        return nullptr;
    return mesh.GetSubMeshIndexData(subMesh);
}

bool PositionSourceOf(const Mesh& mesh, MeshPositionSource& out)
{
    const VertexData& vertices = mesh.GetVertexData();
    const ChannelInfo& channel = vertices.GetChannel(kShaderChannelVertex);
    if (channel.format != kChannelFormatFloat || channel.dimension < 3 || vertices.GetData() == nullptr)
        return false;
    const StreamInfo& stream = vertices.GetStream(channel.stream);
    out = MeshPositionSource{vertices.GetData() + stream.offset + channel.offset, stream.stride, vertices.GetVertexCount()};
    return true;
}
} // namespace

bool BuildMeshSamplingTables(const Mesh& mesh, bool useMaterialIndex, int32_t materialIndex, ShapeMeshTables& out)
{
    out.Clear();
    MeshPositionSource positions;
    if (!PositionSourceOf(mesh, positions))
        return false;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    uint32_t first = 0, end = subMeshCount;
    if (useMaterialIndex)
    {
        first = uint32_t(ClampMeshMaterialIndex(materialIndex, subMeshCount));
        end = first < subMeshCount ? first + 1 : first;
    }
    // First pass: every selected sub-mesh must be readable triangles.
    size_t triangles = 0;
    for (uint32_t s = first; s < end; ++s)
    {
        const SubMesh& record = mesh.GetSubMesh(s);
        const uint16_t* indices = SubMeshIndicesInBuffer(mesh, s);
        if (indices == nullptr || (record.topology != kMeshTopologyTriangles && record.topology != kMeshTopologyTriangleStrip))
            return false;
        triangles += record.topology == kMeshTopologyTriangles ? record.indexCount / 3 : CountStripTriangles(indices, record.indexCount);
    }
    out.meshTriangles.reserve(triangles);
    dynamic_array<uint16_t> stripTriangles;
    uint16_t ordinal = 0;
    for (uint32_t s = first; s < end; ++s, ++ordinal)
    {
        const SubMesh& record = mesh.GetSubMesh(s);
        const uint16_t* indices = SubMeshIndicesInBuffer(mesh, s);
        if (record.topology == kMeshTopologyTriangles)
        {
            out.meshTotalArea += ComputeTriangleAreas(out.meshTriangles, positions, indices, record.indexCount / 3, ordinal);
            continue;
        }
        stripTriangles.resize_uninitialized(0);
        AppendStripAsTriangleList(indices, record.indexCount, stripTriangles);
        out.meshTotalArea += ComputeTriangleAreas(out.meshTriangles, positions, stripTriangles.data(), stripTriangles.size() / 3, ordinal);
    }
    out.subMeshColors.resize_uninitialized(end - first);
    for (uint32_t& colour : out.subMeshColors)
        colour = 0xFFFFFFFFu;
    SortTrianglesByArea(out.meshTriangles);
    BuildMeshAreaLookup(out.meshTriangles, out.meshTotalArea, out.meshAreaLookup);
    return true;
}
