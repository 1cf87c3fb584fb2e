#pragma once
// The 16 index lists of a terrain patch's 17 × 17 vertex grid, one per edge mask, and the shared
// cache of their triangle strips. Vertex (x, z) is index 17x + z. Bit i of a mask set means side i
// (0: x = 0, 1: x = 16, 2: z = 16, 3: z = 0) is drawn at full resolution; clear means the side is
// stitched to a neighbour one level coarser, so none of its odd vertices is used. Every triangle of
// every list winds as the interior cells do.
//
// The cache is built whole, once, by the first request (or InitPatchIndexStripCache), so that a game
// without terrain never builds it and draw preparation on any thread then only reads it. It lives
// until CleanupPatchIndexStripCache.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

const int32_t kPatchEdgeMaskCount = 16;
const uint32_t kPatchFullResolutionMask = 15;

struct PatchIndices
{
    const uint16_t* indices;
    uint32_t count;
};

// Appends the triangle list of the mask's low four bits: stitched sides, corner blocks, interior.
void AppendPatchTriangleList(uint32_t mask, dynamic_array<uint16_t>& out);

void InitPatchIndexStripCache();
void CleanupPatchIndexStripCache();
bool IsPatchIndexStripCacheBuilt();

// The cached triangle strip of the mask (low four bits). Count 0 when the strip builder could not
// make the list one strip (logged when the cache was built).
PatchIndices GetPatchIndexStrip(uint32_t mask);
// The cached triangle list of the mask (low four bits), the same triangles as its strip; index
// buffers are made from it, so a patch draws even where the strip is missing.
PatchIndices GetPatchTriangleList(uint32_t mask);
