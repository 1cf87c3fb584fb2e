// Carving one 64 x 64-cell tile of 200 polygons (20 x 10 rectangles with a detail vertex each) by
// 8 boxes and 8 capsules, against Debian's Recast/Detour 1.5.1 DetourTileCache rebuilding the same
// flat 64 x 64-cell tile from its (uncompressed) layer with the same 16 obstacles grown by the
// agent radius (dtTileCache::buildNavMeshTile into a dtNavMesh), in the same run, on one thread.
// The reference only: it re-runs region, contour and polygon steps on a layer where the carve
// works on the tile's polygons, so the comparison is of like outputs, not like algorithms. The two
// are timed in turns, one pair an iteration, 1,000 iterations.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "DetourNavMesh.h"
#include "DetourNavMeshBuilder.h"
#include "DetourTileCache.h"
#include "DetourTileCacheBuilder.h"
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include "Runtime/Testing/AI/CarveTestTiles.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{
// The tile's side is 64 * 0.3 = 19.2 units. The layout in Ours has to come out at the same side,
// or the two would not work on the same area.
constexpr int kCells = 64;
constexpr float kCellSize = 0.3f;
constexpr float kCellHeight = 0.2f;
constexpr float kTileWidth = kCells * kCellSize;
constexpr float kAgentHeight = 2.0f;
constexpr float kAgentRadius = 0.5f;

struct Obstacle
{
    bool box;
    float x, z;
    float halfX, halfZ;  // a capsule's radius in both
    float halfY;
};

// A 4 x 4 pattern of boxes and capsules, off the polygons' vertices.
std::vector<Obstacle> Obstacles()
{
    std::vector<Obstacle> out;
    for (int i = 0; i < 16; ++i)
    {
        // The column comes from i % 4 and the row from i / 4. For i = 6 that is x = 2.1 + 2 * 4.6
        // = 11.3 and z = 2.3 + 4.5 = 6.8, a box with half sizes 0.6 and 0.45. Even after growing
        // by the agent radius, no half size exceeds 1.2, so with steps of 4.6 and 4.5 the
        // obstacles neither overlap nor reach the tile's border.
        const float x = 2.1f + float(i % 4) * 4.6f, z = 2.3f + float(i / 4) * 4.5f;
        // Even numbers are boxes, so columns 0 and 2 hold the boxes and columns 1 and 3 the
        // capsules, eight of each. A capsule's radius is read from halfX alone; its halfZ stays 0.
        if (i % 2 == 0)
            out.push_back({true, x, z, 0.6f + 0.05f * float(i % 3), 0.4f + 0.05f * float(i % 5), 1.0f});
        else
            out.push_back({false, x, z, 0.45f + 0.03f * float(i % 4), 0.0f, 1.0f});
    }
    return out;
}

// Satisfies the tile cache's compressor interface with plain copies, so the reference's time
// contains a memcpy of the layer but no decompression work.
struct PassThroughCompressor final : dtTileCacheCompressor
{
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed, const int maxSize, int* size) override
    {
        if (bufferSize > maxSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *size = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer, const int maxSize, int* size) override
    {
        if (compressedSize > maxSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *size = compressedSize;
        return DT_SUCCESS;
    }
};

// The tile cache calls this while it builds a tile, after the polygons exist and before the Detour
// tile data is created. A non-zero flag is what lets a default dtQueryFilter accept a polygon.
struct WalkableFlags final : dtTileCacheMeshProcess
{
    void process(dtNavMeshCreateParams* params, unsigned char* areas, unsigned short* flags) override
    {
        for (int i = 0; i < params->polyCount; ++i)
        {
            areas[i] = 0;
            flags[i] = 1;
        }
    }
};

// The cache keeps pointers to the compressor, allocator and mesh process, so they have to outlive
// it. They do, since the destructor's body frees the cache before the members are destroyed.
struct Reference
{
    PassThroughCompressor compressor;
    dtTileCacheAlloc allocator;
    WalkableFlags process;
    dtTileCache* cache = dtAllocTileCache();
    dtNavMesh* mesh = dtAllocNavMesh();
    dtCompressedTileRef tile = 0;

    // One-time setup: the cache and mesh are initialised, the layer added, the obstacles queued,
    // and the updates run until the navmesh tile is built. False means that a step failed and the
    // object cannot be timed.
    bool Build(const std::vector<Obstacle>& obstacles)
    {
        dtTileCacheParams p;
        std::memset(&p, 0, sizeof(p));
        p.cs = kCellSize;
        p.ch = kCellHeight;
        p.width = p.height = kCells;
        p.walkableHeight = kAgentHeight;
        p.walkableRadius = kAgentRadius;
        p.walkableClimb = 0.9f;
        p.maxSimplificationError = 1.3f;
        p.maxTiles = 4;
        p.maxObstacles = 32;
        if (dtStatusFailed(cache->init(&p, &allocator, &compressor, &process)))
            return false;
        dtNavMeshParams mp;
        std::memset(&mp, 0, sizeof(mp));
        mp.tileWidth = mp.tileHeight = kTileWidth;
        mp.maxTiles = 4;
        mp.maxPolys = 1 << 14;
        if (dtStatusFailed(mesh->init(&mp)))
            return false;
        // A flat walkable layer: every cell connected to its neighbours inside the tile.
        dtTileCacheLayerHeader h;
        // Zeroing places the tile at grid position (0, 0), layer 0, with its minimum corner at the
        // origin.
        std::memset(&h, 0, sizeof(h));
        h.magic = DT_TILECACHE_MAGIC;
        h.version = DT_TILECACHE_VERSION;
        h.bmax[0] = h.bmax[2] = kTileWidth;
        h.bmax[1] = 1.0f;
        h.width = h.height = kCells;
        // The usable range is inclusive, so its last index is 63 and not 64.
        h.maxx = h.maxy = kCells - 1;
        std::vector<unsigned char> heights(kCells * kCells, 0), areas(kCells * kCells, DT_TILECACHE_WALKABLE_AREA), cons(kCells * kCells, 0);
        // One bit per open side: 1 for -x, 2 for +y, 4 for +x, 8 for -y. An inner cell gets 15,
        // and the corner cell (0, 0) gets 2 | 4 = 6, because a connection out of the layer would
        // lead to a cell that does not exist.
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                cons[size_t(y * kCells + x)] = uint8_t((x > 0 ? 1 : 0) | (y < kCells - 1 ? 2 : 0) | (x < kCells - 1 ? 4 : 0) | (y > 0 ? 8 : 0));
        unsigned char* data = nullptr;
        int size = 0;
        if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &h, heights.data(), areas.data(), cons.data(), &data, &size)))
            return false;
        // DT_COMPRESSEDTILE_FREE_DATA hands the layer's memory to the cache, which frees it with
        // the tile. The reference stored in tile is what the timed loop passes to
        // buildNavMeshTile.
        if (dtStatusFailed(cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, &tile)))
            return false;
        for (const Obstacle& o : obstacles)
        {
            dtStatus status;
            if (o.box)
            {
                // The tile cache marks obstacles at the size given, so the agent radius is added
                // here, while the carve takes the radius as an argument. The first box, at x = 2.1
                // with half size 0.6, covers 2.1 - 1.1 = 1.0 to 3.2.
                const float bmin[3] = {o.x - o.halfX - kAgentRadius, 0.0f, o.z - o.halfZ - kAgentRadius};
                const float bmax[3] = {o.x + o.halfX + kAgentRadius, 2.0f * o.halfY, o.z + o.halfZ + kAgentRadius};
                status = cache->addBoxObstacle(bmin, bmax, nullptr);
            }
            else
            {
                // This obstacle is a cylinder given by the centre of its base, so it starts at y =
                // 0 and is as tall as the boxes.
                const float pos[3] = {o.x, 0.0f, o.z};
                status = cache->addObstacle(pos, o.halfX + kAgentRadius, 2.0f * o.halfY, nullptr);
            }
            if (dtStatusFailed(status))
                return false;
        }
        bool upToDate = false;
        // Adding an obstacle merely queues a request; update works through the queue and rebuilds
        // at most one tile per call. The cap of 64 ends the loop if the cache does not settle, and
        // Build then returns false.
        for (int i = 0; i < 64 && !upToDate; ++i)
            cache->update(0.0f, mesh, &upToDate);
        return upToDate;
    }
    int PolygonCount() const
    {
        // The cast selects the public const overload of getTile; the non-const one is private in
        // dtNavMesh. The mesh holds a single tile, in slot 0.
        const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh)->getTile(0);
        return t != nullptr && t->header != nullptr ? t->header->polyCount : 0;
    }
    ~Reference()
    {
        dtFreeTileCache(cache);
        dtFreeNavMesh(mesh);
    }
};

struct Ours
{
    dynamic_array<uint8_t> tile = dynamic_array<uint8_t>(kMemDynamicArray);
    std::vector<ObstacleShape> shapes;

    explicit Ours(const std::vector<Obstacle>& obstacles)
    {
        CarveTestTile tileLayout;
        tileLayout.quadsX = 20;
        tileLayout.quadsZ = 10;
        // 0.3 / 5 = 0.06 units. On x that gives 20 quads * 16 cells = 320, on z 10 * 32 = 320, and
        // 320 * 0.06 = 19.2 units, the same side as the reference's tile.
        tileLayout.cellSize = kCellSize / 5.0f;  // vertices on a fifth of a cell: 320 units a tile side
        tileLayout.cellsPerQuad = 16;
        tileLayout.cellsPerQuadZ = 32;
        tileLayout.detailCentres = true;
        tile = MakeCarveTestTile(tileLayout);
        for (const Obstacle& o : obstacles)
        {
            ObstacleShape s;
            s.shape = o.box ? kObstacleShapeBox : kObstacleShapeCapsule;
            // The position is the centre, so raising it by halfY makes the obstacle span y = 0 to
            // 2, as in the reference.
            s.position = Vector3f(o.x, o.halfY, o.z);
            s.extents = o.box ? Vector3f(o.halfX, o.halfY, o.halfZ) : Vector3f(o.halfX, o.halfY, o.halfX);
            // The bounds follow from the shape, position and extents, so they are computed after
            // all three are set.
            UpdateObstacleShapeBounds(s);
            shapes.push_back(s);
        }
        // Sorted once here, so the sorting is not part of the timed carve.
        SortObstacleShapesForCarving(shapes.data(), int32_t(shapes.size()));
    }
    // Carves the stored tile into a new buffer and frees that buffer before returning, so the
    // input serves for each call. Returns -1 when the result is anything but carved, otherwise 0,
    // or the polygon count on request. The timed calls leave the count out.
    int Carve(bool keepPolygonCount = false)
    {
        unsigned char* data = nullptr;
        int32_t size = 0;
        const CarveTileResult result = CarveNavMeshTile(&data, &size, tile.data(), int32_t(tile.size()), shapes.data(), int32_t(shapes.size()),
            kAgentHeight, kAgentRadius, kCellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        int polygons = -1;
        // The count lives in the carved buffer, so it has to be read before FreeCarvedTile.
        if (result == kCarveTileCarved && keepPolygonCount)
            polygons = reinterpret_cast<const NavMeshHeader*>(data)->polyCount;
        FreeCarvedTile(data);
        return result == kCarveTileCarved ? (keepPolygonCount ? polygons : 0) : -1;
    }
};

void BM_CarveTile(benchmark::State& state)
{
    const std::vector<Obstacle> obstacles = Obstacles();
    Ours ours(obstacles);
    Reference reference;
    // The setup and a trial carve run before the timing, so a failure is reported as an error and
    // not as a fast result.
    if (!reference.Build(obstacles) || ours.Carve() < 0)
    {
        state.SkipWithError("the tiles could not be built or carved");
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&]() { benchmark::DoNotOptimize(ours.Carve()); },
            [&]() { benchmark::DoNotOptimize(reference.cache->buildNavMeshTile(reference.tile, reference.mesh)); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // The turns are in seconds: a carve of 0.5 ms gives 2,000 tiles per second.
    state.counters["tiles_per_second"] = 1.0 / turns.Ours();
    state.counters["reference_tiles_per_second"] = 1.0 / turns.Reference();
    // One more carve, after the timed loop, to fetch the polygon count.
    state.counters["polygons"] = double(ours.Carve(true));
    state.counters["reference_polygons"] = double(reference.PolygonCount());
}
BENCHMARK(BM_CarveTile)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The benchmark and counter names have to match those used above. A ratio of 2.0 allows the
    // carve twice the reference's time.
    reporter.CounterTimeRatio("BM_CarveTile", "ratio", "dtTileCache::buildNavMeshTile", TimeGoal::AtMost(2.0),
        "BM_CarveTile, 16 obstacles, one thread");
    benchmark::Shutdown();
    return 0;
}
