#pragma once
// The detail mesh rebuilt for a carved polygon: its source polygon's detail triangles clipped to
// the polygon's outline, welded and fanned, so the carved polygon keeps the surface's heights.
#include <cstdint>
#include "Modules/AI/Carving/CarvePlane.h"
#include "Modules/AI/Carving/DetailSurfaceCache.h"

namespace Tovan
{
struct CarvePolygonSet;

struct CarvedDetailMesh
{
    int32_t polygon = -1;  // index in the polygon set
    dynamic_array<Vector3f> vertices = dynamic_array<Vector3f>(kMemTempAlloc);  // surface frame once built
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);   // three per triangle
};

// Welds the vertices of one mesh being built: within the tolerance, through 64 buckets of cells
// 10 x tolerance wide.
class DetailWeldGrid
{
public:
    void Reset(float weldTolerance, dynamic_array<Vector3f>* vertexList);
    int32_t Weld(const Vector3f& p);

private:
    float m_Tolerance = 0.0f;
    dynamic_array<Vector3f>* m_Vertices = nullptr;
    dynamic_array<int32_t> m_Chain = dynamic_array<int32_t>(kMemTempAlloc);
    int32_t m_Buckets[64];
};

// Rebuilds meshes for the carved polygons of one set, reusing its scratch from one to the next.
class DetailMeshRebuilder final : public DetailTriangleVisitor
{
public:
    explicit DetailMeshRebuilder(float weldTolerance);

    // False (no mesh) when the source polygon's surface vertex count equals the polygon's vertex
    // count, or when the clipped triangles leave fewer than 3 vertices or no triangle.
    bool Rebuild(CarvedDetailMesh& mesh, const CarvePolygonSet& set, int32_t polygon, const DetailSurfaceCache& cache,
        const DetailPolyRecord& source, const Vector3f& tileCentre);

    void Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* triangles, int count) override;

private:
    float m_Tolerance;
    CarvedDetailMesh* m_Mesh = nullptr;
    dynamic_array<CarvePlane> m_EdgePlanes = dynamic_array<CarvePlane>(kMemTempAlloc);
    DetailWeldGrid m_Weld;
    dynamic_array<Vector3f> m_Working = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<Vector3f> m_Scratch = dynamic_array<Vector3f>(kMemTempAlloc);
};
} // namespace Tovan
