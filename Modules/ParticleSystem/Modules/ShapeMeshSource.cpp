/*
 * Turns a mesh into tables from which a triangle can be drawn in proportion to its area, and reads
 * the corners of drawn triangles in their deformed pose. BuildMeshSamplingTables collects the
 * triangles of the selected sub-meshes, sorts them, lays the coarse lookup over the sorted order
 * and then stores the running sums; each step reads the result of the one before, so the order is
 * fixed. PickMeshTriangle turns a number in [0, 1] into an index into that table, and
 * FetchMeshVertices takes four such indices with a corner each and returns positions, normals and
 * colours. ShapeMeshCache holds the tables together with the mesh data and pose they are used
 * with.
 */
#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Graphics/Skinning/BlendShapeApply.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/AABB.h"

namespace
{
// Copies bytes because vertex data need not be aligned for floats. The caller must have checked v
// against the vertex count.
void ReadPosition(const MeshPositionSource& source, uint32_t v, float out[3])
{
    std::memcpy(out, source.positions + size_t(v) * source.stride, 3 * sizeof(float));
}

// Half the length of the cross product of two edges; a collapsed triangle gives 0. Corners
// (0,0,0), (2,0,0), (0,3,0) give the product (0,0,6) and the area 3.
float TriangleArea(const float p0[3], const float p1[3], const float p2[3])
{
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}
} // namespace

// Appends without clearing, so that one table can gather several sub-meshes; the caller adds up
// the returned sums. Triangles of zero area are kept, as vertex placement can still pick them.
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
    // With the largest in front, index 0, which the pickers return when no sum meets the target,
    // names the largest triangle.
    std::sort(triangles.begin(), triangles.end(), [](const MeshTriangle& a, const MeshTriangle& b) { return a.area > b.area; });
}

// One pass serves all entries, because the thresholds only rise and i never goes back. Areas 4, 3,
// 2, 1 give the total 10 and thresholds 0, 2.5, 5, 7.5, hence the entries {0, 0}, {0, 0}, {4, 1}
// and {7, 2}.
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
        // When all areas are 0 this runs to the end and stores i equal to the count, so an entry
        // may point one past the last triangle and the pickers must accept that.
        while (i < count && before + triangles[i].area <= threshold)
            before += triangles[i++].area;
        lookup[j] = MeshAreaLookupEntry{before, int32_t(i)};
    }
}

// Starts at the lookup entry nearest to r and walks to the triangle whose share of the running sum
// holds the target. With areas 4, 3, 2, 1, r = 0.8 has target 8 and starts at {7, 2}; adding 2
// reaches 9, so triangle 2 is picked. An empty table also gives 0, so callers must rule that out
// first.
int32_t PickTriangleByArea(const MeshTriangle* triangles, size_t triangleCount, const MeshAreaLookupEntry* lookup, size_t lookupCount, float totalArea,
                           float r)
{
    const float target = r * totalArea;
    size_t i = 0;
    float sum = 0.0f;
    if (lookupCount > 0)
    {
        // Rounding to nearest can choose an entry beyond the target, which is why a backward walk
        // exists. At r = 1 the result equals the entry count and is limited to the last entry.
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
        // The total was added in index order and the running sum in sorted order, so rounding can
        // leave the sum just short of the target.
        return 0;
    }
    // Subtracts until the sum drops below the target. With areas 4, 3, 2, 1, r = 0.65 has target
    // 6.5 but starts at {7, 2}; taking off 3 leaves 4, so triangle 1 is picked. The test before
    // the decrement ends the loop at 0 without wrapping.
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
    // Component c lands at bit 8 × c, so red is the lowest byte. A value of 0.5 becomes 127.5 +
    // 0.5 = 128.
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= uint32_t(uint8_t(ClampToUnit(rgba[c]) * 255.0f + 0.5f)) << (8 * c);
    return out;
}

// Weights must lie in [0, 1] to fit a byte. Truncation can darken slightly: white corners with
// weights 0.5, 0.5, 0 give 127 + 127 = 254.
uint32_t BlendMeshColors(const uint32_t corners[3], const float weights[3])
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        uint32_t sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += MultiplyColorBytes(uint8_t(corners[k] >> (8 * c)), uint8_t(weights[k] * 255.0f));
        out |= std::min(sum, 255u) << (8 * c);
    }
    return out;
}

void SkinMeshPoint(const float* boneMatrices, int32_t boneCount, const MeshBoneInfluence& influence, float position[3], float normal[3])
{
    // The weights are not rescaled after a bone is skipped, so the point shrinks toward the
    // origin, and with no usable bone both position and normal become 0.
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
    // The inputs are copied first because each output row overwrites a component that the later
    // rows still read.
    const float p[3] = {position[0], position[1], position[2]};
    const float n[3] = {normal[0], normal[1], normal[2]};
    for (int row = 0; row < 3; ++row)
    {
        position[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        // The translation is left out for the normal, and its length is not restored.
        normal[row] = m[row] * n[0] + m[4 + row] * n[1] + m[8 + row] * n[2];
    }
}

// Stores the sums in exactly the order the walk would form them, so that a search meets the same
// rounded values and picks the same triangle. Areas 4, 3, 2, 1 with entry starts 0, 0, 1, 2 give
// prefix 4, 7, 9, 10, backward 0, 4, 0 and backwardStart 0, 0, 0, 1, 3.
void MeshAreaSearch::Build(const dynamic_array<MeshTriangle>& triangles, const dynamic_array<MeshAreaLookupEntry>& lookup)
{
    const size_t count = triangles.size();
    prefix.resize_uninitialized(count);
    float sum = 0.0f;
    for (size_t k = 0; k < count; ++k)
        prefix[k] = sum += triangles[k].area;
    backward.resize_uninitialized(0);
    backwardStart.resize_uninitialized(lookup.size() + 1);
    size_t previousStart = 0;
    for (size_t b = 0; b < lookup.size(); ++b)
    {
        backwardStart[b] = uint32_t(backward.size());
        const size_t start = std::min(size_t(std::max(lookup[b].triangle, 0)), count);
        // The walk subtracts from the entry's sum one triangle at a time; one triangle past the
        // previous entry's start covers what rounding may add.
        const size_t steps = std::min(start, start - std::min(previousStart, start) + 1);
        float s = lookup[b].areaBefore;
        for (size_t j = 1; j <= steps; ++j)
            backward.push_back(s -= triangles[start - j].area);
        previousStart = start;
    }
    // The extra closing entry lets a pick read the end of any entry's range at b + 1, the last one
    // included.
    backwardStart[lookup.size()] = uint32_t(backward.size());
}

// An empty backwardStart can never match a lookup, since Matches wants one element more than the
// lookup has; after this, picks take the plain walk.
void MeshAreaSearch::Clear()
{
    prefix.resize_uninitialized(0);
    backward.resize_uninitialized(0);
    backwardStart.resize_uninitialized(0);
}

int32_t PickMeshTriangle(const ShapeMeshTables& t, float r)
{
    const size_t count = t.meshTriangles.size();
    const size_t n = t.meshAreaLookup.size();
    // Matches compares sizes only, so code that alters areas or their order in place must call
    // Build again.
    if (!t.search.Matches(count, n))
        return PickTriangleByArea(t.meshTriangles.data(), count, t.meshAreaLookup.data(), n, t.meshTotalArea, r);
    const float target = r * t.meshTotalArea;
    size_t i = 0, b = 0;
    float sum = 0.0f;
    if (n > 0)
    {
        const float scaled = std::nearbyint(r * float(n));
        b = std::min(scaled > 0.0f ? size_t(std::min(scaled, float(n - 1))) : size_t(0), n - 1);
        i = std::min(size_t(std::max(t.meshAreaLookup[b].triangle, 0)), count);
        sum = t.meshAreaLookup[b].areaBefore;
    }
    if (sum <= target)
    {
        // The first triangle from i whose running sum reaches the target.
        const float* prefix = t.search.prefix.data();
        // Finds the first sum at or above the target, the same test as the forward walk; it relies
        // on areas not being negative, which keeps the sums in rising order.
        const float* at = std::lower_bound(prefix + i, prefix + count, target);
        return at != prefix + count ? int32_t(at - prefix) : 0;
    }
    // Backward: the first sum below the target names the triangle just subtracted.
    const float* first = t.search.backward.data() + t.search.backwardStart[b];
    const float* last = t.search.backward.data() + t.search.backwardStart[b + 1];
    // Backward sums fall, so those at or above the target come first. For target 6.5 from start 2
    // the kept sums are 4 and 0; the first is already below, giving triangle 2 − 1 − 0 = 1.
    const float* at = std::partition_point(first, last, [target](float s) { return !(target > s); });
    if (at != last)
        return int32_t(i - 1 - size_t(at - first));
    // Past the kept sums the walk goes on as it would.
    size_t k = i - size_t(last - first);
    // Resumes from the last kept sum, or from the entry's own sum when none was kept.
    sum = last != first ? last[-1] : sum;
    while (k-- > 0)
    {
        sum -= t.meshTriangles[k].area;
        if (target > sum)
            return int32_t(k);
    }
    return 0;
}

void ShapeMeshTables::Clear()
{
    meshTriangles.resize_uninitialized(0);
    meshAreaLookup.resize_uninitialized(0);
    search.Clear();
    subMeshColors.resize_uninitialized(0);
    meshTotalArea = 0.0f;
}

int32_t ClampMeshMaterialIndex(int32_t index, uint32_t subMeshCount)
{
    // Signed 64-bit arithmetic makes a count of 0 give −1 instead of wrapping, and the result is
    // then 0. Index 5 of 3 sub-meshes gives 2.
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
    // Each index takes two bytes; the 64-bit sum cannot wrap, so an oversized record fails the
    // comparison instead of slipping under it.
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
    // Cleared before any check, so each failing return leaves empty tables rather than those of an
    // earlier mesh.
    out.Clear();
    MeshPositionSource positions;
    if (!PositionSourceOf(mesh, positions))
        return false;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    uint32_t first = 0, end = subMeshCount;
    if (useMaterialIndex)
    {
        first = uint32_t(ClampMeshMaterialIndex(materialIndex, subMeshCount));
        // For a mesh without sub-meshes the range stays empty: the build succeeds with no
        // triangles, and EmitFromMesh then emits nothing.
        end = first < subMeshCount ? first + 1 : first;
    }
    // First pass: every selected sub-mesh must be readable triangles.
    size_t triangles = 0;
    // Nothing is appended until all selected sub-meshes have passed, so a bad one cannot leave a
    // half-filled table. The count is an upper bound, since triangles naming missing vertices are
    // dropped later.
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
    // Counts the selected sub-meshes, not the mesh's own: with only material index 2 selected, its
    // triangles carry ordinal 0 and match the single entry of subMeshColors.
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
    out.search.Build(out.meshTriangles, out.meshAreaLookup);
    return true;
}

// Leaves the mesh's user list before the members go, so that the list keeps no link to a destroyed
// node.
ShapeMeshCache::~ShapeMeshCache()
{
    if (meshUserNode.IsLinked())
        meshUserNode.Unlink();
    Release();
}

// Setting both pointers to null keeps a later call, such as the destructor's, from dropping the
// same data twice. The tables stay as they are, but EmitFromMesh emits nothing while the mesh data
// is null.
void ShapeMeshCache::Release()
{
    if (cachedMeshData != nullptr)
        ReleaseSharedMeshData(cachedMeshData);
    cachedMeshData = nullptr;
    SkinningInfo::Release(skinningData);
    skinningData = nullptr;
}

namespace
{
uint32_t ReadMeshColor(const MeshVertexSource& source, uint32_t v)
{
    const uint8_t* at = source.color.address + size_t(v) * source.color.stride;
    uint32_t color;
    if (source.floatColors)
    {
        float rgba[4];
        std::memcpy(rgba, at, sizeof(rgba));
        color = ColorToRGBA32(rgba);
    }
    else
        std::memcpy(&color, at, 4);
    if (source.swapped)
        color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    return color;
}

// The influences of vertex v in the record's layout, or count 0 when the record has none for it.
MeshBoneInfluence InfluenceOf(const SkinningInfo& skin, uint32_t v)
{
    // A negative vertex count is taken as 0, so no vertex then has influences.
    if (skin.boneInfluences == nullptr || v >= uint32_t(std::max(skin.vertexCount, 0)))
        return MeshBoneInfluence{0, nullptr, nullptr};
    switch (skin.bonesPerVertex)
    {
        case 1: return MeshBoneInfluence{1, nullptr, static_cast<const int32_t*>(skin.boneInfluences) + v};
        case 2:
        {
            const BoneWeights2& w = static_cast<const BoneWeights2*>(skin.boneInfluences)[v];
            return MeshBoneInfluence{2, w.weight, w.boneIndex};
        }
        // Any count other than 1 or 2 is read as the four-bone layout, so the caller has to rule
        // out 0 beforehand.
        default:
        {
            const BoneWeights4& w = static_cast<const BoneWeights4*>(skin.boneInfluences)[v];
            return MeshBoneInfluence{4, w.weight, w.boneIndex};
        }
    }
}
} // namespace

namespace
{
void ClearLane(int k, float positions[12], float normals[12], uint32_t colors[4])
{
    for (int c = 0; c < 3; ++c)
        positions[4 * c + k] = normals[4 * c + k] = 0.0f;
    colors[k] = 0xFFFFFFFFu;
}
} // namespace

// Reads the raw attributes first, then applies blend shapes and after them the bones, which
// therefore move the already blended shape. Colours are not deformed. Triangle indices are used
// unchecked and must lie inside the table; only the vertex they lead to is tested.
void FetchMeshVertices(const MeshVertexSource& source, const MeshTriangle* triangles, const int32_t triangleIndices[4], const int32_t corners[4],
                       float positions[12], float normals[12], uint32_t colors[4])
{
    uint32_t vertices[4];
    bool valid[4];
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t v = triangles[triangleIndices[k]].corners[corners[k]];
        valid[k] = v < source.vertexCount;
        // A lane past the data deforms vertex 0 and is cleared again afterwards.
        vertices[k] = valid[k] ? v : 0;
        if (!valid[k])
        {
            ClearLane(k, positions, normals, colors);
            continue;
        }
        float p[3], n[3];
        std::memcpy(p, source.position.address + size_t(v) * source.position.stride, sizeof(p));
        std::memcpy(n, source.normal.address + size_t(v) * source.normal.stride, sizeof(n));
        for (int c = 0; c < 3; ++c)
        {
            positions[4 * c + k] = p[c];
            normals[4 * c + k] = n[c];
        }
        colors[k] = ReadMeshColor(source, v);
    }
    const SkinningInfo* skin = source.skin;
    if (skin == nullptr)
        return;
    // Works on all four lanes at once, which is why an invalid lane still needs a vertex number
    // that exists.
    if (skin->blendShapeCount > 0 && skin->blendShapes != nullptr)
        ApplyBlendShapesToSampledVertices(*skin, vertices, positions, normals);
    if (skin->boneCount > 0 && skin->bonesPerVertex != 0 && skin->boneMatrices != nullptr)
        for (int k = 0; k < 4; ++k)
        {
            const MeshBoneInfluence influence = InfluenceOf(*skin, vertices[k]);
            // A vertex without influences keeps its blended position instead of collapsing to the
            // origin, as it would with a zero matrix.
            if (!valid[k] || influence.count == 0)
                continue;
            float p[3] = {positions[k], positions[4 + k], positions[8 + k]};
            float n[3] = {normals[k], normals[4 + k], normals[8 + k]};
            SkinMeshPoint(reinterpret_cast<const float*>(skin->boneMatrices), skin->boneCount, influence, p, n);
            for (int c = 0; c < 3; ++c)
            {
                positions[4 * c + k] = p[c];
                normals[4 * c + k] = n[c];
            }
        }
    // Blend shapes may have moved an invalid lane away from 0, so it is reset last.
    for (int k = 0; k < 4; ++k)
        if (!valid[k])
            ClearLane(k, positions, normals, colors);
}
