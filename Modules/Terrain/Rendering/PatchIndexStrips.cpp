/*
 * Builds the index data of a 17 × 17 terrain patch for every edge mask and keeps it in one shared
 * cache. AppendPatchTriangleList splits the patch into side rows, corner blocks and a full-density
 * interior; all three use the same mask test, so together they cover the grid without gaps or
 * overlap. BuildEntry runs it for a mask and derives the strip from the list. The getters build
 * the cache on first use under a mutex and afterwards read it through an atomic pointer without
 * locking. The views they return point into the cache and end with CleanupPatchIndexStripCache.
 */
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TriangleStripBuilder.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kLast = 16;
// Each step spans side vertices c to c + 2, so these cover vertices 2 to 14. The two cells at
// either end are left to the corner blocks, whose shape depends on both adjoining sides.
const int32_t kStitchSteps[] = {2, 4, 6, 8, 10, 12};

struct Vertex
{
    int32_t x;
    int32_t z;
};

void AppendTriangle(dynamic_array<uint16_t>& out, Vertex a, Vertex b, Vertex c)
{
    // The largest index is 17 * 16 + 16 = 288, so narrowing to 16 bits loses nothing.
    out.push_back(uint16_t(17 * a.x + a.z));
    out.push_back(uint16_t(17 * b.x + b.z));
    out.push_back(uint16_t(17 * c.x + c.z));
}

bool IsStitched(uint32_t mask, int32_t side)
{
    return (mask & (1u << side)) == 0;
}

// Three triangles per step c skip the odd vertex c + 1 of the side.
void AppendStitchedSide(int32_t side, dynamic_array<uint16_t>& out)
{
    for (int32_t c : kStitchSteps)
    {
        switch (side)
        {
            case 0:
                // At c = 2 these join (0, 2) straight to (0, 4) and meet at (1, 3), so (0, 3) is
                // unused while the inner row keeps every vertex the interior touches.
                AppendTriangle(out, {1, c}, {0, c}, {1, c + 1});
                AppendTriangle(out, {0, c}, {0, c + 2}, {1, c + 1});
                AppendTriangle(out, {0, c + 2}, {1, c + 2}, {1, c + 1});
                break;
            case 1:
                AppendTriangle(out, {15, c}, {15, c + 1}, {16, c});
                AppendTriangle(out, {16, c}, {15, c + 1}, {16, c + 2});
                AppendTriangle(out, {16, c + 2}, {15, c + 1}, {15, c + 2});
                break;
            case 2:
                AppendTriangle(out, {c, 16}, {c + 1, 15}, {c, 15});
                AppendTriangle(out, {c + 1, 15}, {c, 16}, {c + 2, 16});
                AppendTriangle(out, {c + 2, 16}, {c + 2, 15}, {c + 1, 15});
                break;
            default:
                AppendTriangle(out, {c, 0}, {c, 1}, {c + 1, 1});
                AppendTriangle(out, {c + 1, 1}, {c + 2, 0}, {c, 0});
                AppendTriangle(out, {c + 2, 0}, {c + 1, 1}, {c + 2, 1});
                break;
        }
    }
}

// Corner k joins an x side (0 or 1) and a z side (2 or 3); (i, j) count inward from them.
struct Corner
{
    int32_t xSide;
    int32_t zSide;
    bool mirrorX;
    bool mirrorZ;
};
const Corner kCorners[4] = {{0, 2, false, true}, {1, 2, true, true}, {0, 3, false, false}, {1, 3, true, false}};

typedef int32_t CornerTriangle[3][2];
// Entries are (i, j) offsets. kXSideOnly fills one cell in x by two in z, with a long edge from
// (0, 0) to (0, 2) that passes over (0, 1); kZSideOnly does the same with the axes exchanged.
// kBothSides fills the L of three cells, leaving the cell that starts at (1, 1) to the interior.
const CornerTriangle kXSideOnly[] = {{{1, 2}, {1, 1}, {0, 2}}, {{1, 1}, {0, 0}, {0, 2}}, {{0, 0}, {1, 1}, {1, 0}}};
const CornerTriangle kZSideOnly[] = {{{1, 1}, {0, 0}, {0, 1}}, {{2, 0}, {1, 1}, {2, 1}}, {{1, 1}, {2, 0}, {0, 0}}};
const CornerTriangle kBothSides[] = {{{1, 1}, {0, 2}, {1, 2}}, {{2, 0}, {1, 1}, {2, 1}}, {{1, 1}, {0, 0}, {0, 2}}, {{1, 1}, {2, 0}, {0, 0}}};

void AppendCorner(int32_t cornerIndex, const CornerTriangle* triangles, int32_t count, dynamic_array<uint16_t>& out)
{
    const Corner& corner = kCorners[cornerIndex];
    // Corners 0 and 3 are mirrored along one axis only, which turns their winding over.
    const bool flip = corner.mirrorX != corner.mirrorZ;
    for (int32_t t = 0; t < count; ++t)
    {
        Vertex v[3];
        for (int32_t k = 0; k < 3; ++k)
        {
            const int32_t i = triangles[t][k][0], j = triangles[t][k][1];
            // Mirroring counts back from 16: offset (1, 2) at corner 1 becomes vertex (15, 14).
            v[k] = {corner.mirrorX ? kLast - i : i, corner.mirrorZ ? kLast - j : j};
        }
        if (flip)
            std::swap(v[0], v[1]);
        AppendTriangle(out, v[0], v[1], v[2]);
    }
}

void AppendCorners(uint32_t mask, dynamic_array<uint16_t>& out)
{
    // A corner with neither side stitched adds nothing, because the interior reaches it.
    for (int32_t k = 0; k < 4; ++k)
    {
        const bool xStitched = IsStitched(mask, kCorners[k].xSide);
        const bool zStitched = IsStitched(mask, kCorners[k].zSide);
        if (xStitched && zStitched)
            AppendCorner(k, kBothSides, 4, out);
        else if (xStitched)
            AppendCorner(k, kXSideOnly, 3, out);
        else if (zStitched)
            AppendCorner(k, kZSideOnly, 3, out);
    }
}

void AppendInterior(uint32_t mask, dynamic_array<uint16_t>& out)
{
    // Each stitched side pulls the interior in by one cell, which the side and corner triangles
    // fill. Mask 15 gives 16 × 16 cells, or 1536 indices. Mask 0 gives 14 × 14 cells, 392
    // triangles, plus 72 from the sides and 16 from the corners.
    const int32_t x0 = IsStitched(mask, 0) ? 1 : 0;
    const int32_t x1 = IsStitched(mask, 1) ? 15 : 16;
    const int32_t z0 = IsStitched(mask, 3) ? 1 : 0;
    const int32_t z1 = IsStitched(mask, 2) ? 15 : 16;
    for (int32_t z = z0; z < z1; ++z)
        for (int32_t x = x0; x < x1; ++x)
        {
            AppendTriangle(out, {x, z}, {x, z + 1}, {x + 1, z + 1});
            AppendTriangle(out, {x, z}, {x + 1, z + 1}, {x + 1, z});
        }
}

struct PatchIndexEntry
{
    dynamic_array<uint16_t> list = dynamic_array<uint16_t>(kMemVertexData);
    dynamic_array<uint16_t> strip = dynamic_array<uint16_t>(kMemVertexData);
};

struct PatchIndexCache
{
    PatchIndexEntry entries[kPatchEdgeMaskCount];
};

std::mutex s_CacheMutex;
// Null until all the entries are built. The mutex orders building and deletion, not reading.
std::atomic<PatchIndexCache*> s_Cache{nullptr};

void BuildEntry(uint32_t mask, PatchIndexEntry& entry)
{
    AppendPatchTriangleList(mask, entry.list);
    // Stripify takes 32-bit indices, so the list is widened for it and the strip narrowed back.
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(entry.list.size());
    std::copy(entry.list.begin(), entry.list.end(), wide.begin());
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    if (!Stripify(wide.data(), uint32_t(wide.size()), strip))
    {
        // The list still draws; only what needs the strip itself goes without.
        ErrorStringFormat("The index strip of terrain patch edge mask %u could not be built as one strip.", mask);
        return;
    }
    entry.strip.resize_uninitialized(strip.size());
    std::copy(strip.begin(), strip.end(), entry.strip.begin());
}

const PatchIndexCache& GetCache()
{
    PatchIndexCache* cache = s_Cache.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        // Called without holding the mutex, which the function locks itself. Threads that find
        // null together all come here: one builds, the others wait and then find the cache made.
        InitPatchIndexStripCache();
        cache = s_Cache.load(std::memory_order_acquire);
    }
    return *cache;
}

PatchIndices View(const dynamic_array<uint16_t>& indices)
{
    return {indices.data(), uint32_t(indices.size())};
}
} // namespace

void AppendPatchTriangleList(uint32_t mask, dynamic_array<uint16_t>& out)
{
    mask &= kPatchFullResolutionMask;
    for (int32_t side = 0; side < 4; ++side)
        if (IsStitched(mask, side))
            AppendStitchedSide(side, out);
    AppendCorners(mask, out);
    AppendInterior(mask, out);
}

void InitPatchIndexStripCache()
{
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    if (s_Cache.load(std::memory_order_relaxed) != nullptr)
        return;
    PatchIndexCache* cache = TOVAN_NEW(PatchIndexCache, kMemDefault)();
    for (uint32_t mask = 0; mask < uint32_t(kPatchEdgeMaskCount); ++mask)
        BuildEntry(mask, cache->entries[mask]);
    // Published only after the last entry is built; the release pairs with the readers' acquire,
    // so they never see a half-filled cache.
    s_Cache.store(cache, std::memory_order_release);
}

void CleanupPatchIndexStripCache()
{
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    // No reader may be active here, and views handed out earlier dangle afterwards. A later
    // request builds a new cache.
    PatchIndexCache* cache = s_Cache.exchange(nullptr, std::memory_order_acq_rel);
    if (cache != nullptr)
        TOVAN_DELETE(cache, kMemDefault);
}

bool IsPatchIndexStripCacheBuilt()
{
    return s_Cache.load(std::memory_order_acquire) != nullptr;
}

PatchIndices GetPatchIndexStrip(uint32_t mask)
{
    return View(GetCache().entries[mask & kPatchFullResolutionMask].strip);
}

PatchIndices GetPatchTriangleList(uint32_t mask)
{
    return View(GetCache().entries[mask & kPatchFullResolutionMask].list);
}
