#pragma once
// A tile's walkable surface arranged for the carve's questions: per polygon one run of surface
// vertices relative to the tile centre (its own vertices, then its detail vertices, so a detail
// triangle's index k addresses run vertex k), its detail triangles, and for polygons of more than
// 6 triangles a box tree over them. Built once per carve and read only afterwards.
#include <cstdint>
#include "Modules/AI/Carving/CarveTileView.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace Tovan
{
struct DetailPolyRecord
{
    int32_t vertexBase;
    int32_t vertexCount;    // polygon vertices plus detail vertices
    int32_t triangleBase;   // as in the tile
    int32_t triangleCount;
    int32_t nodeBase;       // 0 and 0 without a tree
    int32_t nodeCount;
};

// Pre-order tree node: a leaf's index is the triangle's number within its polygon; an inner
// node's is 1 - S, S the node count of its subtree including itself.
struct DetailTriangleNode
{
    Vector3f min;
    Vector3f max;
    int32_t index;
};

struct DetailTriangleItem
{
    Vector3f min;
    Vector3f max;
    int32_t triangle;
};

class DetailSurfaceCache;

// Receives the triangles a query reports, up to kDetailTriangleBatch absolute indices a call.
class DetailTriangleVisitor
{
public:
    virtual void Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* triangles, int count) = 0;

protected:
    ~DetailTriangleVisitor() = default;
};

constexpr int kDetailTriangleBatch = 32;
constexpr int kDetailTreeMinTriangles = 7;

class DetailSurfaceCache
{
public:
    void Build(const CarveTileView& tile, const Vector3f& tileCentre);
    static void BuildTriangleTree(dynamic_array<DetailTriangleNode>& nodes, DetailTriangleItem* items, int32_t start, int32_t end);
    // Reports the polygon's triangles whose boxes meet [boxMin, boxMax] in x and z (touching
    // counts; y is ignored).
    void QueryTriangles(const DetailPolyRecord& record, const Vector3f& boxMin, const Vector3f& boxMax, DetailTriangleVisitor& visitor) const;

    // The three cache vertices of absolute triangle t of the record's polygon.
    void GetTriangle(const DetailPolyRecord& record, int32_t t, Vector3f out[3]) const;

    dynamic_array<Vector3f> vertices = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<uint16_t> triangles = dynamic_array<uint16_t>(kMemTempAlloc);  // 4 per triangle
    dynamic_array<DetailPolyRecord> records = dynamic_array<DetailPolyRecord>(kMemTempAlloc);
    dynamic_array<DetailTriangleNode> nodes = dynamic_array<DetailTriangleNode>(kMemTempAlloc);
};

// The surface height under a point: a triangle containing it in x-z sets the height exactly
// (the last such triangle wins); otherwise the nearest edge point's height, strictly nearer
// than the best so far.
class SurfaceHeightSampler final : public DetailTriangleVisitor
{
public:
    void Set(const Vector3f& queryPoint, float startHeight, float startBestDistance)
    {
        point = queryPoint;
        height = startHeight;
        bestDistance = startBestDistance;
    }
    void Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* triangles, int count) override;

    Vector3f point;
    float height = 0.0f;
    float bestDistance = 0.0f;
};
} // namespace Tovan
