/*
 * Decides whether a tile blob can be read in place, without changing it. Alignment, minimum size,
 * magic, version and exact total size are tested first, because only then do the offsets from the
 * layout lie inside the buffer and the content checks may index the arrays. Those checks then run
 * as a chain that stops at the first failure, and its reason is what gets logged.
 */
#include "Modules/AI/NavMesh/NavMeshTileValidation.h"
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Tovan
{
namespace
{
constexpr uint32_t kMaxTilePolys = 0xFFFF;  // polygon indices are 16 bits in a reference

bool HeaderBoundsValid(const NavMeshHeader& h)
{
    // Finiteness is tested separately because a NaN would slip through the > comparison. Equal
    // minimum and maximum pass, so a flat tile is accepted.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(h.bmin[i]) || !std::isfinite(h.bmax[i]) || h.bmin[i] > h.bmax[i])
            return false;
    return h.bvNodeCount == 0 || (std::isfinite(h.bvQuantFactor) && h.bvQuantFactor >= 0.0f);
}

bool PolysValid(const NavMeshHeader& h, const NavMeshPoly* polys)
{
    for (uint32_t i = 0; i < uint32_t(h.polyCount); ++i)
    {
        const NavMeshPoly& p = polys[i];
        if (p.vertCount < 3 || p.vertCount > kNavMeshVertsPerPoly || p.area >= kNavMeshMaxAreas)
            return false;
        for (int j = 0; j < p.vertCount; ++j)
        {
            if (p.verts[j] >= uint32_t(h.vertCount))
                return false;
            const uint16_t nei = p.neis[j];
            // Internal codes hold the index plus one: with 3 polygons, code 3 names polygon 2 and
            // passes, while code 4 is refused. Border portals carry a side instead of an index, so
            // they are not compared with polyCount.
            if ((nei & kNavMeshExtLink) == 0 && nei != 0 && uint32_t(nei - 1) >= uint32_t(h.polyCount))
                return false;
        }
    }
    return true;
}

bool DetailValid(const NavMeshHeader& h, const NavMeshPoly* polys, const NavMeshPolyDetail* details, const uint16_t* tris)
{
    // Queries find a polygon's detail mesh by the polygon's index.
    if (h.detailMeshCount != h.polyCount)
        return false;
    for (uint32_t i = 0; i < uint32_t(h.polyCount); ++i)
    {
        const NavMeshPolyDetail& d = details[i];
        // The sums are 64-bit because in 32 bits a base of 0xFFFFFFFF plus a count of 2 would wrap
        // to 1 and could pass.
        if (uint64_t(d.vertBase) + d.vertCount > uint32_t(h.detailVertCount) || uint64_t(d.triBase) + d.triCount > uint32_t(h.detailTriCount))
            return false;
        // A polygon with 4 vertices and 2 extra detail vertices accepts indices 0 to 5.
        const uint32_t vertexLimit = uint32_t(polys[i].vertCount) + d.vertCount;
        for (uint32_t t = 0; t < d.triCount; ++t)
        {
            const uint16_t* tri = tris + (uint64_t(d.triBase) + t) * kNavMeshDetailTriStride;
            if (tri[0] >= vertexLimit || tri[1] >= vertexLimit || tri[2] >= vertexLimit)
                return false;
        }
    }
    return true;
}

bool TreeValid(const NavMeshHeader& h, const NavMeshBVNode* nodes)
{
    // Readers walk up to, not including, the last node.
    const int64_t walked = int64_t(uint32_t(h.bvNodeCount)) - 1;
    // Without a tree walked is -1, so nothing is read and the tile passes.
    for (int64_t n = 0; n < walked; ++n)
    {
        const int32_t index = nodes[n].i;
        // An inner node's jump may land on walked, the end of the walk, but not beyond it: at n =
        // 2 an index of -3 leads to 5, so walked must be at least 5. The 64-bit arithmetic keeps
        // the smallest int32 from overflowing when negated.
        if (index >= 0 ? uint32_t(index) >= uint32_t(h.polyCount) : n - int64_t(index) > walked)
            return false;
    }
    return true;
}
}

NavMeshStatus ValidateNavMeshTileData(const unsigned char* data, int32_t dataSize)
{
    // The arrays are addressed in place, as 4-byte values.
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The comparison is signed, so a negative size is refused here, before the later cast to
    // unsigned.
    if (dataSize < int32_t(sizeof(NavMeshHeader)))
        return kNavMeshFailure;
    NavMeshHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavMeshMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (header.version != kNavMeshVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    if (layout.total != uint64_t(dataSize))
        return kNavMeshFailure;
    const char* reason = nullptr;
    if (uint32_t(header.polyCount) > kMaxTilePolys)
        reason = "more polygons than a reference can name";
    else if (!HeaderBoundsValid(header))
        reason = "bounds that are not finite or inverted";
    else if (!PolysValid(header, reinterpret_cast<const NavMeshPoly*>(data + layout.polys)))
        reason = "a polygon whose vertex count, vertex index, area or neighbour is out of range";
    else if (!DetailValid(header, reinterpret_cast<const NavMeshPoly*>(data + layout.polys),
                 reinterpret_cast<const NavMeshPolyDetail*>(data + layout.detailMeshes), reinterpret_cast<const uint16_t*>(data + layout.detailTris)))
        reason = "a detail mesh outside its arrays";
    else if (!TreeValid(header, reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTree)))
        reason = "a bounding-volume node outside the tree";
    if (reason == nullptr)
        return kNavMeshSuccess;
    ErrorStringFormat("NavMesh tile (%d, %d) refused: %s.", header.x, header.y, reason);
    return kNavMeshFailure;
}
} // namespace Tovan
