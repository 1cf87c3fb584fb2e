/*
 * Clips a source polygon's surface triangles to a carved polygon's outline and merges the pieces
 * into one indexed mesh. Rebuild prepares the edge planes, the output mesh and the weld grid, then
 * runs a cache query that calls back into Visit, which clips, welds and fans each triangle. The
 * work is done relative to the tile centre; the finished vertices are moved to the surface frame
 * last.
 */
#include "Modules/AI/Carving/CarvedDetailMesh.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include "Modules/AI/Carving/CarveRegions.h"
#include "Modules/AI/Carving/Internal/WeldSearch.h"

namespace Tovan
{
namespace
{
constexpr float kMinFanCross = 1e-4f;
constexpr float kCellLimit = 1073741824.0f;  // 2^30: beyond it (and for NaN) cells are clamped

int32_t Cell(float q)
{
    const float f = std::floor(q);
    // Negated so that NaN enters this branch too: converting NaN or an out-of-range float to
    // int32_t is undefined.
    if (!(f > -kCellLimit))
        return f != f ? 0 : -int32_t(kCellLimit);
    return f >= kCellLimit ? int32_t(kCellLimit) : int32_t(f);
}

// Unsigned arithmetic lets negative cells wrap without overflow, and the mask keeps the result in
// 0..63: cell (1, 0, 0) gives 67 & 63 = 3, cell (-1, 0, 0) gives 61.
uint32_t Bucket(int32_t cx, int32_t cy, int32_t cz) { return (67u * uint32_t(cx) + 65u * uint32_t(cy) + 31u * uint32_t(cz)) & 63u; }
}

void DetailWeldGrid::Reset(float weldTolerance, dynamic_array<Vector3f>* vertexList)
{
    m_Tolerance = weldTolerance;
    m_Vertices = vertexList;
    m_Chain.clear();
    for (int32_t& head : m_Buckets)
        head = -1;
}

int32_t DetailWeldGrid::Weld(const Vector3f& p)
{
    const float cell = 10.0f * m_Tolerance;
    int32_t lo[3], hi[3];
    WeldSearchCells(lo, hi, p, m_Tolerance, cell, Cell);
    const int32_t found = FindNearestWeldVertex(lo, hi, Bucket, m_Buckets, m_Chain.data(), m_Vertices->data(), p, m_Tolerance * m_Tolerance);
    if (found >= 0)
        return found;
    const uint32_t bucket = Bucket(Cell(p.x / cell), Cell(p.y / cell), Cell(p.z / cell));
    const int32_t index = int32_t(m_Vertices->size());
    m_Vertices->push_back(p);
    // Chain entry i holds the next vertex in the bucket of vertex i, with -1 as the end, so the
    // chain and the vertex list must grow together from empty. Rebuild therefore clears the
    // vertices before Reset.
    m_Chain.push_back(m_Buckets[bucket]);
    m_Buckets[bucket] = index;
    return index;
}

DetailMeshRebuilder::DetailMeshRebuilder(float weldTolerance) : m_Tolerance(weldTolerance)
{
    m_Working.reserve(32);
    m_Scratch.reserve(32);
}

bool DetailMeshRebuilder::Rebuild(CarvedDetailMesh& mesh, const CarvePolygonSet& set, int32_t polygon, const DetailSurfaceCache& cache,
    const DetailPolyRecord& source, const Vector3f& tileCentre)
{
    const CarvePolygon& p = set.polygons[size_t(polygon)];
    const int n = p.vertexCount;
    if (source.vertexCount == n)
        return false;
    m_EdgePlanes.clear();
    Vector3f boxMin = set.vertices[p.vertices[0]], boxMax = boxMin;
    for (int j = 0; j < n; ++j)
    {
        const Vector3f& a = set.vertices[p.vertices[j]];
        const Vector3f& b = set.vertices[p.vertices[(j + 1) % n]];
        m_EdgePlanes.push_back(CarveEdgePlane(a.x, a.z, b.x, b.z));
        for (int c = 0; c < 3; ++c)
        {
            boxMin[c] = std::min(boxMin[c], a[c]);
            boxMax[c] = std::max(boxMax[c], a[c]);
        }
    }
    // Only x and z are widened, as QueryTriangles compares boxes in those two axes alone.
    const float widen = 2.0f * m_Tolerance;
    boxMin.x -= widen;
    boxMin.z -= widen;
    boxMax.x += widen;
    boxMax.z += widen;
    mesh.polygon = polygon;
    mesh.vertices.clear();
    mesh.indices.clear();
    m_Mesh = &mesh;
    m_Weld.Reset(m_Tolerance, &mesh.vertices);
    cache.QueryTriangles(source, boxMin, boxMax, *this);
    m_Mesh = nullptr;
    for (Vector3f& v : mesh.vertices)
        v += tileCentre;
    return mesh.vertices.size() >= 3 && !mesh.indices.empty();
}

void DetailMeshRebuilder::Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* triangles, int count)
{
    for (int i = 0; i < count; ++i)
    {
        m_Working.resize_uninitialized(3);
        cache.GetTriangle(record, triangles[i], m_Working.data());
        ClipConvexPolygonByPlanes(m_Working, m_EdgePlanes, m_Scratch);
        if (m_Working.size() < 3)
            continue;
        // Every vertex is welded; fan triangles of the wrong winding or too thin are dropped.
        const int32_t a = m_Weld.Weld(m_Working[0]);
        int32_t b = m_Weld.Weld(m_Working[1]);
        const Vector3f& p0 = m_Working[0];
        for (size_t k = 2; k < m_Working.size(); ++k)
        {
            const int32_t c = m_Weld.Weld(m_Working[k]);
            const Vector3f& pb = m_Working[k - 1];
            const Vector3f& pc = m_Working[k];
            // Twice the signed x-z area: corners (0, 0), (0, 1), (1, 0) give 1 and are kept, the
            // reverse order gives -1 and is dropped.
            const float cross = (pb.z - p0.z) * (pc.x - p0.x) - (pb.x - p0.x) * (pc.z - p0.z);
            // The area comes from positions before welding, so the indices are compared as well:
            // two distinct corners may have welded to one vertex.
            if (!(cross < kMinFanCross) && a != b && b != c && a != c)
            {
                // The narrowing is unchecked here; AssembleCarvedTile refuses a mesh whose vertex
                // count plus polygon corners exceeds 65535.
                m_Mesh->indices.push_back(uint16_t(a));
                m_Mesh->indices.push_back(uint16_t(b));
                m_Mesh->indices.push_back(uint16_t(c));
            }
            b = c;
        }
    }
}
} // namespace Tovan
