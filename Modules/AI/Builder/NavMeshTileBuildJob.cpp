// The job that voxelises one tile of a runtime build: the sources touching the tile become
// triangles in the data's local space, the voxel steps turn them into polygons, and the tile blob
// goes into the tile's result. Every failure leaves a header-only tile, so every scheduled tile
// ends with data.
#include <cmath>
#include <cstring>
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/Builder/RecastTileVoxelizer.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace Tovan
{
namespace
{
constexpr int kSphereRings = 10;
constexpr int kSphereSegments = 20;
constexpr float kPi = 3.14159265358979f;

// Vertex k of the box takes -x for bit 0, -y for bit 1 and -z for bit 2.
constexpr int32_t kBoxTriangles[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0,
                                       7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};

// Three floats per vertex and three indices per triangle, held in temporary memory for one source
// at a time.
struct SourceTriangles
{
    dynamic_array<float> vertices = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<int32_t> triangles = dynamic_array<int32_t>(kMemTempAlloc);
};

void AddVertex(SourceTriangles& out, const Matrix4x4f& m, const Vector3f& p)
{
    const Vector3f q = m.MultiplyPoint3(p);
    out.vertices.push_back(q.x);
    out.vertices.push_back(q.y);
    out.vertices.push_back(q.z);
}

void BuildMeshTriangles(SourceTriangles& out, const PreparedBuildSource& source)
{
    const SharedMeshData& data = *source.meshData;
    uint32_t count, stride;
    // The count is zero when the mesh has no usable float positions, and the source then adds no
    // triangles.
    const uint8_t* positions = GetMeshPositions(data, count, stride);
    if (count == 0)
        return;
    out.vertices.reserve(size_t(count) * 3);
    for (uint32_t v = 0; v < count; ++v)
    {
        Vector3f p;
        // Copied as bytes, since a position inside an interleaved vertex need not be aligned for a
        // Vector3f.
        memcpy(&p, positions + size_t(v) * stride, sizeof(p));
        AddVertex(out, source.transform, p);
    }
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    for (uint32_t s = 0; s < data.m_SubMeshes.size(); ++s)
        (void)AppendSubMeshTriangleList(indices, s, data);
    // A triangle naming a vertex the data does not hold would read outside the vertices.
    out.triangles.reserve(indices.size());
    // The bound t + 2 drops an incomplete triple at the end and keeps an empty list from wrapping.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        if (indices[t] < count && indices[t + 1] < count && indices[t + 2] < count)
            for (int k = 0; k < 3; ++k)
                out.triangles.push_back(int32_t(indices[t + k]));
}

void BuildBoxTriangles(SourceTriangles& out, const PreparedBuildSource& source)
{
    // RasterizeSource detects mirroring from the transform alone, so a negative size has to lose
    // its sign here; otherwise it would turn the box inside out unnoticed.
    const Vector3f h(std::fabs(source.size.x) * 0.5f, std::fabs(source.size.y) * 0.5f, std::fabs(source.size.z) * 0.5f);
    for (int k = 0; k < 8; ++k)
        AddVertex(out, source.transform, Vector3f((k & 1) ? -h.x : h.x, (k & 2) ? -h.y : h.y, (k & 4) ? -h.z : h.z));
    out.triangles.assign(kBoxTriangles, kBoxTriangles + 36);
}

// Ten rings of twenty vertices from the top pole down; a capsule's top five rings are raised and
// its bottom five lowered by the half length of its cylinder.
void BuildRoundTriangles(SourceTriangles& out, const PreparedBuildSource& source)
{
    const Vector3f s(std::fabs(source.size.x), std::fabs(source.size.y), std::fabs(source.size.z));
    const bool capsule = source.shape == kBuildSourceCapsule;
    // A capsule of size (1, 2, 1) gets r = 0.5 and c = 0.5, so its poles lie at y = 1 and y = -1.
    // One whose height is below its diameter gets c = 0 and becomes a sphere of radius r. A sphere
    // takes its largest side as the diameter.
    const float r = capsule ? std::max(s.x, s.z) * 0.5f : std::max(std::max(s.x, s.y), s.z) * 0.5f;
    const float c = capsule ? std::max(s.y * 0.5f - r, 0.0f) : 0.0f;
    out.vertices.reserve(kSphereRings * kSphereSegments * 3);
    for (int k = 0; k < kSphereRings; ++k)
    {
        // A sphere steps phi by 20 degrees over its ten rings. A capsule steps by 22.5 degrees and
        // reaches 90 degrees twice, at k = 4 and k = 5, once raised and once lowered by c; the
        // band between these two rings is the cylinder wall.
        float phi, offset = 0.0f;
        if (!capsule)
            phi = float(k) * kPi / 9.0f;
        else if (k <= 4)
            phi = float(k) * kPi / 8.0f, offset = c;
        else
            phi = float(k - 1) * kPi / 8.0f, offset = -c;
        for (int j = 0; j < kSphereSegments; ++j)
        {
            const float theta = float(j - 1) * 2.0f * kPi / float(kSphereSegments);
            AddVertex(out, source.transform,
                Vector3f(r * std::sin(phi) * std::cos(theta), r * std::cos(phi) + offset, r * std::sin(phi) * std::sin(theta)));
        }
    }
    for (int k = 0; k + 1 < kSphereRings; ++k)
        for (int j = 0; j < kSphereSegments; ++j)
        {
            // The modulo closes the seam: column 19 joins column 0. Nine bands of twenty quads
            // give 360 triangles, and in the first and last band one triangle of each quad
            // collapses because a pole ring is a single point.
            const int32_t a = kSphereSegments * k + j, b = kSphereSegments * k + (j + 1) % kSphereSegments;
            const int32_t cc = kSphereSegments * (k + 1) + (j + 1) % kSphereSegments, d = kSphereSegments * (k + 1) + j;
            for (int32_t index : {a, b, cc, a, cc, d})
                out.triangles.push_back(index);
        }
}

// Closed intervals on x and z, so a source that only touches the tile's edge counts; height plays
// no part.
bool OverlapsInXZ(const MinMaxAABB& a, const RecastConfig& tile)
{
    return a.m_Min.x <= tile.bmax[0] && a.m_Max.x >= tile.bmin[0] && a.m_Min.z <= tile.bmax[2] && a.m_Max.z >= tile.bmin[2];
}

void RasterizeSource(RecastTileVoxelizer& voxelizer, const PreparedBuildSource& source)
{
    SourceTriangles geometry;
    switch (source.shape)
    {
        case kBuildSourceMesh:
            if (source.meshData != nullptr)
                BuildMeshTriangles(geometry, source);
            break;
        case kBuildSourceBox: BuildBoxTriangles(geometry, source); break;
        case kBuildSourceSphere:
        case kBuildSourceCapsule: BuildRoundTriangles(geometry, source); break;
        default: break;
    }
    // Zero for an unknown shape, a mesh without data or a mesh whose triangles were all dropped.
    const int triangleCount = int(geometry.triangles.size() / 3);
    if (triangleCount == 0)
        return;
    // A mirroring transform turns the winding, and with it which side is up.
    if (source.transform.GetDeterminant() < 0.0f)
        for (int t = 0; t < triangleCount; ++t)
            std::swap(geometry.triangles[3 * t], geometry.triangles[3 * t + 1]);
    // One byte per triangle as scratch space: RasterizeTriangles fills it with area codes before
    // it reads it.
    dynamic_array<uint8_t> areas(size_t(triangleCount), kMemTempAlloc);
    voxelizer.RasterizeTriangles(geometry.vertices.data(), int(geometry.vertices.size() / 3), geometry.triangles.data(), triangleCount,
        source.area, areas.data());
}

// Describes the box as six planes with outward normals. A point is inside when n * p + d is at
// most 0 for each of them, the test ApplyModifierVolume makes. An unscaled box of width 4 centred
// at x = 10 has h = 2 and nt = 10, giving x - 12 <= 0 and -x + 8 <= 0, so x runs from 8 to 12.
ModifierVolume MakeModifierVolume(const PreparedBuildSource& source)
{
    const Matrix4x4f& m = source.transform;
    float h[3] = {std::fabs(source.size.x) * 0.5f, std::fabs(source.size.y) * 0.5f, std::fabs(source.size.z) * 0.5f};
    ModifierVolume volume;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Unit normals with the half size scaled like the axis, so that a scaled volume marks the
        // box its bounds and a box source of the same transform cover.
        float n[3] = {m.Get(0, axis), m.Get(1, axis), m.Get(2, axis)};
        // The column's length is the scale along this axis: half size 1 under scale 3 becomes 3.
        // For a zero column the division is skipped, and both planes come out as all zeros and
        // exclude no point.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
            for (float& k : n)
                k /= length;
        h[axis] *= length;
        const float nt = n[0] * m.Get(0, 3) + n[1] * m.Get(1, 3) + n[2] * m.Get(2, 3);
        float* positive = volume.planes[2 * axis];
        float* negative = volume.planes[2 * axis + 1];
        for (int k = 0; k < 3; ++k)
        {
            positive[k] = n[k];
            negative[k] = -n[k];
        }
        positive[3] = -nt - h[axis];
        negative[3] = nt - h[axis];
    }
    // Borrowed from the source, so the volume must not outlive the entry in the state's source
    // list.
    volume.bounds = &source.bounds;
    volume.area = source.area;
    return volume;
}

bool BuildTile(NavMeshBuildState& state, const RecastConfig& tile, int32_t tileX, int32_t tileZ, dynamic_array<uint8_t>& out)
{
    // The steps depend on their order: solid sources fill the heightfield, the compact heightfield
    // is made from it, modifier boxes then change areas in that compact form, and the polygons are
    // cut from the result. Rasterising later would have no effect on the compact form.
    RecastTileVoxelizer voxelizer;
    if (!voxelizer.Begin(tile))
        return false;
    for (const PreparedBuildSource& source : state.sources)
        if (source.shape != kBuildSourceModifierBox && OverlapsInXZ(source.bounds, tile))
            RasterizeSource(voxelizer, source);
    // Also false when nothing was rasterised, so a tile without geometry ends up header-only.
    if (!voxelizer.BuildCompactHeightfield())
        return false;
    for (const PreparedBuildSource& source : state.sources)
        if (source.shape == kBuildSourceModifierBox && OverlapsInXZ(source.bounds, tile))
            voxelizer.ApplyModifierVolume(MakeModifierVolume(source));
    return voxelizer.BuildPolygonMesh() && voxelizer.WriteTileData(state.settings, tileX, tileZ, out);
}
} // namespace

void WriteHeaderOnlyTile(dynamic_array<uint8_t>& out, int32_t tileX, int32_t tileZ, int32_t agentTypeId)
{
    // Drops whatever an earlier step may have left in the blob. The counts in the new header stay
    // zero, so it describes a tile without polygons.
    out.clear_dealloc();
    out.resize_initialized(sizeof(NavMeshHeader), 0);
    NavMeshHeader header = {};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = tileX;
    header.y = tileZ;
    header.agentTypeId = agentTypeId;
    memcpy(out.data(), &header, sizeof(header));
}

void NavMeshTileBuildJob(void* userData, uint32_t i)
{
    NavMeshBuildState& state = *static_cast<NavMeshBuildState*>(userData);
    // Checked once, before any work. A cancelled job leaves its result as it was and does not
    // raise builtTiles.
    if (state.cancel.load(std::memory_order_relaxed) != 0)
        return;
    // Coordinates are stored in pairs: job 3 reads entries 6 and 7.
    const int32_t tileX = state.tiles[2 * i], tileZ = state.tiles[2 * i + 1];
    dynamic_array<uint8_t>& out = state.results[i].m_MeshData;
    RecastConfig tile;
    if (!ComputeTileConfig(tile, tileX, tileZ, state.config) || !BuildTile(state, tile, tileX, tileZ, out))
        WriteHeaderOnlyTile(out, tileX, tileZ, state.settings.agentTypeID);
    // Counted for header-only tiles too. Relaxed order will do because the number only feeds
    // progress; GetBuildProgress reads the results themselves only once the fence is done.
    state.builtTiles.fetch_add(1, std::memory_order_relaxed);
}
} // namespace Tovan
