#pragma once
// The one vertex count of a line strip, shared by the chunk reservation, the strip builder and the
// render node, so that what is reserved, written and drawn cannot disagree.
#include <cstdint>

// The largest chunk, in bytes, that the device's dynamic buffer hands out.
const uint64_t kMaxLineGeometryChunkBytes = 0x7FFFFFFFu;
// More points than this could never be drawn: two 24-byte vertices each overflow one chunk.
const int32_t kMaxLinePositions = int32_t(kMaxLineGeometryChunkBytes / (2 * 24));

// Vertices of a strip over `pointCount` points (a looping line draws its first point again at the
// end): two per drawn point, 2c more per corner (every inner point; every point of a loop) and,
// on an open line with caps, 2k + 4 more per end. Corner and cap counts are taken within 0..90
// whatever the parameters hold, and the sum is made in 64 bits. Fewer than two points: 0.
uint64_t GetLineVertexCount(int64_t pointCount, bool loop, int32_t cornerVertices, int32_t capVertices);
