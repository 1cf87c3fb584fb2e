// The navmesh manager's point and ray queries on a 64 x 64-tile maze of 16 x 16 unit quads (one
// quad in five removed, seeded) loaded from one navmesh data asset, against Debian's
// Recast/Detour on the same polygon meshes: 100,000 seeded queries each, in turns with the
// reference in batches of 1,000. The manager's sample is the reference's findNearestPoly, its ray
// findNearestPoly then raycast; the manager adds the agent-type lookup, the surface transform
// and its result record. Also the load of the 4,096-tile asset against a memcpy of its tile bytes.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "DetourNavMeshQuery.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/AI/NavMeshMaze.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{
using navmaze::HasWorldCell;
using navmaze::kWorldCells;
using navmaze::Mix;
constexpr int kQueries = 100000;
// Has to divide kQueries. The batches index the list as first + i without a wrap, and 100,000 /
// 1,000 = 100 whole batches bring the start back to exactly 0.
constexpr int kBatch = 1000;
constexpr int kRayReach = 12;  // cells between the ray's ends on each axis, at most
constexpr float kSampleDistance = 1.0f;

struct PointPair
{
    Vector3f source;
    Vector3f target;
};

// What the benchmarks share: the same maze as an asset, as a surface in the manager and as a
// Detour mesh, with the queries put to both. GetWorlds fills it once.
struct Worlds
{
    NavMeshData* data = nullptr;
    NavMeshManager* manager = nullptr;
    dtNavMesh* reference = nullptr;
    dtNavMeshQuery* referenceQuery = nullptr;
    std::vector<PointPair> samples;
    std::vector<PointPair> rays;
    size_t tileBytes = 0;
    // How many of the kQueries queries got the same yes or no from both sides, counted outside the
    // timings.
    int sampleAgreement = 0;
    int rayAgreement = 0;
};

void BuildTiles(Worlds& w)
{
    w.reference = navmaze::NewReferenceMesh();
    w.data = NewObject<NavMeshData>();
    // The cell and tile sizes have to describe the maze's own tiles, which are made of one-unit
    // quads.
    w.data->m_NavMeshBuildSettings.cellSize = 1.0f;
    w.data->m_NavMeshBuildSettings.tileSize = navmaze::kCellsPerTile;
    navmaze::BuildMaze(w.reference, false, [&](const QuadGridPolyMesh& mesh) {
        NavMeshTileData tile;
        if (!CreateNavMeshTileData(mesh.params, tile.m_MeshData))
            return;
        // The size is added before the move, which takes the bytes out of the local tile. The load
        // benchmark later sizes its copy buffer by this sum.
        w.tileBytes += tile.m_MeshData.size();
        w.data->m_NavMeshTiles.push_back(std::move(tile));
    });
    w.referenceQuery = dtAllocNavMeshQuery();
    w.referenceQuery->init(w.reference, 2048);
}

void MakeQueries(Worlds& w)
{
    // A constant seed, so each run asks the same questions in the same order.
    uint32_t seed = 4242;
    auto next = [&seed]() { seed = Mix(seed + 0x6D2B79F5u); return seed; };
    auto unit = [&next]() { return float(next() % 1000) / 1000.0f; };
    while (int(w.samples.size()) < kQueries)
    {
        // Anywhere over the maze, a little above the floor: some points lie over removed quads.
        const Vector3f p(unit() * kWorldCells, 0.5f, unit() * kWorldCells);
        w.samples.push_back({p, p});
    }
    while (int(w.rays.size()) < kQueries)
    {
        const int sx = int(next() % kWorldCells), sz = int(next() % kWorldCells);
        // Starts on removed quads are thrown away and drawn again, so each ray begins at the
        // centre of a quad that exists.
        if (!HasWorldCell(sx, sz))
            continue;
        const Vector3f source(float(sx) + 0.5f, 0.0f, float(sz) + 0.5f);
        // A draw of 0.75 becomes (1.5 - 1) * 12 = 6 cells along the axis. The target is not
        // clamped, so it may lie over a removed quad or outside the maze.
        const Vector3f target(source.x + (unit() * 2 - 1) * kRayReach, 0.0f, source.z + (unit() * 2 - 1) * kRayReach);
        w.rays.push_back({source, target});
    }
}

// Runs one query against the manager and reduces the answer to 0 or 1, the same form as
// ReferenceQueries, so the answers can be compared and summed.
struct OurQueries
{
    explicit OurQueries(const NavMeshManager* m) : manager(m) {}
    int Sample(const PointPair& q)
    {
        NavMeshQueryHit hit;
        const bool found = manager->SamplePosition(&hit, q.source, filter, kSampleDistance);
        benchmark::DoNotOptimize(hit);
        return found;
    }
    int Ray(const PointPair& q)
    {
        NavMeshQueryHit hit;
        const bool blocked = manager->Raycast(&hit, q.source, q.target, filter);
        benchmark::DoNotOptimize(hit);
        return blocked;
    }
    const NavMeshManager* manager;
    QueryFilter filter;
};

struct ReferenceQueries
{
    explicit ReferenceQueries(dtNavMeshQuery* q) : query(q) {}
    int Sample(const PointPair& q)
    {
        const float extents[3] = {kSampleDistance, kSampleDistance, kSampleDistance};
        dtPolyRef ref = 0;
        float nearest[3];
        // Passing the address of x as a float array relies on x, y and z lying next to each other
        // in Vector3f.
        query->findNearestPoly(&q.source.x, extents, &filter, &ref, nearest);
        benchmark::DoNotOptimize(nearest);
        // A zero reference means that no polygon was found, and nearest must not be read then.
        if (ref == 0)
            return 0;
        const float dx = nearest[0] - q.source.x, dy = nearest[1] - q.source.y, dz = nearest[2] - q.source.z;
        // findNearestPoly searches a box, whose corners are up to 1.73 away, so the distance is
        // checked again as a sphere. An offset of (0.9, -0.5, 0) fits the box but gives 0.81 +
        // 0.25 = 1.06 and is refused.
        return dx * dx + dy * dy + dz * dz <= kSampleDistance * kSampleDistance;
    }
    int Ray(const PointPair& q)
    {
        const float extents[3] = {0.5f, 2.0f, 0.5f};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(&q.source.x, extents, &filter, &ref, nearest);
        if (ref == 0)
            return 0;
        float t = 0, normal[3];
        dtPolyRef path[1];
        int count = 0;
        // The path holds one polygon because it is not used; a full path does not stop the ray.
        // Detour leaves t at FLT_MAX when the ray reaches its end and sets the fraction of the way
        // when a wall stops it, so t < 1 means blocked.
        query->raycast(ref, nearest, &q.target.x, &filter, &t, normal, path, &count, 1);
        benchmark::DoNotOptimize(normal);
        return t < 1.0f;
    }
    dtNavMeshQuery* query;
    dtQueryFilter filter;
};

// Builds the shared state on the first call and keeps it until the process ends. The benchmarks
// call it before their loops, so the building is not timed.
Worlds& GetWorlds()
{
    static Worlds* s_Worlds = []()
    {
        // The object model has to exist before BuildTiles creates the asset with NewObject.
        testclasses::EnsureObjectModel();
        Worlds* w = new Worlds();
        BuildTiles(*w);
        MakeQueries(*w);
        if (GetNavMeshManager() == nullptr)
            CreateNavMeshManager();
        w->manager = GetNavMeshManager();
        // The surface has to be in the manager before the comparison below, which queries it.
        w->manager->AddNavMeshDataAtOwnTransform(w->data);
        OurQueries ours(w->manager);
        ReferenceQueries reference(w->referenceQuery);
        for (int i = 0; i < kQueries; ++i)
        {
            w->sampleAgreement += ours.Sample(w->samples[i]) == reference.Sample(w->samples[i]);
            w->rayAgreement += ours.Ray(w->rays[i]) == reference.Ray(w->rays[i]);
        }
        return w;
    }();
    return *s_Worlds;
}

// Times whole batches, as a single query is too short to time alone. The flag picks rays or
// samples at compile time, so the choice costs nothing inside the loop.
template<bool kRay>
void BM_NavMeshManagerQueries(benchmark::State& state)
{
    Worlds& w = GetWorlds();
    OurQueries ours(w.manager);
    ReferenceQueries reference(w.referenceQuery);
    const std::vector<PointPair>& queries = kRay ? w.rays : w.samples;
    BenchTakingTurns turns;
    size_t next = 0;
    int found = 0;
    for (auto _ : state)
    {
        const size_t first = next;
        next = (next + kBatch) % queries.size();
        turns.Run([&]() { for (int i = 0; i < kBatch; ++i) found += kRay ? ours.Ray(queries[first + i]) : ours.Sample(queries[first + i]); },
                  [&]() { for (int i = 0; i < kBatch; ++i) found += kRay ? reference.Ray(queries[first + i]) : reference.Sample(queries[first + i]); });
    }
    // Using the sum keeps the compiler from dropping the queries.
    benchmark::DoNotOptimize(found);
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // A turn is one batch, so 2 ms per turn gives 1,000 / 0.002 = 500,000 queries a second.
    state.counters["queries_per_s"] = kBatch / turns.Ours();
}
// Plain functions around the template give the benchmarks the names that main looks up.
void BM_NavMeshManagerSamplePosition(benchmark::State& state) { BM_NavMeshManagerQueries<false>(state); }
void BM_NavMeshManagerRaycast(benchmark::State& state) { BM_NavMeshManagerQueries<true>(state); }
BENCHMARK(BM_NavMeshManagerSamplePosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshManagerRaycast)->Unit(benchmark::kMillisecond);

// Adding the asset as a surface (every tile checked and mapped in place, links built) against
// copying its tile bytes once.
void BM_NavMeshDataLoad(benchmark::State& state)
{
    Worlds& w = GetWorlds();
    // Allocated and filled before the loop, so the timed copy writes to memory that has already
    // been touched.
    std::vector<uint8_t> copy(w.tileBytes);
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        int32_t id = 0;
        turns.Run(
            [&]() {
                // The maze added by GetWorlds stays loaded. The offset of 5,000 on z keeps this
                // second surface away from it, so the two do not overlap.
                id = w.manager->AddNavMeshData(w.data, Vector3f(0, 0, 5000), Quaternionf());
                benchmark::DoNotOptimize(id);
            },
            [&]() {
                size_t at = 0;
                for (const NavMeshTileData& tile : w.data->m_NavMeshTiles)
                {
                    std::memcpy(copy.data() + at, tile.m_MeshData.data(), tile.m_MeshData.size());
                    at += tile.m_MeshData.size();
                }
                // Makes the compiler treat the copied bytes as read, so the memcpy is not removed.
                benchmark::ClobberMemory();
            });
        // Without the removal each iteration would add one more surface to the manager, and later
        // loads would be timed in a fuller one.
        w.manager->RemoveNavMeshData(id);  // outside both timings
    }
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["load_ms"] = turns.Ours() * 1e3;
    state.counters["memcpy_ms"] = turns.Reference() * 1e3;
    state.counters["tiles"] = double(w.data->m_NavMeshTiles.size());
    state.counters["tile_MB"] = double(w.tileBytes) / 1e6;
}
BENCHMARK(BM_NavMeshDataLoad)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Returns the state that the benchmarks used. If a filter left them all out, it is built here,
    // since the agreement lines need it.
    const Worlds& w = GetWorlds();
    reporter.CounterTimeRatio("BM_NavMeshManagerSamplePosition", "ratio", "Detour findNearestPoly", TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_NavMeshManagerRaycast", "ratio", "Detour findNearestPoly + raycast", TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_NavMeshDataLoad", "ratio", "memcpy of the tile bytes",
        TimeGoal::None("a load checks, maps and links every tile; the copy is its floor"));
    const char* const agreement = " of the queries answered as the reference does";
    // The cast to double comes before the division, which would otherwise be one of integers and
    // give 0 for anything short of full agreement.
    BenchRatioReporter::PrintFractionLine("BM_NavMeshManagerSamplePosition", double(w.sampleAgreement) / kQueries, agreement,
                                          FractionGoal::None("a check of the answers"));
    BenchRatioReporter::PrintFractionLine("BM_NavMeshManagerRaycast", double(w.rayAgreement) / kQueries, agreement,
                                          FractionGoal::None("a check of the answers"));
    benchmark::Shutdown();
    return 0;
}
