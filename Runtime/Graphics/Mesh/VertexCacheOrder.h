#pragma once
// Triangle orderings for a post-transform vertex cache of 16 entries, first in first out (a hit
// does not refresh an entry). The optimising order always emits the triangle with the most cached
// corners (the lowest-numbered one on a tie); the pessimising order emits the one with the fewest,
// taking the first triangle with no cached corner at once and otherwise the highest-numbered on a
// tie. A vertex standing at two corners counts twice. Corner order inside a triangle is kept.
//
// The result equals rescanning every remaining triangle before each pick, but each vertex keeps
// the list of its triangles and triangles sit in buckets by cached-corner count, so one pick costs
// the triangles of the vertices that entered or left the cache.
#include <cstdint>

const int kVertexCacheSize = 16;

// out receives 3 * triangleCount indices; every index must be below vertexCount.
void OrderTrianglesForVertexCache(const uint32_t* indices, uint32_t triangleCount, uint32_t vertexCount, bool pessimize, uint32_t* out);
