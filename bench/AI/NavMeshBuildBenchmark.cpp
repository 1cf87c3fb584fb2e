// Building a 16-tile navmesh at run time from a 200 x 200 floor of 400 boxes, 100 random boxes on
// it and 4 ramps (default agent settings, 300-cell tiles so that the floor spans 4 x 4 tiles),
// against Debian's Recast 1.5.1 driven directly: a plain loop over the same 16 tiles with the same
// configuration and the same calls, rcMarkWalkableTriangles and rcRasterizeTriangles through
// rcBuildPolyMeshDetail, on one thread. Ours runs the whole update (preparation, tile input
// hashes, tile jobs, tile blobs, integration) into fresh data each time, on a job system of one
// worker (the waiting thread also runs jobs) and then of four. The share of the update spent on
// the incremental check is measured as an update whose inputs did not change: it hashes every
// tile and builds none.
#include <benchmark/benchmark.h>
#include <Recast.h>
#include <cmath>
#include <ctime>
#include <random>
#include <cstring>
#include <vector>
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/NavMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{

// The size is the full edge length and the position is the box's centre, so half the size lies on
// each side. The braces zero the fields that are not set here.
NavMeshBuildSource MakeBox(const Vector3f& centre, const Vector3f& size, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
{
    NavMeshBuildSource source = {};
    source.transform.SetTR(centre, rotation);
    source.size = size;
    source.shape = kBuildSourceBox;
    return source;
}

std::vector<NavMeshBuildSource> MakeScene()
{
    std::vector<NavMeshBuildSource> scene;
    // Each slab is 10 x 1 x 10 with its centre at y = -0.5, so the tops lie at y = 0. The centres
    // run from 5 to 195 on both axes, which makes the slabs meet edge to edge over 0 to 200.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            scene.push_back(MakeBox(Vector3f(5.0f + 10.0f * i, -0.5f, 5.0f + 10.0f * j), Vector3f(10, 1, 10)));
    // The fixed seed repeats the engine's sequence in each run, so the timings of two runs are
    // taken on the same scene.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(5.0f, 195.0f), width(1.0f, 4.0f), height(0.5f, 3.0f);
    for (int k = 0; k < 100; ++k)
    {
        // The height is drawn once and used twice: lifting the centre by half of it rests the box
        // on the floor at y = 0.
        const float h = height(random);
        scene.push_back(MakeBox(Vector3f(along(random), h * 0.5f, along(random)), Vector3f(width(random), h, width(random))));
    }
    // A rotation about z by 20 degrees, written as a quaternion of the half angle: z = sin(10°) =
    // 0.174, w = cos(10°) = 0.985. A ramp 10 long has ends 5 * sin(20°) = 1.71 above and below its
    // centre at 1.5, so the low end's centre line dips to -0.21 and the ramp meets the floor
    // without a step.
    const float angle = 20.0f * 3.14159265f / 180.0f;
    const Quaternionf tilt(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    for (int r = 0; r < 4; ++r)
        scene.push_back(MakeBox(Vector3f(30.0f + 45.0f * r, 1.5f, 100.0f), Vector3f(10, 0.5f, 4), tilt));
    return scene;
}

NavMeshBuildSettings SceneSettings()
{
    NavMeshBuildSettings settings;
    settings.manualTileSize = 1;
    settings.tileSize = 300;
    return settings;
}

// Centre and half extent: x and z run from 0.1 to 199.9, just inside the floor's 0 to 200. The
// tile loop in Build includes the tile that holds the upper bound, so a bound lying exactly on a
// tile border would add another row and column of tiles.
const AABB kSceneBounds(Vector3f(100, 5, 100), Vector3f(99.9f, 10, 99.9f));

// The reference: the same configuration, the same boxes as triangles, the library's calls in a
// plain loop over the tiles.
struct ReferenceBuild
{
    // The configuration of the whole scene, fixed by the constructor. BuildTile derives a tile's
    // own configuration from it.
    RecastConfig build;
    std::vector<std::vector<float>> vertices;  // per source, local space
    // World-space box of each source, at the same index as its corners in vertices. BuildTile uses
    // it to skip sources away from the tile.
    std::vector<MinMaxAABB> bounds;
    int tiles = 0;

    ReferenceBuild(const std::vector<NavMeshBuildSource>& scene, const NavMeshBuildSettings& given)
    {
        // Twelve triangles over the corner numbers made below, where a set bit 0, 1 or 2 selects
        // the negative side on x, y or z. Corner 5, for instance, is (-h.x, +h.y, -h.z). The
        // winding matters: triangles 5, 1, 4 and 4, 1, 0 form the top face and their normals point
        // up, which is what rcMarkWalkableTriangles tests. Reversed, the floor would not be
        // walkable.
        static const int kTriangles[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
        triangles.assign(kTriangles, kTriangles + 36);
        // An inverted box, so that the first Encapsulate replaces both corners.
        MinMaxAABB all(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
        for (const NavMeshBuildSource& source : scene)
        {
            std::vector<float> v;
            const Vector3f h = source.size * 0.5f;
            for (int k = 0; k < 8; ++k)
            {
                // The source's transform is applied here, once, so the stored corners can go to
                // Recast as they are and the timed loop transforms nothing.
                const Vector3f p = source.transform.MultiplyPoint3(Vector3f((k & 1) ? -h.x : h.x, (k & 2) ? -h.y : h.y, (k & 4) ? -h.z : h.z));
                v.insert(v.end(), {p.x, p.y, p.z});
            }
            MinMaxAABB b;
            ComputeBoxWorldBounds(b, source.transform, source.size);
            all.Encapsulate(b);
            vertices.push_back(v);
            bounds.push_back(b);
        }
        NavMeshBuildSettings settings;
        ValidateNavMeshBuildSettings(settings, nullptr, given, kSceneBounds);
        const MinMaxAABB requested(kSceneBounds.m_Center - kSceneBounds.m_Extent, kSceneBounds.m_Center + kSceneBounds.m_Extent);
        // The intersection of the requested bounds with the union of the sources. On y the request
        // is -5 to 15, but the floor's undersides are at -1 and the ramps' tops near 3.4, so the
        // height range shrinks to about -1 to 3.4. On x and z the request is the tighter one.
        const MinMaxAABB effective(Vector3f(std::max(requested.m_Min.x, all.m_Min.x), std::max(requested.m_Min.y, all.m_Min.y), std::max(requested.m_Min.z, all.m_Min.z)),
            Vector3f(std::min(requested.m_Max.x, all.m_Max.x), std::min(requested.m_Max.y, all.m_Max.y), std::min(requested.m_Max.z, all.m_Max.z)));
        ComputeBuildConfig(build, settings, effective);
    }

    // Runs the Recast steps for one tile and returns its polygon count, or 0 when the tile has no
    // configuration. Each Recast object is allocated and freed within the call, so repeated builds
    // start from the same state.
    int BuildTile(int tx, int tz) const
    {
        RecastConfig cfg;
        if (!ComputeTileConfig(cfg, tx, tz, build))
            return 0;
        // False turns off the context's logging and timers, which would otherwise add to the
        // measured time.
        rcContext context(false);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        unsigned char areas[12];
        for (size_t s = 0; s < vertices.size(); ++s)
        {
            const MinMaxAABB& b = bounds[s];
            // The test is on x and z alone, as a tile is a column. Boxes that merely touch the
            // border are kept because the comparisons are strict.
            if (b.m_Min.x > cfg.bmax[0] || b.m_Max.x < cfg.bmin[0] || b.m_Min.z > cfg.bmax[2] || b.m_Max.z < cfg.bmin[2])
                continue;
            // rcMarkWalkableTriangles sets the area of walkable triangles and leaves the others
            // untouched, so without the clear a steep face would inherit the previous box's mark.
            memset(areas, 0, sizeof(areas));
            rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, vertices[s].data(), 8, triangles.data(), 12, areas);
            rcRasterizeTriangles(&context, vertices[s].data(), 8, triangles.data(), areas, 12, *solid, cfg.walkableClimb);
        }
        // This filter has to come before the next two: it can make a span walkable again from the
        // one below it, which would undo what they rule out.
        rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
        // The compact heightfield holds its own spans, so the solid one can go. The compact one
        // has to stay until the detail mesh has sampled its heights.
        rcFreeHeightField(solid);
        rcErodeWalkableArea(&context, cfg.walkableRadius, *chf);
        // The monotone partition needs no distance field, so rcBuildDistanceField is not called
        // before it.
        rcBuildRegionsMonotone(&context, *chf, cfg.borderSize, cfg.minRegionArea, 0);
        rcContourSet* contours = rcAllocContourSet();
        rcBuildContours(&context, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours);
        rcPolyMesh* mesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *mesh);
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&context, *mesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail);
        const int polygons = mesh->npolys;
        rcFreePolyMeshDetail(detail);
        rcFreePolyMesh(mesh);
        rcFreeContourSet(contours);
        rcFreeCompactHeightfield(chf);
        return polygons;
    }

    int Build()
    {
        const float tileWidth = float(build.tileSize) * build.cs;
        int polygons = 0;
        tiles = 0;
        // Both ends are inclusive. With tiles 50 units wide, bounds of 0.1 to 199.9 give indices 0
        // to 3 on each axis, hence 16 tiles. A tile for which BuildTile returns 0 is still counted
        // in tiles.
        for (int z = int(std::floor(build.bmin[2] / tileWidth)); z <= int(std::floor(build.bmax[2] / tileWidth)); ++z)
            for (int x = int(std::floor(build.bmin[0] / tileWidth)); x <= int(std::floor(build.bmax[0] / tileWidth)); ++x, ++tiles)
                polygons += BuildTile(x, z);
        return polygons;
    }

    // One index list serves each box, since the corners are stored in the same order for all of
    // them.
    std::vector<int> triangles;
};

double ProcessCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Reads the count by position, as the sixth 32-bit word (byte offset 20) of each tile's blob. A
// change to the blob's header has to be followed here, and each blob must hold at least those 24
// bytes.
int CountPolygons(const NavMeshData& data)
{
    int polygons = 0;
    for (const NavMeshTileData& tile : data.m_NavMeshTiles)
        polygons += reinterpret_cast<const int32_t*>(tile.m_MeshData.data())[5];
    return polygons;
}

void BM_RuntimeBuild(benchmark::State& state)
{
    const int workers = int(state.range(0));
    SetMainThreadId();
    CreateJobSystem(workers);
    testclasses::EnsureObjectModel();
    const std::vector<NavMeshBuildSource> scene = MakeScene();
    const NavMeshBuildSettings settings = SceneSettings();
    ReferenceBuild reference(scene, settings);
    BenchTakingTurns turns;
    std::vector<double> unchanged, ourCpu, referenceCpu;
    int ourPolygons = 0, referencePolygons = 0, tiles = 0;
    for (auto _ : state)
    {
        // Fresh data has no tiles from an earlier update to keep, so the update timed in turns
        // builds them all.
        NavMeshData* data = NewObject<NavMeshData>();
        turns.Run(
            [&] {
                const double cpu = ProcessCpuSeconds();
                UpdateNavMeshData(*data, settings, scene.data(), int(scene.size()), kSceneBounds);
                ourCpu.push_back(ProcessCpuSeconds() - cpu);
            },
            [&] {
                const double cpu = ProcessCpuSeconds();
                referencePolygons = reference.Build();
                referenceCpu.push_back(ProcessCpuSeconds() - cpu);
            });
        // This has to run on the data just built, before it is destroyed: with the same sources,
        // settings and bounds, what is timed is the check alone.
        const auto start = std::chrono::steady_clock::now();
        UpdateNavMeshData(*data, settings, scene.data(), int(scene.size()), kSceneBounds);
        unchanged.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ourPolygons = CountPolygons(*data);
        tiles = int(data->m_NavMeshTiles.size());
        DestroySingleObject(data);
    }
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // The work of all threads of the process: the waiting thread helps the worker, so at one
    // worker the wall time alone would let two threads race one.
    state.counters["cpu_ratio"] = BenchMedian(ourCpu) / BenchMedian(referenceCpu);
    state.counters["ms"] = 1e3 * turns.Ours();
    state.counters["reference_ms"] = 1e3 * turns.Reference();
    // For example, 2 ms for an unchanged update against 40 ms for a full one gives 0.05.
    state.counters["hash_share"] = BenchMedian(unchanged) / turns.Ours();
    state.counters["tiles"] = tiles;
    state.counters["reference_tiles"] = reference.tiles;
    state.counters["polygons"] = ourPolygons;
    state.counters["reference_polygons"] = referencePolygons;
    // The job system is torn down at the end of each run because the next argument creates its own
    // with another number of workers.
    StopJobSystem();
    DestroyJobSystem();
}
BENCHMARK(BM_RuntimeBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names and counter keys have to match the registered benchmark, with its argument after
    // the slash, and the counters set above. Of the three lines, this is the one with a limit.
    reporter.CounterTimeRatio("BM_RuntimeBuild/1", "cpu_ratio", "the plain Recast tile loop (CPU time of all threads)", TimeGoal::AtMost(1.25),
        "BM_RuntimeBuild, 16 tiles, one worker");
    reporter.CounterTimeRatio("BM_RuntimeBuild/1", "ratio", "the plain Recast tile loop (wall time)", TimeGoal::None("the waiting thread helps the worker"),
        "BM_RuntimeBuild, 16 tiles, one worker");
    reporter.CounterTimeRatio("BM_RuntimeBuild/4", "ratio", "the plain Recast tile loop (one thread)", TimeGoal::None("reported at four workers"),
        "BM_RuntimeBuild, 16 tiles, four workers");
    benchmark::Shutdown();
    return 0;
}
