// Path queries on a 64 x 64-tile surface of 16 x 16 unit quads each (a maze: one quad in five
// removed, seeded), against Debian's Recast/Detour built from the same polygon meshes: 10,000
// seeded queries, each a path search (2048 nodes) and its straight path, taken in turns with the
// reference in batches of 500. Reports the time ratio, queries per second, nodes per query, how
// often the two corridors have the same length, and how long the straight paths are.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include "DetourNavMeshQuery.h"
#include "DetourNode.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "bench/AI/NavMeshMaze.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{
using navmaze::HasWorldCell;
using navmaze::kCellsPerTile;
using navmaze::kTiles;
using navmaze::kWorldCells;
using navmaze::Mix;
// At 500 queries a batch, 20 batches go through the whole list once before the benchmark starts
// over at the first query.
constexpr int kQueries = 10000;
constexpr int kBatch = 500;
constexpr int kMaxNodes = 2048;
constexpr int kMaxPath = 2048;
// Capacity of the corner, flag and reference arrays of both searches, which is also the limit
// passed to each straight-path call, so they must stay equal.
constexpr int kMaxStraight = 256;
constexpr int kQueryReach = 24;  // cells between start and end on each axis, at most
// The reference's straight path expects the builder's winding of the polygons.
constexpr bool kReverseWinding = false;

// One start and end pair with the polygons it resolves to in each mesh. The two meshes hand out
// their own references, so both pairs are kept. They are looked up once in MakeQueries, which
// leaves the nearest-polygon search out of the timed runs.
struct PathQuery
{
    Vector3f start;
    Vector3f end;
    NavMeshPolyRef ourStart, ourEnd;
    dtPolyRef refStart, refEnd;
};

struct Worlds
{
    NavMesh ours;
    dtNavMesh* reference = nullptr;
    std::vector<PathQuery> queries;
    // MakeQueries and the timed runs leave these figures alone. GetWorlds fills them in one
    // untimed pass over all queries, and main prints them.
    double sameLengthFraction = 0.0;
    double withinTwoFraction = 0.0;
    double walkRatio = 0.0;  // total straight-path length, ours over the reference's
    double ourNodesTouched = 0.0, ourNodesExpanded = 0.0, referenceNodesTouched = 0.0;
};

// Fills both meshes in one pass over the maze. BuildMaze hands each polygon mesh to the lambda
// first and then adds the same mesh to the reference, so the two worlds have the same polygons.
void AddTiles(Worlds& w)
{
    w.reference = navmaze::NewReferenceMesh();
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = kCellsPerTile;
    const int32_t surface = w.ours.AddSurface(kTiles * kTiles, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    navmaze::BuildMaze(w.reference, kReverseWinding, [&](const QuadGridPolyMesh& mesh) {
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        if (!CreateNavMeshTileData(mesh.params, blob))
            return;
        // The blob dies with the lambda, so the tile gets its own heap copy. With
        // kNavMeshTileFreeData the navmesh owns that copy once AddTile succeeds. After a failure
        // it still belongs to this code and is freed here with the same memory label.
        unsigned char* ourData = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, blob.size()));
        std::memcpy(ourData, blob.data(), blob.size());
        if (NavMeshStatusFailed(w.ours.AddTile(ourData, int32_t(blob.size()), kNavMeshTileFreeData, surface, nullptr)))
            TOVAN_FREE(kMemDynamicArray, ourData);
    });
}

// Draws random cell pairs until kQueries of them are usable, so AddTiles must have filled both
// meshes first. A pair is dropped when an end lies outside the world, on a removed quad, or on no
// polygon in either mesh.
void MakeQueries(Worlds& w)
{
    NavMeshQuery ours(&w.ours, kMaxNodes);
    dtNavMeshQuery* reference = dtAllocNavMeshQuery();
    reference->init(w.reference, kMaxNodes);
    QueryFilter filter;
    dtQueryFilter referenceFilter;
    const float extents[3] = {0.5f, 0.5f, 0.5f};
    uint32_t seed = 12345;
    // A fixed starting seed and a pure mixing step give the same queries on every run, which keeps
    // timings comparable between runs.
    auto next = [&seed]() { seed = Mix(seed + 0x6D2B79F5u); return seed; };
    auto cellCenter = [](int gx, int gz) { return Vector3f(float(gx) + 0.5f, 0.0f, float(gz) + 0.5f); };
    while (int(w.queries.size()) < kQueries)
    {
        const int sx = int(next() % kWorldCells), sz = int(next() % kWorldCells);
        // The remainder is 0 to 48, so the offset runs from -24 to 24 on each axis. From sx = 100
        // the end cell lies between 76 and 124.
        const int ex = sx + int(next() % (2 * kQueryReach + 1)) - kQueryReach;
        const int ez = sz + int(next() % (2 * kQueryReach + 1)) - kQueryReach;
        if (ex < 0 || ez < 0 || ex >= kWorldCells || ez >= kWorldCells || !HasWorldCell(sx, sz) || !HasWorldCell(ex, ez))
            continue;
        PathQuery q;
        q.start = cellCenter(sx, sz);
        q.end = cellCenter(ex, ez);
        // Half a unit each way from the cell centre reaches just to the edges of that unit quad,
        // so the lookup finds the quad's own polygon. The reference gets the same extents.
        ours.FindNearestPoly(q.start, Vector3f(0.5f, 0.5f, 0.5f), &filter, &q.ourStart, nullptr);
        ours.FindNearestPoly(q.end, Vector3f(0.5f, 0.5f, 0.5f), &filter, &q.ourEnd, nullptr);
        float nearest[3];
        // Detour reads a position as three consecutive floats, so passing the address of x relies
        // on x, y and z lying next to each other in Vector3f.
        reference->findNearestPoly(&q.start.x, extents, &referenceFilter, &q.refStart, nearest);
        reference->findNearestPoly(&q.end.x, extents, &referenceFilter, &q.refEnd, nearest);
        if (q.ourStart && q.ourEnd && q.refStart && q.refEnd)
            w.queries.push_back(q);
    }
    dtFreeNavMeshQuery(reference);
}

// Holds the query object and its result buffers so that repeated runs reuse them and the timed
// loop does not pay for setting them up. Run returns the corridor's polygon count, or 0 when a
// search step fails, and leaves the walking length in lastLength.
struct OurSearch
{
    explicit OurSearch(const NavMesh* mesh) : query(mesh, kMaxNodes) {}
    // One query: the four calls of an immediate path search, then the straight path.
    int Run(const PathQuery& q, int* expanded)
    {
        int count = 0;
        if (NavMeshStatusFailed(query.InitSlicedFindPath(q.ourStart, q.ourEnd, q.start, q.end, &filter)))
            return 0;
        (void)query.UpdateSlicedFindPath(65535, expanded);
        int prepared = 0;
        if (NavMeshStatusFailed(query.FinalizeSlicedFindPath(&prepared)) || NavMeshStatusFailed(query.GetPathResult(path, &count, kMaxPath)))
            return 0;
        int points = 0;
        (void)query.FindStraightPath(q.start, q.end, path, count, corners, cornerFlags, cornerRefs, &points, kMaxStraight);
        benchmark::DoNotOptimize(points);
        // Adds up the distances between neighbouring corners. With no corner or just one the loop
        // does not run and the length stays 0. ReferenceSearch does the same sum, so its cost
        // falls on both sides of the ratio.
        lastLength = 0.0f;
        for (int i = 1; i < points; ++i)
            lastLength += Magnitude(corners[i] - corners[i - 1]);
        return count;
    }
    float lastLength = 0;
    NavMeshQuery query;
    QueryFilter filter;
    NavMeshPolyRef path[kMaxPath];
    Vector3f corners[kMaxStraight];
    uint8_t cornerFlags[kMaxStraight];
    NavMeshPolyRef cornerRefs[kMaxStraight];
};

// The reference's counterpart of OurSearch, with the same node limit, buffer sizes and length sum.
// It owns the Detour query it allocates and frees it in the destructor.
struct ReferenceSearch
{
    explicit ReferenceSearch(const dtNavMesh* mesh) : query(dtAllocNavMeshQuery()) { query->init(mesh, kMaxNodes); }
    ~ReferenceSearch() { dtFreeNavMeshQuery(query); }
    int Run(const PathQuery& q)
    {
        int count = 0;
        if (dtStatusFailed(query->findPath(q.refStart, q.refEnd, &q.start.x, &q.end.x, &filter, path, &count, kMaxPath)))
            return 0;
        int points = 0;
        // Detour writes the corners as one flat run of x, y, z triples, which is exactly the
        // layout of the two-dimensional array.
        query->findStraightPath(&q.start.x, &q.end.x, path, count, &corners[0][0], cornerFlags, cornerRefs, &points, kMaxStraight);
        benchmark::DoNotOptimize(points);
        lastLength = 0.0f;
        for (int i = 1; i < points; ++i)
            lastLength += Magnitude(Vector3f(corners[i][0], corners[i][1], corners[i][2]) - Vector3f(corners[i - 1][0], corners[i - 1][1], corners[i - 1][2]));
        return count;
    }
    float lastLength = 0;
    dtNavMeshQuery* query;
    dtQueryFilter filter;
    dtPolyRef path[kMaxPath];
    float corners[kMaxStraight][3];
    unsigned char cornerFlags[kMaxStraight];
    dtPolyRef cornerRefs[kMaxStraight];
};

// Builds the meshes and queries on the first call and returns the same object afterwards. That
// first call is slow, so the benchmark makes it before its timing loop. The object is kept until
// the process ends.
Worlds& GetWorlds()
{
    static Worlds* s_Worlds = []()
    {
        Worlds* w = new Worlds();
        AddTiles(*w);
        MakeQueries(*w);
        OurSearch ours(&w->ours);
        ReferenceSearch reference(w->reference);
        int same = 0, withinTwo = 0;
        double ourWalk = 0.0, referenceWalk = 0.0;
        for (const PathQuery& q : w->queries)
        {
            int expanded = 0;
            const int a = ours.Run(q, &expanded);
            const int b = reference.Run(q);
            // The comparison adds 1 or 0. Corridor lengths are counted in polygons, not distance,
            // so equal counts do not mean the same polygons.
            same += a == b;
            // Two polygons more or fewer: the other way round one removed quad.
            withinTwo += a - b >= -2 && a - b <= 2;
            ourWalk += ours.lastLength;
            referenceWalk += reference.lastLength;
            w->ourNodesExpanded += expanded;
            // The node pools belong to the query objects, so their counts are read right after the
            // two runs, before the next query uses the pools again.
            w->ourNodesTouched += ours.query.GetNodePool()->GetNodeCount();
            w->referenceNodesTouched += reference.query->getNodePool()->getNodeCount();
        }
        const double n = double(w->queries.size());
        w->sameLengthFraction = same / n;
        w->withinTwoFraction = withinTwo / n;
        // A ratio of sums, so long walks weigh more than short ones. Walks of 10 and 90 against 10
        // and 80 give 100 / 90, about 1.11.
        w->walkRatio = ourWalk / referenceWalk;
        w->ourNodesExpanded /= n;
        w->ourNodesTouched /= n;
        w->referenceNodesTouched /= n;
        return w;
    }();
    return *s_Worlds;
}

// Times one batch of 500 queries for each side per iteration, with both sides on the same queries.
// Each side has a search object of its own, made before timing starts.
void BM_NavMeshPathQueries(benchmark::State& state)
{
    Worlds& w = GetWorlds();
    OurSearch ours(&w.ours);
    ReferenceSearch reference(w.reference);
    BenchTakingTurns turns;
    size_t next = 0;
    double ourSeconds = 0, referenceSeconds = 0;
    int64_t done = 0;
    for (auto _ : state)
    {
        const size_t first = next;
        // The start moves on before the batch runs, which is why the lambdas use the saved value
        // in first. With 10,000 queries, a batch starting at 9,500 sets next back to 0.
        next = (next + kBatch) % w.queries.size();
        turns.Run([&]() { for (int i = 0; i < kBatch; ++i) ours.Run(w.queries[(first + i) % w.queries.size()], nullptr); },
                  [&]() { for (int i = 0; i < kBatch; ++i) reference.Run(w.queries[(first + i) % w.queries.size()]); });
        done += kBatch;
    }
    // The turn times are for one batch, so they are scaled by the iterations to match done. The
    // iterations cancel out: at 0.01 s a batch the rate is 500 / 0.01 = 50,000 queries per second.
    ourSeconds = turns.Ours() * double(state.iterations());
    referenceSeconds = turns.Reference() * double(state.iterations());
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["queries_per_s"] = double(done) / ourSeconds;
    state.counters["reference_queries_per_s"] = double(done) / referenceSeconds;
}
BENCHMARK(BM_NavMeshPathQueries)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Usually returns the worlds the benchmark used. If a command-line filter left the benchmark
    // out, they are built here, so the corridor figures can be printed either way.
    const Worlds& w = GetWorlds();
    reporter.CounterTimeRatio("BM_NavMeshPathQueries", "ratio", "Detour findPath + findStraightPath", TimeGoal::AtMost(1.3));
    BenchRatioReporter::PrintFractionLine("BM_NavMeshPathQueries", w.sameLengthFraction, " of the queries with the reference's corridor length",
                                          FractionGoal::AtLeast(0.99));
    BenchRatioReporter::PrintFractionLine("BM_NavMeshPathQueries", w.withinTwoFraction, " of the queries within two polygons of it",
                                          FractionGoal::None("for information"));
    BenchRatioReporter::PrintAmountLine("BM_NavMeshPathQueries", w.walkRatio, "x the reference's straight path length in all",
                                        AmountGoal::None("for information"));
    BenchRatioReporter::PrintAmountLine("BM_NavMeshPathQueries", w.ourNodesExpanded, "nodes expanded a query", AmountGoal::None("for information"));
    BenchRatioReporter::PrintAmountLine("BM_NavMeshPathQueries", w.ourNodesTouched, "nodes touched a query", AmountGoal::None("for information"));
    BenchRatioReporter::PrintAmountLine("Detour findPath", w.referenceNodesTouched, "nodes touched a query", AmountGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
