// The crowd update for 1,000 agents walking to seeded targets over the 64 x 64-tile maze, 1/30 s
// steps, against Debian's Recast/Detour 1.5.1 DetourCrowd (dtCrowd::update, 1,000 agents, the
// same starts and targets, avoidance quality 2, on the same polygon meshes) in the same run. The
// two updates are timed in turns, one pair per benchmark iteration, so that the machine's drift
// reaches both alike. Our crowd runs with 0, 1 and 4 job workers (the goal is for 4); the
// reference is single-threaded. Each repetition starts both crowds afresh, lets them get their
// paths in 30 untimed updates (ours searches one path at a time within its frame budget, so its
// first update is given room for all 1,000; the reference walks on partial paths meanwhile), and
// then times 150 updates of walking.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include "DetourCrowd.h"
#include "DetourNavMeshQuery.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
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
constexpr int kAgents = 1000;
constexpr int kWarmUpUpdates = 30;
constexpr float kDt = 1.0f / 30.0f;
constexpr int kTargetReach = 40;  // cells between start and target on each axis, at most
constexpr float kRadius = 0.3f;
constexpr float kHeight = 2.0f;
constexpr float kMaxSpeed = 3.5f;
constexpr float kMaxAcceleration = 8.0f;
// Avoidance quality 2 of both: 7 divisions, 2 rings, depth 3 (our set 3, the reference's set 2).
constexpr int kOurAvoidanceSet = 3;
constexpr int kReferenceAvoidanceSet = 2;

struct Worlds
{
    NavMesh ours;
    dtNavMesh* reference = nullptr;
    std::vector<std::pair<Vector3f, Vector3f>> walks;  // start, target
};

void AddTiles(Worlds& w)
{
    w.reference = navmaze::NewReferenceMesh();
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = kCellsPerTile;
    const int32_t surface = w.ours.AddSurface(kTiles * kTiles, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    navmaze::BuildMaze(w.reference, false, [&](const QuadGridPolyMesh& mesh) {
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        if (!CreateNavMeshTileData(mesh.params, blob))
            return;
        unsigned char* data = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, blob.size()));
        std::memcpy(data, blob.data(), blob.size());
        if (NavMeshStatusFailed(w.ours.AddTile(data, int32_t(blob.size()), kNavMeshTileFreeData, surface, nullptr)))
            TOVAN_FREE(kMemDynamicArray, data);
    });
}

// Seeded starts on distinct cells, each with a target up to kTargetReach cells away.
void MakeWalks(Worlds& w)
{
    uint32_t seed = 777;
    auto next = [&seed]() { seed = Mix(seed + 0x6D2B79F5u); return seed; };
    std::set<int> taken;
    while (int(w.walks.size()) < kAgents)
    {
        const int sx = int(next() % kWorldCells), sz = int(next() % kWorldCells);
        const int ex = sx + int(next() % (2 * kTargetReach + 1)) - kTargetReach;
        const int ez = sz + int(next() % (2 * kTargetReach + 1)) - kTargetReach;
        if (ex < 0 || ez < 0 || ex >= kWorldCells || ez >= kWorldCells || !HasWorldCell(sx, sz) || !HasWorldCell(ex, ez))
            continue;
        if (!taken.insert(sz * kWorldCells + sx).second)
            continue;
        w.walks.emplace_back(Vector3f(float(sx) + 0.5f, 0, float(sz) + 0.5f), Vector3f(float(ex) + 0.5f, 0, float(ez) + 0.5f));
    }
}

Worlds& GetWorlds()
{
    static Worlds* s_Worlds = []() {
        Worlds* w = new Worlds();
        AddTiles(*w);
        MakeWalks(*w);
        return w;
    }();
    return *s_Worlds;
}

struct OurCrowd
{
    explicit OurCrowd(const Worlds& w)
    {
        if (!crowd.Init(4) || !crowd.AttachNavMesh(&w.ours, nullptr, 4096))
            return;
        ObstacleAvoidanceParams params = *crowd.GetAvoidanceParams(0);
        params.divisions = 7;
        params.rings = 2;
        params.depth = 3;
        crowd.SetAvoidanceParams(kOurAvoidanceSet, params);
        CrowdAgentParams agent;
        agent.radius = kRadius;
        agent.height = kHeight;
        agent.maxAcceleration = kMaxAcceleration;
        agent.maxSpeed = kMaxSpeed;
        agent.stoppingDistance = 0.0f;
        agent.priority = 49;
        agent.updateFlags = kCrowdObstacleAvoidance | kCrowdAutoTraverseOffMeshLink | kCrowdAutoBraking | kCrowdAutoRepath;
        agent.avoidanceType = kOurAvoidanceSet;
        for (const auto& [start, target] : w.walks)
        {
            const CrowdHandle h = crowd.AddAgent(start, 0xFFFFFFFFu, -1, agent);
            if (h != 0 && crowd.RequestMoveTarget(h, target))
                handles.push_back(h);
        }
    }
    // Mean distance of the agents from their starts.
    double MeanTravel(const Worlds& w) const
    {
        double sum = 0.0;
        for (size_t i = 0; i < handles.size(); ++i)
            sum += Magnitude(crowd.GetAgent(handles[i])->position - w.walks[i].first);
        return handles.empty() ? 0.0 : sum / double(handles.size());
    }
    CrowdManager crowd;
    std::vector<CrowdHandle> handles;
};

struct ReferenceCrowd
{
    explicit ReferenceCrowd(const Worlds& w) : crowd(dtAllocCrowd())
    {
        crowd->init(kAgents, kRadius, w.reference);
        // The reference's own quality levels: 0 low, 1 medium, 2 good, 3 high.
        const unsigned char levels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            dtObstacleAvoidanceParams params = *crowd->getObstacleAvoidanceParams(0);
            params.adaptiveDivs = levels[i][0];
            params.adaptiveRings = levels[i][1];
            params.adaptiveDepth = levels[i][2];
            crowd->setObstacleAvoidanceParams(i, &params);
        }
        dtCrowdAgentParams agent = {};
        agent.radius = kRadius;
        agent.height = kHeight;
        agent.maxAcceleration = kMaxAcceleration;
        agent.maxSpeed = kMaxSpeed;
        agent.collisionQueryRange = kRadius * 12.0f;
        agent.pathOptimizationRange = kRadius * 30.0f;
        agent.separationWeight = 2.0f;
        agent.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS |
            DT_CROWD_OPTIMIZE_TOPO;
        agent.obstacleAvoidanceType = kReferenceAvoidanceSet;
        const dtNavMeshQuery* query = crowd->getNavMeshQuery();
        const dtQueryFilter* filter = crowd->getFilter(0);
        const float* extents = crowd->getQueryExtents();
        for (const auto& [start, target] : w.walks)
        {
            const int index = crowd->addAgent(&start.x, &agent);
            dtPolyRef ref = 0;
            float nearest[3];
            query->findNearestPoly(&target.x, extents, filter, &ref, nearest);
            if (index >= 0 && ref != 0)
                crowd->requestMoveTarget(index, ref, nearest);
            indices.push_back(index);
        }
    }
    ~ReferenceCrowd() { dtFreeCrowd(crowd); }
    double MeanTravel(const Worlds& w) const
    {
        double sum = 0.0;
        int n = 0;
        for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] >= 0)
            {
                const float* p = crowd->getAgent(indices[i])->npos;
                sum += Magnitude(Vector3f(p[0], p[1], p[2]) - w.walks[i].first);
                ++n;
            }
        return n == 0 ? 0.0 : sum / n;
    }
    dtCrowd* crowd;
    std::vector<int> indices;
};

void BM_CrowdUpdate(benchmark::State& state)
{
    const int workers = int(state.range(0));
    Worlds& w = GetWorlds();
    if (workers > 0)
    {
        SetMainThreadId();
        CreateJobSystem(workers);
    }
    {
        OurCrowd ours(w);
        ReferenceCrowd reference(w);
        ours.crowd.SetPathfindingIterationsPerFrame(1 << 30);
        ours.crowd.Update(kDt);
        ours.crowd.SetPathfindingIterationsPerFrame(100);
        reference.crowd->update(kDt, nullptr);
        for (int i = 1; i < kWarmUpUpdates; ++i)
        {
            ours.crowd.Update(kDt);
            reference.crowd->update(kDt, nullptr);
        }
        BenchTakingTurns turns;
        for (auto _ : state)
            turns.Run([&]() { ours.crowd.Update(kDt); }, [&]() { reference.crowd->update(kDt, nullptr); });
        state.counters["ratio"] = turns.Ours() / turns.Reference();
        state.counters["ms_per_update"] = turns.Ours() * 1e3;
        state.counters["reference_ms_per_update"] = turns.Reference() * 1e3;
        state.counters["agents"] = double(ours.handles.size());
        state.counters["mean_travel"] = ours.MeanTravel(w);
        state.counters["reference_mean_travel"] = reference.MeanTravel(w);
    }
    if (workers > 0)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
}
BENCHMARK(BM_CrowdUpdate)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_CrowdUpdate/4", "ratio", "dtCrowd::update", TimeGoal::AtMost(1.5), "BM_CrowdUpdate, 4 workers");
    reporter.CounterTimeRatio("BM_CrowdUpdate/1", "ratio", "dtCrowd::update", TimeGoal::None("the goal is for 4 workers"),
        "BM_CrowdUpdate, 1 worker");
    reporter.CounterTimeRatio("BM_CrowdUpdate/0", "ratio", "dtCrowd::update", TimeGoal::None("the goal is for 4 workers"),
        "BM_CrowdUpdate, no workers");
    benchmark::Shutdown();
    return 0;
}
