/*
 * Packs a carved polygon set into one newly allocated tile block. A counting pass over the
 * polygons fixes the detail totals, which decide whether the result fits and how large the block
 * is; a second pass then writes links, portals and detail meshes through a Writer that carries the
 * running vertex and triangle bases. Both passes choose the detail form through FormOf and must
 * count and write the same amounts, because the Writer checks no bounds.
 */
#include "Modules/AI/Carving/CarvedTileAssembly.h"
#include <cmath>
#include <cstring>
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include "Modules/AI/Carving/CarvedDetailMesh.h"
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"

namespace Tovan
{
namespace
{
constexpr float kPortalReach = 0.01f;
// The square of 0.01, so this matches the reach used for portals.
constexpr float kOnEdgeDistanceSqr = 1e-4f;
constexpr uint64_t kMaxVertices = 0xFFFF;
constexpr uint64_t kMaxPolygons = 0x7FFF;  // internal links are index + 1 in 15 bits
constexpr uint64_t kMaxDetailCount = 0xFFFF;

enum class DetailForm
{
    kCopied,
    kRebuilt,
    kFan,
};

// The carved flag is tested first, so a mesh supplied for an untouched polygon is ignored.
DetailForm FormOf(const CarvePolygonSet& set, const CarvedDetailMesh* const* meshes, size_t i)
{
    if (!set.polygons[i].carved)
        return DetailForm::kCopied;
    return meshes[i] != nullptr ? DetailForm::kRebuilt : DetailForm::kFan;
}

bool Near(float a, float b) { return std::fabs(a - b) < kPortalReach; }

// An edge becomes a portal only if both ends lie within 0.01 of one side and it runs in the
// direction a ring of this winding takes there. With bmax x = 10, an edge from (10, 6) to (10, 2)
// in x-z yields side 0, while the reverse edge does not match that side. Points and bounds must
// share a frame, so the corners need the centre added first.
uint16_t BorderPortal(const Vector3f& p0, const Vector3f& p1, const NavMeshHeader& h)
{
    if (p1.z - p0.z < 0.0f && Near(p0.x, h.bmax[0]) && Near(p1.x, h.bmax[0]))
        return kNavMeshExtLink | 0;
    if (p1.x - p0.x > 0.0f && Near(p0.z, h.bmax[2]) && Near(p1.z, h.bmax[2]))
        return kNavMeshExtLink | 2;
    if (p1.z - p0.z > 0.0f && Near(p0.x, h.bmin[0]) && Near(p1.x, h.bmin[0]))
        return kNavMeshExtLink | 4;
    if (p1.x - p0.x < 0.0f && Near(p0.z, h.bmin[2]) && Near(p1.z, h.bmin[2]))
        return kNavMeshExtLink | 6;
    return 0;
}

struct DetailTotals
{
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    bool fits = true;
};

DetailTotals CountDetail(const CarvePolygonSet& set, const CarvedDetailMesh* const* meshes, const CarveTileView& source)
{
    DetailTotals totals;
    for (size_t i = 0; i < set.polygons.size(); ++i)
    {
        const int n = set.polygons[i].vertexCount;
        switch (FormOf(set, meshes, i))
        {
            case DetailForm::kRebuilt:
            {
                const uint64_t v = meshes[i]->vertices.size(), t = meshes[i]->indices.size() / 3;
                // Triangle indices are uint16 offset by the polygon's own vertex count.
                totals.fits = totals.fits && v + uint64_t(n) <= kMaxDetailCount && t <= kMaxDetailCount;
                totals.vertices += v;
                totals.triangles += t;
                break;
            }
            // A fan uses the polygon's own corners, so it adds triangles but no vertices.
            case DetailForm::kFan: totals.triangles += uint64_t(n - 2); break;
            case DetailForm::kCopied:
            {
                const NavMeshPolyDetail& d = source.detailMeshes[set.sourceIds[i]];
                totals.vertices += d.vertCount;
                totals.triangles += d.triCount;
                break;
            }
        }
    }
    return totals;
}

// Bit e: the point lies on the polygon's edge from corner e to corner e + 1 in x-z.
uint32_t BoundaryMask(const Vector3f& p, const Vector3f* corners, int n)
{
    // One bit per edge, so n may not exceed 32. A point at a corner gets the bits of both edges
    // that meet there.
    uint32_t mask = 0;
    for (int e = 0; e < n; ++e)
    {
        float t;
        if (DistancePtSegSqr2D(&t, p, corners[e], corners[(e + 1) % n]) < kOnEdgeDistanceSqr)
            mask |= 1u << e;
    }
    return mask;
}

struct Writer
{
    Vector3f* vertices;
    NavMeshPoly* polygons;
    NavMeshPolyDetail* details;
    Vector3f* detailVertices;
    uint16_t* detailTriangles;
    uint32_t vb = 0;
    uint32_t tb = 0;

    void Triangle(uint16_t a, uint16_t b, uint16_t c, uint16_t flags)
    {
        uint16_t* t = detailTriangles + size_t(tb++) * kNavMeshDetailTriStride;
        t[0] = a;
        t[1] = b;
        t[2] = c;
        t[3] = flags;
    }
};

void WriteRebuilt(Writer& w, const CarvedDetailMesh& m, const Vector3f* corners, int n, NavMeshPolyDetail& d)
{
    // The bases are recorded before anything is written, since Triangle advances tb and the end of
    // this function advances vb.
    d = NavMeshPolyDetail{w.vb, w.tb, uint16_t(m.vertices.size()), uint16_t(m.indices.size() / 3)};
    dynamic_array<uint32_t> masks(m.vertices.size(), 0u, kMemTempAlloc);
    for (size_t k = 0; k < m.vertices.size(); ++k)
    {
        w.detailVertices[w.vb + k] = m.vertices[k];
        masks[k] = BoundaryMask(m.vertices[k], corners, n);
    }
    for (size_t k = 0; k + 2 < m.indices.size(); k += 3)
    {
        const uint16_t a = m.indices[k], b = m.indices[k + 1], c = m.indices[k + 2];
        // Two corners with a common mask bit lie on the same polygon edge, which makes the
        // triangle side between them a boundary side. Masks 3, 2 and 8 for a, b and c share a bit
        // only between a and b, giving flags 0x01.
        const uint16_t flags = uint16_t(((masks[a] & masks[b]) ? 0x01 : 0) | ((masks[b] & masks[c]) ? 0x04 : 0) | ((masks[c] & masks[a]) ? 0x10 : 0));
        // Detail indices count the polygon's corners first and its detail vertices after them,
        // hence the shift by n. With n = 5, mesh vertex 0 is written as 5.
        w.Triangle(uint16_t(a + n), uint16_t(b + n), uint16_t(c + n), flags);
    }
    w.vb += uint32_t(m.vertices.size());
}

void WriteFan(Writer& w, int n, NavMeshPolyDetail& d)
{
    d = NavMeshPolyDetail{0, w.tb, 0, uint16_t(n - 2)};
    // The side from k to k + 1 is a polygon edge in each triangle; the first triangle also owns
    // edge 0-1 and the last one the closing edge back to 0. For n = 4 this writes (0, 1, 2) with
    // 0x05 and (0, 2, 3) with 0x14.
    for (int k = 1; k <= n - 2; ++k)
        w.Triangle(0, uint16_t(k), uint16_t(k + 1), uint16_t(0x04 | (k == 1 ? 0x01 : 0) | (k == n - 2 ? 0x10 : 0)));
}

void WriteCopied(Writer& w, const CarveTileView& source, int32_t sourcePolygon, NavMeshPolyDetail& d)
{
    const NavMeshPolyDetail& s = source.detailMeshes[sourcePolygon];
    // Only the bases change. The triangle indices are relative to the polygon, so they can be
    // copied as they are, provided the polygon still has its source corners in the same order.
    d = NavMeshPolyDetail{w.vb, w.tb, s.vertCount, s.triCount};
    std::memcpy(w.detailVertices + w.vb, source.detailVertices + s.vertBase, sizeof(Vector3f) * s.vertCount);
    std::memcpy(w.detailTriangles + size_t(w.tb) * kNavMeshDetailTriStride, source.detailTriangles + size_t(s.triBase) * kNavMeshDetailTriStride,
        sizeof(uint16_t) * kNavMeshDetailTriStride * s.triCount);
    w.vb += s.vertCount;
    w.tb += s.triCount;
}
} // namespace

void* AllocateCarvedTile(size_t size)
{
    return AllocateMemory(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeCarvedTile(void* data) { TOVAN_FREE(kMemAI, data); }

CarveAssemblyResult AssembleCarvedTile(unsigned char** data, int32_t* size, const CarvePolygonSet& set, const CarvedDetailMesh* const* meshes,
    const CarveTileView& source, const Vector3f& centre, CarveOutputAllocator allocate)
{
    *data = nullptr;
    *size = 0;
    const uint64_t v = set.vertices.size(), p = set.polygons.size();
    const DetailTotals detail = CountDetail(set, meshes, source);
    // Summed in 64 bits so that the limit test sees the true size. The 44 bytes per polygon cover
    // its polygon and detail records, and 8 is four uint16 per triangle: 4 vertices and one
    // polygon fanned into 2 triangles take 48 + 44 + 16 = 108 bytes after the header. These sizes
    // must agree with ComputeNavMeshTileLayout.
    const uint64_t bytes = sizeof(NavMeshHeader) + 12 * v + 44 * p + 12 * detail.vertices + 8 * detail.triangles;
    if (v > kMaxVertices || p > kMaxPolygons || !detail.fits || bytes > uint64_t(INT32_MAX))
        return CarveAssemblyResult::kDoesNotFit;
    unsigned char* block = static_cast<unsigned char*>((allocate ? allocate : AllocateCarvedTile)(size_t(bytes)));
    if (block == nullptr)
        return CarveAssemblyResult::kDoesNotFit;
    // The polygon copies below fill only the first n corner and neighbour slots; the others depend
    // on this clearing.
    std::memset(block, 0, size_t(bytes));

    // Starting from the source header keeps its bounds and other fields. All counts must be final
    // before the layout is computed, as the section offsets follow from them.
    NavMeshHeader header = *source.header;
    header.polyCount = int32_t(p);
    header.vertCount = int32_t(v);
    header.detailMeshCount = int32_t(p);
    header.detailVertCount = int32_t(detail.vertices);
    header.detailTriCount = int32_t(detail.triangles);
    header.bvNodeCount = 0;
    std::memcpy(block, &header, sizeof(header));
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    Writer w{reinterpret_cast<Vector3f*>(block + layout.verts), reinterpret_cast<NavMeshPoly*>(block + layout.polys),
        reinterpret_cast<NavMeshPolyDetail*>(block + layout.detailMeshes), reinterpret_cast<Vector3f*>(block + layout.detailVerts),
        reinterpret_cast<uint16_t*>(block + layout.detailTris)};

    for (size_t i = 0; i < v; ++i)
        w.vertices[i] = set.vertices[i] + centre;
    for (size_t i = 0; i < p; ++i)
    {
        const CarvePolygon& from = set.polygons[i];
        const NavMeshPoly& sourcePoly = source.polygons[set.sourceIds[i]];
        NavMeshPoly& to = w.polygons[i];
        const int n = from.vertexCount;
        // Slots past the vertex count stay 0, as the tile writer leaves them.
        std::memcpy(to.verts, from.vertices, sizeof(uint16_t) * size_t(n));
        std::memcpy(to.neis, from.neighbours, sizeof(uint16_t) * size_t(n));
        // The flags are derived from the area instead of copied: areas 3 and 35 both give 8.
        to.flags = 1u << (sourcePoly.area % 32);
        to.vertCount = uint8_t(n);
        to.area = sourcePoly.area;
        Vector3f corners[kCarveMaxPolygonCorners];
        for (int j = 0; j < n; ++j)
            corners[j] = w.vertices[from.vertices[j]];
        // Zero means the edge has no neighbour inside the tile; a link already present takes
        // precedence over a border portal.
        for (int j = 0; j < n; ++j)
            if (to.neis[j] == 0)
                to.neis[j] = BorderPortal(corners[j], corners[(j + 1) % n], header);
        switch (FormOf(set, meshes, i))
        {
            case DetailForm::kRebuilt: WriteRebuilt(w, *meshes[i], corners, n, w.details[i]); break;
            case DetailForm::kFan: WriteFan(w, n, w.details[i]); break;
            case DetailForm::kCopied: WriteCopied(w, source, set.sourceIds[i], w.details[i]); break;
        }
    }
    *data = block;
    *size = int32_t(bytes);
    return CarveAssemblyResult::kWritten;
}
} // namespace Tovan
