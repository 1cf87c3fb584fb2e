/*
 * Stores the polygons and vertices of a tile while it is carved, and welds new corner positions
 * onto vertices that already exist. The weld grid appends to the set's vertex array and to its own
 * chain array together, so one index serves both. Loaded polygons bring ready indices, while
 * carved pieces arrive as positions that the grid turns into indices. Init has to run first,
 * because it hands the grid its pointer to the vertex array.
 */
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include <cstring>
#include "Modules/AI/Carving/Internal/WeldSearch.h"

namespace Tovan
{
namespace
{
constexpr float kCellCoordinateLimit = 1073741824.0f;  // 2^30
constexpr float kLargestFloatBelowOne = 0.99999994f;
}

int32_t WeldCellCoordinate(float q)
{
    if (!(q > -kCellCoordinateLimit))  // NaN too
        return q != q ? 0 : -int32_t(kCellCoordinateLimit);
    if (q >= kCellCoordinateLimit)
        return int32_t(kCellCoordinateLimit);
    if (q >= 0.0f)
        return int32_t(q);
    // Truncation rounds towards zero, so a negative value is first moved down by almost one: -0.5
    // becomes about -1.5 and lands in cell -1.
    const float shifted = q - kLargestFloatBelowOne;
    return int32_t(shifted);
}

uint32_t WeldGridBucket(int32_t ix, int32_t iy, int32_t iz)
{
    // Unsigned arithmetic lets negative cells wrap: cell (-1, 0, 0) gives 2^32 - 835, whose low 11
    // bits are 1213. The mask works only while the bucket count is a power of two.
    const uint32_t sum = 835u * uint32_t(ix) + 65u * uint32_t(iy) + 799u * uint32_t(iz);
    return sum & (kWeldGridBuckets - 1);
}

void VertexWeldGrid::Init(float weldTolerance, dynamic_array<Vector3f>* vertexArray)
{
    tolerance = weldTolerance;
    vertices = vertexArray;
    // Vertices already in the array are not entered, so it must be empty here for next to line up
    // with it.
    next.clear();
    for (int32_t& head : buckets)
        head = -1;
}

uint32_t VertexWeldGrid::BucketOf(const Vector3f& p) const
{
    const float cell = 10.0f * tolerance;
    return WeldGridBucket(WeldCellCoordinate(p.x / cell), WeldCellCoordinate(p.y / cell), WeldCellCoordinate(p.z / cell));
}

int32_t VertexWeldGrid::AddVertex(const Vector3f& position)
{
    const uint32_t bucket = BucketOf(position);
    const int32_t index = int32_t(vertices->size());
    vertices->push_back(position);
    // The old head of the chain becomes the successor of the new vertex.
    next.push_back(buckets[bucket]);
    buckets[bucket] = index;
    return index;
}

int32_t VertexWeldGrid::FindOrAddVertex(const Vector3f& p)
{
    int32_t lo[3], hi[3];
    // The cell edge and hash functions must match BucketOf, or the search would visit other
    // buckets than AddVertex filled.
    WeldSearchCells(lo, hi, p, tolerance, 10.0f * tolerance, WeldCellCoordinate);
    const int32_t best = FindNearestWeldVertex(lo, hi, WeldGridBucket, buckets, next.data(), vertices->data(), p, tolerance * tolerance);
    return best != -1 ? best : AddVertex(p);
}

void CarvePolygonSet::Init(float weldTolerance)
{
    polygons.clear();
    vertices.clear();
    sourceIds.clear();
    tolerance = weldTolerance;
    weldGrid.Init(weldTolerance, &vertices);
}

void CarvePolygonSet::Reserve(int32_t vertexCount, int32_t polygonCount)
{
    vertices.reserve(size_t(vertexCount));
    weldGrid.next.reserve(size_t(vertexCount));
    polygons.reserve(size_t(polygonCount));
    sourceIds.reserve(size_t(polygonCount));
}

void CarvePolygonSet::AddPolygon(const uint16_t* indices, const int32_t* sourceId, int count)
{
    CarvePolygon polygon;
    // Zeroed links mean no neighbour until BuildAdjacency runs. The count must not exceed
    // kCarveMaxPolygonCorners, the room in the array.
    std::memset(&polygon, 0, sizeof(polygon));
    std::memcpy(polygon.vertices, indices, sizeof(uint16_t) * size_t(count));
    polygon.vertexCount = uint8_t(count);
    polygons.push_back(polygon);
    sourceIds.push_back(*sourceId);
}

void CarvePolygonSet::MakeWeldedPolygon(CarvePolygon& out, const dynamic_array<Vector3f>& positions, uint8_t carved)
{
    std::memset(&out, 0, sizeof(out));
    // Positions past the sixth are ignored. Close corners may weld to one index; RemoveDegenerates
    // drops such repeats later.
    const size_t count = positions.size() < kCarveMaxPolygonCorners ? positions.size() : kCarveMaxPolygonCorners;
    for (size_t i = 0; i < count; ++i)
        out.vertices[i] = uint16_t(weldGrid.FindOrAddVertex(positions[i]));
    out.vertexCount = uint8_t(count);
    out.carved = carved;
}

void CarvePolygonSet::AddWeldedPolygon(const dynamic_array<Vector3f>& positions, int32_t sourceId, uint8_t carved)
{
    CarvePolygon polygon;
    MakeWeldedPolygon(polygon, positions, carved);
    polygons.push_back(polygon);
    sourceIds.push_back(sourceId);
}

void CarvePolygonSet::RemovePolygon(int32_t index)
{
    const size_t last = polygons.size() - 1;
    if (size_t(index) != last)
    {
        polygons[size_t(index)] = polygons[last];
        sourceIds[size_t(index)] = sourceIds[last];
    }
    polygons.pop_back();
    sourceIds.pop_back();
}

void CarvePolygonSet::ReplaceVertexIndex(uint16_t from, uint16_t to)
{
    // Spare slots are compared too, which has no effect because readers stop at vertexCount.
    for (CarvePolygon& polygon : polygons)
        for (int i = 0; i < kCarveMaxPolygonCorners; ++i)
            if (polygon.vertices[i] == from)
                polygon.vertices[i] = to;
}

void CarvePolygonSet::GetPolygonPositions(const CarvePolygon& polygon, dynamic_array<Vector3f>& out) const
{
    out.resize_uninitialized(polygon.vertexCount);
    for (int i = 0; i < polygon.vertexCount; ++i)
        out[size_t(i)] = vertices[polygon.vertices[i]];
}
} // namespace Tovan
