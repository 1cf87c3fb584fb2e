#pragma once
// The editable polygon mesh of one tile while it is carved: index-based convex polygons of at most
// 6 corners over one vertex array, whose vertices are welded through a small spatial hash. All
// lengths are in the tile's local frame relative to the tile centre; the set's one length
// parameter is its tolerance (vertices closer than it are one vertex; the hash cell edge is
// 10 x tolerance).
//
// Lifecycle: Init, Reserve, AddVertex for every tile vertex, AddPolygon for every tile polygon;
// then carving welds pieces in through FindOrAddVertex; then Finalize once. Finalize renumbers the
// vertices without updating the weld grid, so nothing may be welded afterwards.
//
// Indices are 16 bits: the set holds at most 65,536 vertices and 65,535 polygons. Callers check
// VertexCountFitsIndices() / PolygonCountFitsLinks() before trusting indices past those limits.
// Everything is allocated under "TempAlloc"; a set belongs to one thread.
#include <cstdint>
#include "Modules/AI/Carving/CarvePlane.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
constexpr int kCarveMaxPolygonCorners = 6;
constexpr int kWeldGridBuckets = 2048;

struct CarvePolygon
{
    // Entry s is 1 + the index of the polygon across edge s (corner s to corner s + 1); 0 none.
    uint16_t neighbours[kCarveMaxPolygonCorners];
    uint16_t vertices[kCarveMaxPolygonCorners];
    uint8_t vertexCount;
    uint8_t carved;  // 0 loaded from the tile, 1 made by carving or merging
};

// The weld hash cell coordinate of q = position / cell edge: floor(q), except that negative whole
// numbers map one lower (q - 0.99999994 is rounded to float before it is truncated), values
// closer to 0 than 2^-25 map to 0, and NaN or values beyond +/-2^30 are held at the range's ends
// so the conversion to an integer is always defined.
int32_t WeldCellCoordinate(float q);
// The bucket of a cell: the low 11 bits of 835 ix + 65 iy + 799 iz in wrapping 32-bit arithmetic.
uint32_t WeldGridBucket(int32_t ix, int32_t iy, int32_t iz);

class VertexWeldGrid
{
public:
    void Init(float weldTolerance, dynamic_array<Vector3f>* vertexArray);

    // The nearest vertex strictly closer than the tolerance, scanning cells z outermost, x
    // innermost, newest vertex first within a bucket (the first one met wins a tie); else a new
    // vertex.
    int32_t FindOrAddVertex(const Vector3f& position);
    // Appends without searching; the new vertex heads its bucket's chain.
    int32_t AddVertex(const Vector3f& position);

    float tolerance = 0.0f;
    dynamic_array<Vector3f>* vertices = nullptr;
    dynamic_array<int32_t> next = dynamic_array<int32_t>(kMemTempAlloc);
    int32_t buckets[kWeldGridBuckets];

private:
    uint32_t BucketOf(const Vector3f& p) const;
};

// One undirected edge while adjacency is built: ends lower index first; the polygon running it
// from lower to higher and the one running it back (0xFFFF until found), and the edge's slot in
// each.
struct CarveEdge
{
    uint16_t vertices[2];
    uint16_t polygons[2];
    uint16_t polygonEdges[2];
};

struct CarvePolygonSet
{
    CarvePolygonSet() = default;
    CarvePolygonSet(const CarvePolygonSet&) = delete;  // the grid points at this set's vertices
    CarvePolygonSet& operator=(const CarvePolygonSet&) = delete;

    void Init(float weldTolerance);
    void Reserve(int32_t vertexCount, int32_t polygonCount);
    void AddVertex(const Vector3f& position) { weldGrid.AddVertex(position); }
    void AddPolygon(const uint16_t* indices, const int32_t* sourceId, int count);
    void AddWeldedPolygon(const dynamic_array<Vector3f>& positions, int32_t sourceId, uint8_t carved = 0);
    void MakeWeldedPolygon(CarvePolygon& out, const dynamic_array<Vector3f>& positions, uint8_t carved);
    // Moves the last polygon and its source id into the slot; order is not kept.
    void RemovePolygon(int32_t index);
    void ReplaceVertexIndex(uint16_t from, uint16_t to);
    void GetPolygonPositions(const CarvePolygon& polygon, dynamic_array<Vector3f>& out) const;

    // Clean-up and adjacency: RemoveSlivers, RemoveDegenerates, CompactVertices, BuildAdjacency.
    void Finalize();
    void RemoveSlivers();
    void CollapseAndRemovePolygon(int32_t index);
    void RemoveDegenerates();
    void CompactVertices();
    void BuildAdjacency();
    void BuildEdgeList(dynamic_array<CarveEdge>& edges) const;

    // Merges polygons of one source id into convex polygons of at most 6 corners; every polygon
    // leaves re-welded, carved and without links (BuildAdjacency must follow).
    void MergePolygonsBySource();

    // Cuts the listed polygons of every obstacle (every polygon for a hull) by its planes; true
    // when a polygon was replaced.
    bool CarveObstacles(const dynamic_array<CarveObstacle>& obstacles);
    bool CarveHulls(const dynamic_array<CarveHull>& hulls);

    bool VertexCountFitsIndices() const { return vertices.size() <= 0x10000; }
    bool PolygonCountFitsLinks() const { return polygons.size() <= 0xFFFF; }

    dynamic_array<CarvePolygon> polygons = dynamic_array<CarvePolygon>(kMemTempAlloc);
    dynamic_array<Vector3f> vertices = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<int32_t> sourceIds = dynamic_array<int32_t>(kMemTempAlloc);
    VertexWeldGrid weldGrid;
    float tolerance = 0.0f;

private:
    template<class Cutter>
    bool CarveWith(int32_t obstacleCount, Cutter&& cutter);
};

// Twice the signed horizontal area of a, b, c; positive for the tile's winding.
inline float CarveArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}
} // namespace Tovan
