/*
 * Gives each polygon of a tile its own run of centre-relative surface vertices and, from a minimum
 * triangle count up, a flat tree of triangle boxes. Build must run before any query; the records
 * it fills locate each polygon's ranges in the shared arrays. QueryTriangles walks the tree, or
 * lists every triangle when there is none, and passes indices in batches to a visitor, which reads
 * corners through GetTriangle. SurfaceHeightSampler is one such visitor and carries its best
 * result from batch to batch.
 */
#include "Modules/AI/Carving/DetailSurfaceCache.h"
#include <algorithm>
#include <cstring>
#include "Modules/AI/Geometry/FloatOrder.h"
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"

namespace Tovan
{
namespace
{
void GrowBox(Vector3f& min, Vector3f& max, const Vector3f& p)
{
    for (int a = 0; a < 3; ++a)
    {
        min[a] = std::min(min[a], p[a]);
        max[a] = std::max(max[a], p[a]);
    }
}

float Centre(const DetailTriangleItem& item, int axis) { return (item.min[axis] + item.max[axis]) * 0.5f; }

template<int Axis>
bool CentreLess(const DetailTriangleItem& a, const DetailTriangleItem& b)
{
    // std::sort needs a strict weak ordering, which plain < no longer gives once a centre is NaN.
    return FloatTotalLess(Centre(a, Axis), Centre(b, Axis));
}

bool Overlaps2D(const Vector3f& qmin, const Vector3f& qmax, const Vector3f& min, const Vector3f& max)
{
    // Height is ignored, and boxes that only touch count as overlapping.
    return !(qmin.x > max.x || min.x > qmax.x || qmin.z > max.z || min.z > qmax.z);
}

// Collects indices and hands them over in full batches, the rest at the end.
class TriangleBatch
{
public:
    TriangleBatch(const DetailSurfaceCache& cache, const DetailPolyRecord& record, DetailTriangleVisitor& visitor)
        : m_Cache(cache), m_Record(record), m_Visitor(visitor)
    {
    }
    void Add(int32_t triangle)
    {
        // A full batch is delivered only when another index arrives, so whoever calls Add must
        // finish with Flush or lose the remainder.
        if (m_Count == kDetailTriangleBatch)
            Flush();
        m_Indices[m_Count++] = triangle;
    }
    void Flush()
    {
        if (m_Count > 0)
            m_Visitor.Visit(m_Cache, m_Record, m_Indices, m_Count);
        m_Count = 0;
    }

private:
    const DetailSurfaceCache& m_Cache;
    const DetailPolyRecord& m_Record;
    DetailTriangleVisitor& m_Visitor;
    int32_t m_Indices[kDetailTriangleBatch];
    int m_Count = 0;
};
} // namespace

void DetailSurfaceCache::Build(const CarveTileView& tile, const Vector3f& centre)
{
    const NavMeshHeader& h = *tile.header;
    // Corners shared between polygons are stored once per polygon, so the total adds up every
    // polygon's corner count.
    uint64_t total = uint32_t(h.detailVertCount);
    for (int32_t i = 0; i < h.polyCount; ++i)
        total += tile.polygons[i].vertCount;
    vertices.clear();
    vertices.reserve(size_t(total));
    triangles.assign(tile.detailTriangles, tile.detailTriangles + size_t(uint32_t(h.detailTriCount)) * kNavMeshDetailTriStride);
    // The entries start uninitialized and the loop below fills one per polygon, so detailMeshCount
    // has to equal polyCount.
    records.resize_uninitialized(size_t(h.detailMeshCount));
    nodes.clear();
    int64_t treeTriangles = 0;
    int32_t largest = 0;
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& poly = tile.polygons[i];
        const NavMeshPolyDetail& detail = tile.detailMeshes[i];
        DetailPolyRecord& r = records[size_t(i)];
        r.vertexBase = int32_t(vertices.size());
        r.vertexCount = poly.vertCount + detail.vertCount;
        r.triangleBase = int32_t(detail.triBase);
        r.triangleCount = detail.triCount;
        // A node count of 0 makes QueryTriangles scan the polygon's triangles one after another.
        r.nodeBase = r.nodeCount = 0;
        // Corners go first and detail vertices second because the triangle indices assume that
        // order: with 5 corners, index 6 is the second detail vertex.
        for (int j = 0; j < poly.vertCount; ++j)
            vertices.push_back(tile.vertices[poly.verts[j]] - centre);
        for (uint32_t j = 0; j < detail.vertCount; ++j)
            vertices.push_back(tile.detailVertices[detail.vertBase + j] - centre);
        if (r.triangleCount >= kDetailTreeMinTriangles)
        {
            treeTriangles += r.triangleCount;
            largest = std::max(largest, r.triangleCount);
        }
    }
    if (treeTriangles == 0)
        return;
    // A binary tree over n leaves has 2n - 1 nodes, so 8 triangles need 15 and twice the count is
    // enough.
    nodes.reserve(size_t(2 * treeTriangles));
    dynamic_array<DetailTriangleItem> items(size_t(largest), kMemTempAlloc);
    dynamic_array<DetailTriangleNode> tree(kMemTempAlloc);
    tree.reserve(size_t(2 * largest));
    for (DetailPolyRecord& r : records)
    {
        if (r.triangleCount < kDetailTreeMinTriangles)
            continue;
        for (int32_t j = 0; j < r.triangleCount; ++j)
        {
            Vector3f corners[3];
            GetTriangle(r, r.triangleBase + j, corners);
            DetailTriangleItem& item = items[size_t(j)];
            item.min = item.max = corners[0];
            GrowBox(item.min, item.max, corners[1]);
            GrowBox(item.min, item.max, corners[2]);
            // Relative to the polygon; the query adds triangleBase back.
            item.triangle = j;
        }
        tree.clear();
        BuildTriangleTree(tree, items.data(), 0, r.triangleCount);
        r.nodeBase = int32_t(nodes.size());
        r.nodeCount = int32_t(tree.size());
        for (const DetailTriangleNode& node : tree)
            nodes.push_back(node);
    }
}

void DetailSurfaceCache::BuildTriangleTree(dynamic_array<DetailTriangleNode>& list, DetailTriangleItem* items, int32_t start, int32_t end)
{
    // Kept as an index, since the recursive calls append to the list and may move its storage.
    const size_t self = list.size();
    DetailTriangleNode node;
    node.min = items[start].min;
    node.max = items[start].max;
    for (int32_t i = start + 1; i < end; ++i)
    {
        GrowBox(node.min, node.max, items[i].min);
        GrowBox(node.min, node.max, items[i].max);
    }
    node.index = items[start].triangle;
    list.push_back(node);
    if (end - start == 1)
        return;
    const float ex = node.max.x - node.min.x, ey = node.max.y - node.min.y, ez = node.max.z - node.min.z;
    if (ez > (ey > ex ? ey : ex))
        std::sort(items + start, items + end, CentreLess<2>);
    else if (ey > ex)
        std::sort(items + start, items + end, CentreLess<1>);
    else
        std::sort(items + start, items + end, CentreLess<0>);
    // Splitting at the median keeps both halves non-empty and within one item of each other, so
    // the recursion depth stays logarithmic even when all centres coincide.
    const int32_t mid = start + (end - start) / 2;
    BuildTriangleTree(list, items, start, mid);
    BuildTriangleTree(list, items, mid, end);
    // Replaces the provisional leaf value with minus the number of descendants, which is negative
    // and so tells inner nodes from leaves. Three triangles make 5 nodes and a root index of -4; a
    // query that misses the root moves from node 0 to node 4, rejects that leaf too and ends at 5.
    list[self].index = 1 - int32_t(list.size() - self);
}

void DetailSurfaceCache::QueryTriangles(const DetailPolyRecord& r, const Vector3f& qmin, const Vector3f& qmax, DetailTriangleVisitor& visitor) const
{
    TriangleBatch batch(*this, r, visitor);
    // No box test happens on this path, so visitors must cope with triangles outside the query
    // box.
    if (r.nodeCount < 1)
    {
        for (int32_t j = 0; j < r.triangleCount; ++j)
            batch.Add(r.triangleBase + j);
        batch.Flush();
        return;
    }
    const DetailTriangleNode* tree = nodes.data() + r.nodeBase;
    for (int32_t i = 0; i < r.nodeCount;)
    {
        const DetailTriangleNode& node = tree[i];
        const bool overlaps = Overlaps2D(qmin, qmax, node.min, node.max);
        const bool leaf = node.index >= 0;
        if (leaf && overlaps)
            batch.Add(r.triangleBase + node.index);
        // A missed subtree is skipped to its last node, a leaf inside the missed box.
        i += (leaf || overlaps) ? 1 : -node.index;
    }
    batch.Flush();
}

void DetailSurfaceCache::GetTriangle(const DetailPolyRecord& r, int32_t t, Vector3f out[3]) const
{
    // t counts from the start of the tile's triangles, with triangleBase already included, whereas
    // the three values read here count from the polygon's vertexBase.
    const uint16_t* tri = &triangles[size_t(t) * kNavMeshDetailTriStride];
    for (int k = 0; k < 3; ++k)
        out[k] = vertices[size_t(r.vertexBase + tri[k])];
}

void SurfaceHeightSampler::Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* list, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vector3f v[3];
        cache.GetTriangle(record, list[i], v);
        float inside = height;
        if (ClosestHeightInTriangle(&inside, point, v[0], v[1], v[2]))
        {
            height = inside;
            bestDistance = 0.0f;
            continue;
        }
        // Once a triangle has reported a hit, edge distances no longer matter, but later triangles
        // are still tested and a later hit replaces the height.
        if (!(bestDistance > 0.0f))
            continue;
        float candidate = 3.4028235e38f, candidateHeight = height;
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& a = v[e];
            const Vector3f& b = v[(e + 1) % 3];
            float s = 0.0f;
            const float d = DistancePtSegSqr2D(&s, point, a, b);
            if (d < candidate)
            {
                candidate = d;
                // Height interpolated along the edge: a.y = 2, b.y = 4 and s = 0.25 give 2.5.
                candidateHeight = a.y + s * (b.y - a.y);
            }
        }
        // bestDistance is a squared x-z distance whose starting value also limits the reach: edges
        // at or beyond it leave the height alone. On a tie the earlier triangle stays.
        if (candidate < bestDistance)
        {
            bestDistance = candidate;
            height = candidateHeight;
        }
    }
}
} // namespace Tovan
