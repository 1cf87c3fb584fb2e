/*
 * Answers how high the ground is under a point by cutting height-mesh triangles to a small square
 * column around it and by asking the terrain module about heightmaps. SetSurfaceHeightData checks
 * each mesh once and stores one flag per mesh, so the later walks can index its arrays without
 * bounds checks. SampleHeight runs the mesh search and the terrain search over all surfaces and
 * then chooses between their answers. Both searches carry a running best that starts at minus
 * infinity, which also stands for nothing found.
 */
#include "Modules/AI/NavMeshHeightSampler.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Objects/IdMap.h"

namespace Tovan
{
namespace
{
constexpr float kMinSampleHalfSize = 0.001f;
// A triangle clipped by four planes keeps at most 7 vertices.
constexpr int kClipCapacity = 8;

// Tree skips, leaf ranges and indices come straight from the file: walking them unchecked would
// read outside the mesh's arrays.
bool IsHeightMeshWellFormed(const HeightMeshData& mesh)
{
    // Counts are widened to 64 bits so the sums below cannot wrap on extreme values from the file.
    // One or two indices left over after the last full triple form no triangle.
    const int64_t vertexCount = int64_t(mesh.m_Vertices.size());
    const int64_t triangleCount = int64_t(mesh.m_Indices.size()) / 3;
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || index >= vertexCount)
            return false;
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount; ++k)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[k];
        // A node with i >= 0 is a leaf covering triangles i to i + n - 1: i = 6 with n = 2 needs
        // at least 8 triangles.
        if (node.i >= 0 && (node.n < 0 || int64_t(node.i) + node.n > triangleCount))
            return false;
        // A negative i is the distance to the node after the subtree. Landing exactly on nodeCount
        // is allowed because it ends the walk: with 5 nodes, node 2 may hold -3 but not -4.
        if (node.i < 0 && k + -int64_t(node.i) > nodeCount)
            return false;
    }
    return true;
}

// Keeps the part of a convex polygon where nx * x + nz * z + d >= 0 and returns its vertex count,
// 0 when nothing is left. The arrays in and out must differ, since in is still read while out is
// written.
int ClipPolygonByPlane(const Vector3f* in, int n, Vector3f* out, float nx, float nz, float d)
{
    float s[kClipCapacity];
    for (int i = 0; i < n; ++i)
        s[i] = nx * in[i].x + nz * in[i].z + d;
    int count = 0;
    // prev starts at the last vertex so the closing edge is clipped too.
    for (int i = 0, prev = n - 1; i < n; prev = i++)
    {
        // The ends lie on different sides, so the divisor is not zero. Distances 1 and -3 put the
        // new vertex at 1 / 4 of the edge.
        if ((s[prev] >= 0.0f) != (s[i] >= 0.0f))
            out[count++] = in[prev] + (in[i] - in[prev]) * (s[prev] / (s[prev] - s[i]));
        if (s[i] >= 0.0f)
            out[count++] = in[i];
    }
    return count;
}

// The highest y of the triangle's part inside the square column of half-size h around centre.
bool ClipTriangleToColumn(const Vector3f& centre, const Vector3f triangle[3], float h, float* maxY)
{
    Vector3f a[kClipCapacity], b[kClipCapacity];
    std::copy(triangle, triangle + 3, a);
    // The four cuts pass the polygon back and forth between a and b, and the result ends in a.
    // With centre.x = 5 and h = 0.5 this one keeps x >= 4.5 and the next keeps x <= 5.5.
    int n = ClipPolygonByPlane(a, 3, b, 1.0f, 0.0f, -(centre.x - h));
    if (n < 3)
        return false;
    n = ClipPolygonByPlane(b, n, a, -1.0f, 0.0f, centre.x + h);
    if (n < 3)
        return false;
    n = ClipPolygonByPlane(a, n, b, 0.0f, 1.0f, -(centre.z - h));
    if (n < 3)
        return false;
    n = ClipPolygonByPlane(b, n, a, 0.0f, -1.0f, centre.z + h);
    if (n < 3)
        return false;
    // The clipped piece is flat, so its highest point is one of its vertices.
    float top = a[0].y;
    for (int i = 1; i < n; ++i)
        top = std::max(top, a[i].y);
    *maxY = top;
    return true;
}

struct Column
{
    Vector3f point;
    float h;
    float ceiling;

    bool Overlaps(const Vector3f& lo, const Vector3f& hi, float best) const
    {
        // A box whose top is below best cannot raise it, so the search prunes more as best grows.
        // Touching borders count as overlap.
        return lo.x <= point.x + h && hi.x >= point.x - h && lo.z <= point.z + h && hi.z >= point.z - h && hi.y >= best && lo.y <= ceiling;
    }
};

// Needs a mesh that passed IsHeightMeshWellFormed. A triangle whose top within the column reaches
// the ceiling is dropped whole, not cut there: with a ceiling of 10.5, a top of 10.4 counts and
// 10.5 does not.
void TestTriangle(const HeightMeshData& mesh, int64_t triangle, const Column& column, float& best)
{
    const int32_t* idx = mesh.m_Indices.data() + 3 * triangle;
    const Vector3f tri[3] = {mesh.m_Vertices[idx[0]], mesh.m_Vertices[idx[1]], mesh.m_Vertices[idx[2]]};
    float top;
    if (ClipTriangleToColumn(column.point, tri, column.h, &top) && best < top && top < column.ceiling)
        best = top;
}

void SampleMesh(const HeightMeshData& mesh, const Column& column, float& best)
{
    const Vector3f lo = mesh.m_Bounds.m_Center - mesh.m_Bounds.m_Extent, hi = mesh.m_Bounds.m_Center + mesh.m_Bounds.m_Extent;
    if (!column.Overlaps(lo, hi, best))
        return;
    if (mesh.m_Nodes.empty())
    {
        const int64_t triangleCount = int64_t(mesh.m_Indices.size()) / 3;
        for (int64_t t = 0; t < triangleCount; ++t)
            TestTriangle(mesh, t, column, best);
        return;
    }
    // Stackless walk: an inner node that misses skips its whole subtree.
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount;)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[k];
        const bool overlaps = column.Overlaps(node.min, node.max, best);
        if (overlaps && node.i >= 0)
            for (int64_t t = node.i; t < int64_t(node.i) + node.n; ++t)
                TestTriangle(mesh, t, column, best);
        // An inner node with i = -5 at k = 3 leads to node 8 on a miss and to node 4, its first
        // child, on a hit. Leaves step by one either way.
        k += (!overlaps && node.i < 0) ? -int64_t(node.i) : 1;
    }
}
} // namespace

void NavMeshHeightSampler::SetSurfaceHeightData(int32_t surfaceId, const dynamic_array<HeightMeshData>* meshes,
    const dynamic_array<HeightmapData>* heightmaps, float cellSize, float climb)
{
    const bool hasMeshes = meshes != nullptr && !meshes->empty();
    const bool hasHeightmaps = heightmaps != nullptr && !heightmaps->empty();
    if (!hasMeshes && !hasHeightmaps)
        return;
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), surfaceId, [](const Entry& e, int32_t id) { return e.surfaceId < id; });
    if (it == m_Entries.end() || it->surfaceId != surfaceId)
    {
        // Inserting at the lower bound keeps the ids ascending, which the binary search above
        // relies on.
        it = m_Entries.insert(it, Entry());
    }
    Entry& entry = *it;
    entry.surfaceId = surfaceId;
    entry.heightMeshes = meshes;
    entry.heightmaps = heightmaps;
    // Written so that a NaN cell size also ends as the minimum.
    entry.sampleHalfSize = cellSize > kMinSampleHalfSize ? cellSize : kMinSampleHalfSize;
    entry.climb = climb;
    // HighestMeshHeight indexes these flags up to the mesh array's current size, so that array
    // must not grow while the entry stands unless this method runs again.
    entry.meshValid.clear();
    if (meshes == nullptr)
        return;
    for (size_t m = 0; m < meshes->size(); ++m)
    {
        const bool valid = IsHeightMeshWellFormed((*meshes)[m]);
        if (!valid)
            ErrorStringFormat("NavMesh height mesh %d of surface %d refers outside its vertices, triangles or tree nodes; it is not used.",
                int(m), int(surfaceId));
        entry.meshValid.push_back(valid ? 1 : 0);
    }
}

void NavMeshHeightSampler::RemoveSurfaceHeightData(int32_t surfaceId)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].surfaceId == surfaceId)
        {
            m_Entries.erase(m_Entries.begin() + i);
            return;
        }
}

const NavMeshHeightSampler::Entry* NavMeshHeightSampler::FindEntry(int32_t surfaceId) const
{
    for (const Entry& entry : m_Entries)
        if (entry.surfaceId == surfaceId)
            return &entry;
    return nullptr;
}

float NavMeshHeightSampler::HighestMeshHeight(const Vector3f& point) const
{
    float best = -INFINITY;
    for (const Entry& entry : m_Entries)
    {
        if (entry.heightMeshes == nullptr)
            continue;
        const Column column{point, entry.sampleHalfSize, point.y + entry.climb};
        for (size_t m = 0; m < entry.heightMeshes->size(); ++m)
            if (entry.meshValid[m])
                SampleMesh((*entry.heightMeshes)[m], column, best);
    }
    return best;
}

float NavMeshHeightSampler::HighestTerrainHeight(const Vector3f& point) const
{
    float best = -INFINITY;
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    if (terrain == nullptr)
        return best;
    for (const Entry& entry : m_Entries)
    {
        if (entry.heightmaps == nullptr)
            continue;
        const float query[3] = {point.x, point.y + entry.climb, point.z};
        for (const HeightmapData& record : *entry.heightmaps)
        {
            // Only what is loaded already: sampling never loads terrain data.
            Object* terrainData = FindObjectInIdMap(record.terrainData.GetInstanceID());
            const float corner[3] = {record.position.x, record.position.y, record.position.z};
            float height;
            // The query point is raised by climb, yet only a height strictly below the point
            // itself counts: for y = 10, 9.8 is taken and 10 is not.
            if (terrain->GetHeightmapHeight(terrainData, corner, query, &height) && best < height && height < point.y)
                best = height;
        }
    }
    return best;
}

bool NavMeshHeightSampler::SampleHeight(Vector3f& point) const
{
    if (m_Entries.empty())
        return false;
    // Both searches must see the original y, so point is changed only after they have finished.
    const float meshHeight = HighestMeshHeight(point);
    const float terrainHeight = HighestTerrainHeight(point);
    // Minus infinity fails this test, while a finite height passes.
    const bool hasMesh = meshHeight >= -FLT_MAX, hasTerrain = terrainHeight >= -FLT_MAX;
    if (!hasMesh && !hasTerrain)
        return false;
    // For y = 10, a mesh at 10.3 and terrain at 9.8, the terrain wins with 0.2 against 0.3. A tie
    // also goes to the terrain.
    if (hasMesh && hasTerrain)
        point.y = std::fabs(point.y - terrainHeight) <= std::fabs(point.y - meshHeight) ? terrainHeight : meshHeight;
    else
        point.y = hasMesh ? meshHeight : terrainHeight;
    return true;
}
} // namespace Tovan
