// The finishing pass of a carved polygon set: slivers collapsed and removed, repeated corners
// and degenerate polygons removed, unused vertices dropped, neighbour links rebuilt.
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include <algorithm>

namespace Tovan
{
namespace
{
// No real slot reaches this value, since a polygon has at most six edges.
constexpr uint16_t kNoEdgeOwner = 0xFFFF;

float DistanceSqr(const Vector3f& a, const Vector3f& b) { return SqrMagnitude(b - a); }

void DeleteCorner(CarvePolygon& polygon, int corner)
{
    // Only the corners move down, not the neighbour links, so corners must be deleted before
    // BuildAdjacency fills the links.
    for (int i = corner; i + 1 < polygon.vertexCount; ++i)
        polygon.vertices[i] = polygon.vertices[i + 1];
    --polygon.vertexCount;
}
}

void CarvePolygonSet::Finalize()
{
    // The order matters. Collapsing slivers renames vertices, which can leave repeated corners in
    // other polygons for RemoveDegenerates to drop. Both steps orphan vertices, which
    // CompactVertices then discards. Links come last because they store polygon indices and edge
    // slots that the earlier steps change.
    RemoveSlivers();
    RemoveDegenerates();
    CompactVertices();
    BuildAdjacency();
}

void CarvePolygonSet::RemoveSlivers()
{
    const float t = 0.01f * tolerance;
    for (size_t i = 0; i < polygons.size();)
    {
        const CarvePolygon& polygon = polygons[i];
        const int n = polygon.vertexCount;
        bool remove = n <= 2;
        if (!remove)
        {
            // The area is summed over a fan of triangles from corner 0. For a triangle with a base
            // of 2 from that corner as its largest extent and a tolerance of 0.01, t is 0.0001 and
            // the polygon goes when its height is at most 0.0001. A polygon wound the other way
            // has a negative area and goes as well.
            const Vector3f& a = vertices[polygon.vertices[0]];
            float area = 0.0f, extent = 0.0f;
            for (int k = 2; k < n; ++k)
            {
                const Vector3f& b = vertices[polygon.vertices[k - 1]];
                const Vector3f& c = vertices[polygon.vertices[k]];
                area += CarveArea(a, b, c);
                extent = std::max(extent, std::max(DistanceSqr(a, b), DistanceSqr(a, c)));
            }
            // Doubled area at most 1 % of the tolerance times the largest extent from corner 0.
            remove = area <= 0.0f || t * t * extent >= area * area;
        }
        // Removal moves the last polygon into slot i, so i advances only when the polygon stays.
        if (remove)
            CollapseAndRemovePolygon(int32_t(i));
        else
            ++i;
    }
}

void CarvePolygonSet::CollapseAndRemovePolygon(int32_t index)
{
    const CarvePolygon& polygon = polygons[size_t(index)];
    int n = polygon.vertexCount;
    // Corners are copied because ReplaceVertexIndex also rewrites the polygon being collapsed.
    uint16_t corners[kCarveMaxPolygonCorners];
    float lengths[kCarveMaxPolygonCorners];
    for (int e = 0; e < n; ++e)
    {
        corners[e] = polygon.vertices[e];
        lengths[e] = DistanceSqr(vertices[polygon.vertices[e]], vertices[polygon.vertices[(e + 1) % n]]);
    }
    while (n > 2)
    {
        // Collapsing the shortest edge first pulls the surrounding polygons together over the gap.
        // With a tolerance of 0.01 and squared lengths 4, 0.00001 and 4, edge 1 is within 0.0001,
        // so corner 1 becomes corner 2 throughout the set. Two corners are left, the loop ends,
        // and the polygons along the two long sides now share an edge.
        int k = 0;
        for (int e = 1; e < n; ++e)
            if (lengths[e] < lengths[k])
                k = e;
        if (!(lengths[k] <= tolerance * tolerance))
            break;
        const uint16_t a = corners[k], b = corners[(k + 1) % n];
        if (a != b)
            ReplaceVertexIndex(a, b);
        // The stored lengths of the other edges are kept as they were.
        for (int e = k; e + 1 < n; ++e)
        {
            corners[e] = corners[e + 1];
            lengths[e] = lengths[e + 1];
        }
        --n;
    }
    RemovePolygon(index);
}

void CarvePolygonSet::RemoveDegenerates()
{
    for (size_t i = 0; i < polygons.size();)
    {
        CarvePolygon& polygon = polygons[i];
        for (int l = 0; l < polygon.vertexCount;)
        {
            // The last corner is compared with the first. Keeping l in place after a deletion
            // removes whole runs: 5, 7, 7, 7, 9 becomes 5, 7, 9. The test m != l keeps a single
            // remaining corner from being compared with itself.
            const int m = l + 1 == polygon.vertexCount ? 0 : l + 1;
            if (m != l && polygon.vertices[m] == polygon.vertices[l])
                DeleteCorner(polygon, m);
            else
                ++l;
        }
        if (polygon.vertexCount <= 2)
            RemovePolygon(int32_t(i));
        else
            ++i;
    }
}

void CarvePolygonSet::CompactVertices()
{
    // Vertices are renumbered in order of first use, with -1 marking those not met yet. Corners 4,
    // 2, 4, 7 become 0, 1, 0, 2.
    dynamic_array<int32_t> remap(vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> used(kMemTempAlloc);
    used.reserve(vertices.size());
    for (CarvePolygon& polygon : polygons)
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            int32_t& target = remap[polygon.vertices[j]];
            if (target < 0)
            {
                target = int32_t(used.size());
                used.push_back(vertices[polygon.vertices[j]]);
            }
            polygon.vertices[j] = uint16_t(target);
        }
    vertices.assign(used.begin(), used.end());
}

void CarvePolygonSet::BuildEdgeList(dynamic_array<CarveEdge>& edges) const
{
    const size_t most = 6 * polygons.size();
    if (edges.capacity() < most)
        edges.reserve(most);
    edges.clear();
    // Chains of edge records by lower vertex. int32 links: a tile may hold more edges than 16
    // bits can number.
    dynamic_array<int32_t> head(vertices.size(), -1, kMemTempAlloc);
    // Each polygon adds at most six records, so link has room for every index that edges.size()
    // can reach below.
    dynamic_array<int32_t> link(most, -1, kMemTempAlloc);
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        const CarvePolygon& polygon = polygons[p];
        for (int j = 0, s = polygon.vertexCount - 1; j < polygon.vertexCount; s = j++)
        {
            // The edge from corner s to corner j belongs to slot s. This pass records only edges
            // that run from the lower to the higher index; an edge between equal indices is
            // skipped by both passes.
            const uint16_t a = polygon.vertices[s], b = polygon.vertices[j];
            if (a < b)
            {
                link[edges.size()] = head[a];
                head[a] = int32_t(edges.size());
                edges.push_back(CarveEdge{{a, b}, {uint16_t(p), kNoEdgeOwner}, {uint16_t(s), kNoEdgeOwner}});
            }
        }
    }
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        const CarvePolygon& polygon = polygons[p];
        for (int j = 0, s = polygon.vertexCount - 1; j < polygon.vertexCount; s = j++)
        {
            const uint16_t a = polygon.vertices[s], b = polygon.vertices[j];
            if (a <= b)
                continue;
            // An edge running down, such as 8 to 5, looks in the chain of vertex 5 for a record
            // ending at 8. If several polygons match one record, the last one visited keeps it.
            for (int32_t e = head[b]; e != -1; e = link[size_t(e)])
                if (edges[size_t(e)].vertices[1] == a)
                {
                    edges[size_t(e)].polygons[1] = uint16_t(p);
                    edges[size_t(e)].polygonEdges[1] = uint16_t(s);
                    break;
                }
        }
    }
}

void CarvePolygonSet::BuildAdjacency()
{
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    BuildEdgeList(edges);
    for (const CarveEdge& edge : edges)
    {
        // No polygon runs this edge the other way, so its link stays as it was.
        if (edge.polygonEdges[1] == kNoEdgeOwner)
            continue;
        // Links are stored one higher because 0 means none: polygons 4 and 9 receive 10 and 5.
        polygons[edge.polygons[0]].neighbours[edge.polygonEdges[0]] = uint16_t(edge.polygons[1] + 1);
        polygons[edge.polygons[1]].neighbours[edge.polygonEdges[1]] = uint16_t(edge.polygons[0] + 1);
    }
}
} // namespace Tovan
