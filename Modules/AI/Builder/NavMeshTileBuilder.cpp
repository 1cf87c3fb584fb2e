/*
 * Checks the polygon and detail mesh of one tile and packs them into a single block of bytes.
 * CreateNavMeshTileData validates all polygons first, so a refusal leaves the output alone, then
 * fills a header whose counts decide where each section lies. Vertices, polygons and detail data
 * are written next, and the bounding-volume tree comes last because WriteTree reads the detail
 * sections already in the blob. Nothing is shared between calls except through the arguments, so
 * separate outputs can be built at the same time.
 */
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"

namespace Tovan
{
namespace
{
constexpr uint16_t kMeshNullIndex = 0xFFFF;
constexpr uint16_t kBorderEdge = 0x8000;

// A polygon with fewer than nvp vertices ends at the first null index; a full one has no
// terminator.
int CountPolyVerts(const uint16_t* poly, int nvp)
{
    for (int i = 0; i < nvp; ++i)
        if (poly[i] == kMeshNullIndex)
            return i;
    return nvp;
}

// Inner neighbours are stored one higher, so polygon 4 becomes 5 and 0 is free to mean no
// neighbour. Codes with the top bit set name a tile side in their low four bits: 0x8001 becomes
// kNavMeshExtLink | 2. The null index 0xFFFF also has that bit set and falls to the default.
uint16_t TranslateNeighbour(uint16_t n)
{
    if ((n & kBorderEdge) == 0)
        return uint16_t(n + 1);
    switch (n & 0xF)
    {
        case 0: return kNavMeshExtLink | 4;
        case 1: return kNavMeshExtLink | 2;
        case 2: return kNavMeshExtLink | 0;
        case 3: return kNavMeshExtLink | 6;
        default: return 0;  // 0xF: a border edge with nothing beyond
    }
}

uint16_t QuantizeHeight(float value)
{
    // Written as a negated comparison so that NaN lands here as well as zero and negatives.
    // Together with the upper cap this keeps the cast in range; the fraction is cut off.
    if (!(value > 0.0f))
        return 0;
    return value >= 65535.0f ? 65535 : uint16_t(value);
}

void WriteTree(const NavMeshTileBuildParams& p, const float* detailVertsOut, const NavMeshPolyDetail* details, NavMeshBVNode* nodes)
{
    // One item per polygon. x and z come straight from the cell coordinates, while heights are
    // gathered in world units, because detail vertices may rise above or dip below the polygon's
    // own corners.
    dynamic_array<NavMeshBVItem> items(size_t(p.polyCount), kMemTempAlloc);
    for (int i = 0; i < p.polyCount; ++i)
    {
        const uint16_t* poly = &p.polys[size_t(i) * 2 * p.nvp];
        const int nv = CountPolyVerts(poly, p.nvp);
        NavMeshBVItem& item = items[i];
        item.i = i;
        const uint16_t* v0 = &p.verts[size_t(poly[0]) * 3];
        item.bmin[0] = item.bmax[0] = v0[0];
        item.bmin[2] = item.bmax[2] = v0[2];
        float ymin = p.bmin[1] + v0[1] * p.ch, ymax = ymin;
        for (int j = 1; j < nv; ++j)
        {
            const uint16_t* v = &p.verts[size_t(poly[j]) * 3];
            item.bmin[0] = std::min(item.bmin[0], v[0]);
            item.bmax[0] = std::max(item.bmax[0], v[0]);
            item.bmin[2] = std::min(item.bmin[2], v[2]);
            item.bmax[2] = std::max(item.bmax[2], v[2]);
            const float y = p.bmin[1] + v[1] * p.ch;
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
        const NavMeshPolyDetail& d = details[i];
        for (uint32_t k = 0; k < d.vertCount; ++k)
        {
            // The index is formed in 64 bits so that the multiplication by 3 cannot wrap.
            const float y = detailVertsOut[(uint64_t(d.vertBase) + k) * 3 + 1];
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
        // Floor and ceiling of the world difference, before the division by the cell size.
        item.bmin[1] = QuantizeHeight(std::floor(ymin - p.bmin[1]) / p.cs);
        // Heights are divided by cs rather than ch, so the header's single bvQuantFactor of 1 / cs
        // fits all three axes. With cs = 0.25, a height 1.3 above bmin gives a floor of 1 and a
        // ceiling of 2, stored as 4 and 8.
        item.bmax[1] = QuantizeHeight(std::ceil(ymax - p.bmin[1]) / p.cs);
    }
    int cursor = 0;
    SubdivideBVTree(items.data(), p.polyCount, 0, p.polyCount, cursor, nodes);
}
}

// Writes nodes in depth-first order, a parent directly before its left subtree. A leaf holds its
// polygon index; an inner node holds minus the node count of its subtree, the distance to jump
// when its box is missed. Three items give the root -5 at node 0, a leaf at 1, an inner node -3 at
// 2 and leaves at 3 and 4. The range must hold at least one item, or the recursion would not end.
void SubdivideBVTree(NavMeshBVItem* items, int itemCount, int begin, int end, int& cursor, NavMeshBVNode* nodes)
{
    const int start = cursor;
    NavMeshBVNode& node = nodes[cursor++];
    if (end - begin == 1)
    {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
        node.i = items[begin].i;
        return;
    }
    std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
    std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
    for (int i = begin + 1; i < end; ++i)
        for (int a = 0; a < 3; ++a)
        {
            node.bmin[a] = std::min(node.bmin[a], items[i].bmin[a]);
            node.bmax[a] = std::max(node.bmax[a], items[i].bmax[a]);
        }
    const int ex = node.bmax[0] - node.bmin[0], ey = node.bmax[1] - node.bmin[1], ez = node.bmax[2] - node.bmin[2];
    // The longest side of the box decides the sort axis; on a tie x goes before y and y before z.
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    std::sort(items + begin, items + end, [axis](const NavMeshBVItem& l, const NavMeshBVItem& r) { return l.bmin[axis] < r.bmin[axis]; });
    // With two or more items both halves are non-empty, so each call works on a smaller range.
    // Five items split into two and three.
    const int split = begin + (end - begin) / 2;
    SubdivideBVTree(items, itemCount, begin, split, cursor, nodes);
    SubdivideBVTree(items, itemCount, split, end, cursor, nodes);
    // Only known now that both subtrees have moved the cursor.
    nodes[start].i = -(cursor - start);
}

bool CreateNavMeshTileData(const NavMeshTileBuildParams& p, dynamic_array<uint8_t>& out)
{
    // The vertex count stays below 0xFFFF because that value marks the end of a polygon's index
    // list.
    if (p.nvp > kNavMeshVertsPerPoly || p.nvp < 3 || p.vertCount >= 0xFFFF || p.vertCount <= 0 || p.verts == nullptr || p.polyCount <= 0 ||
        p.polys == nullptr)
        return false;

    // The base of extra detail vertices is summed in 32 bits, the width of the stored field.
    uint32_t extraDetailVerts = 0;
    uint32_t detailTriCount = 0;
    for (int i = 0; i < p.polyCount; ++i)
    {
        const int nv = CountPolyVerts(&p.polys[size_t(i) * 2 * p.nvp], p.nvp);
        // A polygon of fewer than three vertices would wrap its triangle count.
        if (nv < 3)
            return false;
        if (p.detailMeshes)
        {
            // A run shorter than the polygon's own vertices, or past the detail arrays, would
            // wrap the count or copy from outside them.
            const uint32_t* d = &p.detailMeshes[size_t(i) * 4];
            if (d[1] < uint32_t(nv) || uint64_t(d[0]) + d[1] > uint64_t(uint32_t(p.detailVertCount)) ||
                uint64_t(d[2]) + d[3] > uint64_t(uint32_t(p.detailTriCount)))
                return false;
            // Only vertices beyond the polygon's own corners are stored: a run of 7 on a polygon
            // of 4 adds 3.
            extraDetailVerts += d[1] - uint32_t(nv);
        }
        else
            detailTriCount += uint32_t(nv - 2);
    }
    // The detail triangle array is copied whole, which lets each polygon keep its first-triangle
    // index unchanged.
    if (p.detailMeshes)
        detailTriCount = uint32_t(p.detailTriCount);
    // A tree over n polygons uses 2n - 1 nodes, so one reserved node stays zero: three polygons
    // reserve 6 and fill 5.
    const uint32_t nodeCount = p.buildBvTree ? uint32_t(p.polyCount) * 2 : 0;

    NavMeshHeader header;
    std::memset(&header, 0, sizeof(header));
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = p.tileX;
    header.y = p.tileY;
    header.agentTypeId = p.agentTypeId;
    header.polyCount = p.polyCount;
    header.vertCount = p.vertCount;
    header.detailMeshCount = p.polyCount;
    header.detailVertCount = int32_t(extraDetailVerts);
    header.detailTriCount = int32_t(detailTriCount);
    header.bvNodeCount = int32_t(nodeCount);
    for (int a = 0; a < 3; ++a)
    {
        header.bmin[a] = p.bmin[a];
        header.bmax[a] = p.bmax[a];
    }
    header.bvQuantFactor = 1.0f / p.cs;
    // The section offsets follow from the header's counts, so these must be final before this
    // call.
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);

    out.resize_initialized(size_t(layout.total), 0);
    uint8_t* data = out.data();
    std::memcpy(data, &header, sizeof(header));

    float* verts = reinterpret_cast<float*>(data + layout.verts);
    for (int i = 0; i < p.vertCount; ++i)
    {
        const uint16_t* v = &p.verts[size_t(i) * 3];
        verts[i * 3 + 0] = p.bmin[0] + v[0] * p.cs;
        verts[i * 3 + 1] = p.bmin[1] + v[1] * p.ch;
        verts[i * 3 + 2] = p.bmin[2] + v[2] * p.cs;
    }

    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(data + layout.polys);
    for (int i = 0; i < p.polyCount; ++i)
    {
        const uint16_t* src = &p.polys[size_t(i) * 2 * p.nvp];
        NavMeshPoly& poly = polys[i];
        poly.flags = p.polyFlags ? p.polyFlags[i] : 0;
        poly.area = p.polyAreas ? p.polyAreas[i] : 0;
        const int nv = CountPolyVerts(src, p.nvp);
        poly.vertCount = uint8_t(nv);
        for (int j = 0; j < nv; ++j)
        {
            poly.verts[j] = src[j];
            // Neighbour codes start at nvp, not at the polygon's own vertex count, so src[p.nvp +
            // j] belongs to edge j even in a short polygon.
            poly.neis[j] = TranslateNeighbour(src[p.nvp + j]);
        }
    }

    NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(data + layout.detailMeshes);
    float* detailVerts = reinterpret_cast<float*>(data + layout.detailVerts);
    uint16_t* detailTris = reinterpret_cast<uint16_t*>(data + layout.detailTris);
    if (p.detailMeshes)
    {
        uint32_t base = 0;
        for (int i = 0; i < p.polyCount; ++i)
        {
            const uint32_t* src = &p.detailMeshes[size_t(i) * 4];
            const uint32_t nv = uint32_t(polys[i].vertCount);
            // Cannot wrap: the first loop refused runs shorter than the polygon.
            const uint32_t extra = src[1] - nv;
            details[i].vertBase = base;
            details[i].vertCount = uint16_t(extra);
            details[i].triBase = src[2];
            details[i].triCount = uint16_t(src[3]);
            // Skips the nv leading vertices of the run, which repeat the polygon's corners already
            // stored among the tile's vertices.
            std::memcpy(&detailVerts[uint64_t(base) * 3], &p.detailVerts[(uint64_t(src[0]) + nv) * 3], sizeof(float) * 3 * extra);
            base += extra;
        }
        if (detailTriCount > 0)
            std::memcpy(detailTris, p.detailTris, size_t(detailTriCount) * 8);
    }
    else
    {
        // Without a detail mesh each polygon becomes a fan around its vertex 0, with no extra
        // vertices; a quad gives (0, 1, 2) and (0, 2, 3).
        uint32_t tri = 0;
        for (int i = 0; i < p.polyCount; ++i)
        {
            const int nv = polys[i].vertCount;
            details[i].vertBase = 0;
            details[i].vertCount = 0;
            details[i].triBase = tri;
            details[i].triCount = uint16_t(nv - 2);
            for (int j = 2; j < nv; ++j)
            {
                uint16_t* t = &detailTris[size_t(tri) * 4];
                t[0] = 0;
                t[1] = uint16_t(j - 1);
                t[2] = uint16_t(j);
                // Each triangle edge has its own flag, set when it lies on the polygon's outline:
                // 1 for the first edge, 4 for the second, 16 for the third. The second always
                // does, the first only in the fan's first triangle and the third only in its last.
                // A quad gets 5 and 20, a lone triangle 21.
                t[3] = uint16_t(4 | (j == 2 ? 1 : 0) | (j == nv - 1 ? 16 : 0));
                ++tri;
            }
        }
    }

    if (p.buildBvTree)
        WriteTree(p, detailVerts, details, reinterpret_cast<NavMeshBVNode*>(data + layout.bvTree));
    return true;
}
} // namespace Tovan
