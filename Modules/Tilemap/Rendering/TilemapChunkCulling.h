#pragma once
// Chunk culling: the box of every chunk in a range is tested against a camera's frustum on worker
// threads, and the visible chunks are reduced to one rectangle of cells. The caller waits for the
// jobs; the tilemap must not change meanwhile.
#include <cstdint>
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Runtime/Geometry/PackedPlanes.h"
#include "Runtime/Math/Matrix4x4f.h"

class Tilemap;

// The fewest chunks one culling job is given.
const int32_t kChunksPerCullJob = 128;

// The chunks of the tilemap's cell block: from the chunk of its origin to the chunk of the first
// cell past it (so one chunk beyond the block when it ends on a chunk edge).
TilemapChunkRange ChunkRangeOfBlock(const Tilemap& tilemap, const Vector3Int& chunkSize);
// The chunks that the frustum of worldToClip can reach on the tilemap, widened by one chunk;
// false when the frustum's corners do not map back (the caller then keeps its range).
bool ChunkRangeOfFrustum(const Tilemap& tilemap, const Matrix4x4f& tilemapToWorld, const Matrix4x4f& worldToClip, const Vector3Int& chunkSize,
                         TilemapChunkRange& out);
TilemapChunkRange IntersectChunkRanges(const TilemapChunkRange& a, const TilemapChunkRange& b);

// Tests the range's chunks in ceil(count / 128) jobs (at most 16 and 2 x workers + 2; one
// without workers) and writes the visible cells into `out`, or leaves `out` alone for an empty
// range. Answers the number of jobs run.
uint32_t ScheduleChunkCulling(const TilemapChunkRange& range, const Vector3Int& chunkSize, const PackedPlanes4* planes, int32_t planeCount,
                              const Tilemap& tilemap, const Matrix4x4f& tilemapToWorld, TilemapVisibleCellRect& out, uint32_t workerCount);
// The job count of that split.
uint32_t CullingJobCount(uint64_t chunkCount, uint32_t workerCount);
