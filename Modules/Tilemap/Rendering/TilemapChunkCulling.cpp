/*
 * Finds the cells of a tilemap that a camera can see, by testing chunk boxes against frustum
 * planes. The range functions turn a cell rectangle, the tilemap's block or a camera frustum into
 * inclusive chunk ranges, which can be intersected before culling. ScheduleChunkCulling numbers
 * the chunks of a range row by row, splits the numbers into jobs and waits. Each job keeps the
 * corners of its own visible cells, and a final combine step merges them into the caller's
 * rectangle and frees the shared job data.
 */
#include "Modules/Tilemap/Rendering/TilemapChunkCulling.h"

#include <algorithm>
#include <cmath>
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct CullJobRange
{
    uint64_t first;
    uint64_t count;
};

// Shared by the jobs of one culling call. A job writes only its own slot of minCell and maxCell,
// so no lock is needed; the combine step reads the slots after the jobs are done. The pointers are
// borrowed from the caller, who must keep their targets alive until the call returns.
struct TilemapCullJobData
{
    Vector3Int chunkSize;
    TilemapChunkRange range;
    Matrix4x4f world;
    const PackedPlanes4* planes;
    int32_t planeCount;
    const Tilemap* tilemap;
    uint32_t jobCount;
    CullJobRange ranges[kMaxJobRanges];
    int32_t minCell[kMaxJobRanges][2];
    int32_t maxCell[kMaxJobRanges][2];
    TilemapVisibleCellRect* out;
};

int32_t ClampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Chunk coordinates stay off the table's two marker keys.
TilemapChunkCoord ClampChunk(int64_t x, int64_t y)
{
    return TilemapChunkCoord{ClampToInt32(std::min<int64_t>(x, kChunkDeletedKey - 1)), ClampToInt32(std::min<int64_t>(y, kChunkDeletedKey - 1))};
}

void CullChunksJob(void* userData, uint32_t job)
{
    TilemapCullJobData& d = *static_cast<TilemapCullJobData*>(userData);
    // Starting inside out makes a job that sees nothing harmless: its minimum stays at INT32_MAX
    // and its maximum at INT32_MIN, which change nothing when merged.
    int64_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    float zHalf = 0.5f * float(d.tilemap->GetSize().z);
    // A tilemap with no depth would give a box without thickness, so half the depth is at least
    // 0.1. A z size of 1 gives 0.5.
    if (std::fabs(zHalf) < 0.1f)
        zHalf = 0.1f;
    const Vector3f half(0.5f * float(d.chunkSize.x), 0.5f * float(d.chunkSize.y), zHalf);
    // The local size of half a chunk: twice the extent of a block of `half` cells at the origin.
    const Vector3f e = d.tilemap->GetBoundsLocal(Vector3f(0, 0, 0), half).m_Extent * 2.0f;
    Vector3f extent;
    // The axis-aligned world box around a turned box needs the absolute matrix entries, or
    // opposite signs would cancel. A quarter turn about z takes half sizes (8, 4, 1) to (4, 8, 1).
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(d.world.Get(row, 0)) * e.x + std::fabs(d.world.Get(row, 1)) * e.y + std::fabs(d.world.Get(row, 2)) * e.z;
    const uint64_t width = uint64_t(int64_t(d.range.last.x) - d.range.first.x + 1);
    const CullJobRange& r = d.ranges[job];
    for (uint64_t k = r.first; k < r.first + r.count; ++k)
    {
        // Chunk numbers run along x first: with a width of 5, number 12 is 2 columns and 2 rows
        // from the first chunk.
        const int64_t x = int64_t(d.range.first.x) + int64_t(k % width);
        const int64_t y = int64_t(d.range.first.y) + int64_t(k / width);
        const int64_t cornerX = x * d.chunkSize.x;
        const int64_t cornerY = y * d.chunkSize.y;
        const Vector3f local = d.tilemap->CellToLocalInterpolated(Vector3f(float(cornerX) + half.x, float(cornerY) + half.y, zHalf));
        if (!IntersectAABBPlanes(AABB(d.world.MultiplyPoint3(local), extent), d.planes, d.planeCount))
            continue;
        minX = std::min(minX, cornerX);
        minY = std::min(minY, cornerY);
        // The maximum is the chunk's last cell, not one past it: chunk 2 of 32 cells covers 64 to
        // 95.
        maxX = std::max(maxX, cornerX + d.chunkSize.x - 1);
        maxY = std::max(maxY, cornerY + d.chunkSize.y - 1);
    }
    d.minCell[job][0] = ClampToInt32(minX);
    d.minCell[job][1] = ClampToInt32(minY);
    d.maxCell[job][0] = ClampToInt32(maxX);
    d.maxCell[job][1] = ClampToInt32(maxY);
}

// Must run once, after the last job. It deletes the shared data, so nothing may touch that
// afterwards.
void CombineCulledChunks(void* userData)
{
    TilemapCullJobData* d = static_cast<TilemapCullJobData*>(userData);
    TilemapVisibleCellRect rect;
    for (uint32_t j = 0; j < d->jobCount; ++j)
    {
        rect.minX = std::min(rect.minX, d->minCell[j][0]);
        rect.minY = std::min(rect.minY, d->minCell[j][1]);
        rect.maxX = std::max(rect.maxX, d->maxCell[j][0]);
        rect.maxY = std::max(rect.maxY, d->maxCell[j][1]);
    }
    *d->out = rect;
    TOVAN_DELETE(d, kMemTempJobAlloc);
}
} // namespace

// Both ends are inclusive, so an empty result has its last chunk below its first. Cells -1 to 32
// with chunks of 32 give chunks -1 to 1.
TilemapChunkRange ChunkRangeOfCells(const TilemapVisibleCellRect& cells, const Vector3Int& chunkSize)
{
    if (cells.IsEmpty() || chunkSize.x < 1 || chunkSize.y < 1)
        return TilemapChunkRange{{0, 0}, {-1, -1}};
    return TilemapChunkRange{{FloorDivide(cells.minX, chunkSize.x), FloorDivide(cells.minY, chunkSize.y)},
                             {FloorDivide(cells.maxX, chunkSize.x), FloorDivide(cells.maxY, chunkSize.y)}};
}

TilemapChunkRange ChunkRangeOfBlock(const Tilemap& tilemap, const Vector3Int& chunkSize)
{
    const Vector3Int origin = tilemap.GetOrigin();
    const Vector3Int size = tilemap.GetSize();
    // Summed in 64 bits, because origin plus size can pass the int32 range.
    const int64_t endX = int64_t(origin.x) + size.x;
    const int64_t endY = int64_t(origin.y) + size.y;
    const TilemapChunkCoord first = ClampChunk(FloorDivide(origin.x, chunkSize.x), FloorDivide(origin.y, chunkSize.y));
    const TilemapChunkCoord last = ClampChunk(FloorDivide(endX, chunkSize.x), FloorDivide(endY, chunkSize.y));
    return TilemapChunkRange{first, last};
}

bool ChunkRangeOfFrustum(const Tilemap& tilemap, const Matrix4x4f& tilemapToWorld, const Matrix4x4f& worldToClip, const Vector3Int& chunkSize,
                         TilemapChunkRange& out)
{
    // Without a grid every cell lies at the origin: there is no footprint to bound.
    Matrix4x4f clipToWorld, worldToTilemap;
    if (tilemap.GetGrid() == nullptr || !worldToClip.InvertGeneral(clipToWorld) || !tilemapToWorld.InvertAffine(worldToTilemap))
        return false;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // The three low bits of k pick the sides of the clip cube: k = 5 is (1, -1, 1). Each corner
    // goes back to world space, then to tilemap space, then to cells, and the box around the eight
    // results bounds the footprint.
    for (int k = 0; k < 8; ++k)
    {
        const float ndc[3] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
        float p[4];
        for (int row = 0; row < 4; ++row)
            p[row] = clipToWorld.Get(row, 0) * ndc[0] + clipToWorld.Get(row, 1) * ndc[1] + clipToWorld.Get(row, 2) * ndc[2] + clipToWorld.Get(row, 3);
        // A corner at or behind the eye has no finite position to bound.
        if (!(p[3] > 1e-12f))
            return false;
        const Vector3f world(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
        const Vector3f cell = tilemap.LocalToCellInterpolated(worldToTilemap.MultiplyPoint3(world));
        if (!std::isfinite(cell.x) || !std::isfinite(cell.y))
            return false;
        minX = std::min(minX, double(cell.x));
        minY = std::min(minY, double(cell.y));
        maxX = std::max(maxX, double(cell.x));
        maxY = std::max(maxY, double(cell.y));
    }
    // Clamping first keeps the conversion to int64 defined for huge cells; ChunkRangeOfFrustum
    // then saturates the chunk itself. Cell 70 with chunks of 32 gives 2, and the margin makes it
    // 3 as a last chunk.
    const auto chunkOf = [](double cell, int32_t size) { return int64_t(std::floor(std::clamp(cell, -4e9, 4e9) / size)); };
    // One chunk of margin: layouts that are not affine (hexagons) bend by up to a cell.
    out.first = ClampChunk(chunkOf(minX, chunkSize.x) - 1, chunkOf(minY, chunkSize.y) - 1);
    out.last = ClampChunk(chunkOf(maxX, chunkSize.x) + 1, chunkOf(maxY, chunkSize.y) + 1);
    return true;
}

// Ranges that do not meet come out inverted: x from 0 to 3 and from 5 to 8 gives 5 to 3.
TilemapChunkRange IntersectChunkRanges(const TilemapChunkRange& a, const TilemapChunkRange& b)
{
    return TilemapChunkRange{{std::max(a.first.x, b.first.x), std::max(a.first.y, b.first.y)}, {std::min(a.last.x, b.last.x), std::min(a.last.y, b.last.y)}};
}

uint32_t CullingJobCount(uint64_t chunkCount, uint32_t workerCount)
{
    if (chunkCount == 0)
        return 0;
    if (workerCount == 0)
        return 1;
    // Rounded up, so 300 chunks ask for 3 jobs. The caps come next: 1000 chunks ask for 8, but a
    // single worker allows 4.
    const uint64_t wanted = (chunkCount + kChunksPerCullJob - 1) / kChunksPerCullJob;
    return uint32_t(std::min<uint64_t>({wanted, uint64_t(kMaxJobRanges), 2ull * workerCount + 2}));
}

uint32_t ScheduleChunkCulling(const TilemapChunkRange& range, const Vector3Int& chunkSize, const PackedPlanes4* planes, int32_t planeCount,
                              const Tilemap& tilemap, const Matrix4x4f& tilemapToWorld, TilemapVisibleCellRect& out, uint32_t workerCount)
{
    const uint64_t count = range.Count();
    if (count == 0)
        return 0;
    TilemapCullJobData* d = TOVAN_NEW(TilemapCullJobData, kMemTempJobAlloc)();
    d->chunkSize = chunkSize;
    d->range = range;
    d->world = tilemapToWorld;
    d->planes = planes;
    d->planeCount = planeCount;
    d->tilemap = &tilemap;
    d->out = &out;
    d->jobCount = CullingJobCount(count, workerCount);
    // Rounded up as well, and the last job takes what is left: 257 chunks in 3 jobs become 86, 86
    // and 85.
    const uint64_t per = (count + d->jobCount - 1) / d->jobCount;
    for (uint32_t j = 0; j < d->jobCount; ++j)
    {
        const uint64_t first = std::min<uint64_t>(count, uint64_t(j) * per);
        d->ranges[j] = CullJobRange{first, j + 1 == d->jobCount ? count - first : std::min(per, count - first)};
    }
    // Copied out first, since the combine step may have deleted the data by the time the
    // scheduling call returns.
    const uint32_t jobs = d->jobCount;
    JobFence fence;
    ScheduleJobForEach(fence, &CullChunksJob, d, jobs, &CombineCulledChunks);
    if (fence.IsEmpty())
    {
        // Without a job system the work runs here.
        for (uint32_t j = 0; j < jobs; ++j)
            CullChunksJob(d, j);
        CombineCulledChunks(d);
        return jobs;
    }
    SyncJobFence(fence);
    return jobs;
}
