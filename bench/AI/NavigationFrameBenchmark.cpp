// Two navigation frames at 4 workers.
// (a) The agents' frame (moved transforms read into the crowd, the crowd step, the poses written
//     back) for 1,000 agent components walking to seeded targets over the 64 x 64-tile maze,
//     against the crowd step alone on the same agents, in turns in the same run.
// (b) The carving frame with 50 carving boxes moving over a 16 x 16-tile floor, each crossing a
//     tile border every 10 frames (obstacle update, job preparation, the jobs on the workers and
//     their results swapped in), against the same frame's carve jobs run back to back on one
//     thread from copies of their prepared inputs; the goal compares with a quarter of that.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/AI/NavMeshMaze.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{
constexpr int kAgents = 1000;
constexpr int kWorkers = 4;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr int kObstacles = 50;
constexpr int kFloorTiles = 16;
constexpr int kFloorCells = 16;
// Together with the tile width this sets the boxes' speed: 16 units in 10 frames is 1.6 units a
// frame.
constexpr int kFramesPerBorder = 10;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Objects one benchmark creates and later destroys. Each benchmark has its own static instance and
// fills only the data and object list it needs.
struct World
{
    NavMeshProjectSettings* settings = nullptr;
    NavMeshData* maze = nullptr;
    NavMeshData* floor = nullptr;
    std::vector<GameObject*> agents;
    std::vector<GameObject*> obstacles;
};

// Brings up what both benchmarks need. The project settings go into the manager context before the
// navmesh manager is created, and a manager that already exists is kept.
void SetUpEngine(World& w)
{
    testclasses::EnsureObjectModel();
    CreateJobSystem(kWorkers);
    w.settings = NewObject<NavMeshProjectSettings>();
    w.settings->Reset();
    SetManagerInContext(kNavMeshProjectSettingsSlot, w.settings);
    if (GetNavMeshManager() == nullptr)
        CreateNavMeshManager();
}

// Collects the maze's tiles as navmesh data. The caller owns the result and destroys it after
// removing its instances from the manager. The Detour mesh that the shared builder fills alongside
// is not needed and is freed here.
NavMeshData* NewMazeData()
{
    NavMeshData* data = NewObject<NavMeshData>();
    data->m_NavMeshBuildSettings.cellSize = 1.0f;
    data->m_NavMeshBuildSettings.tileSize = navmaze::kCellsPerTile;
    dtNavMesh* reference = navmaze::NewReferenceMesh();
    navmaze::BuildMaze(reference, false, [&](const QuadGridPolyMesh& mesh) {
        NavMeshTileData tile;
        if (CreateNavMeshTileData(mesh.params, tile.m_MeshData))
            data->m_NavMeshTiles.push_back(std::move(tile));
    });
    dtFreeNavMesh(reference);
    return data;
}

// Builds the open floor as 16 x 16 tiles of 16 x 16 unit quads, 256 units on a side. Unlike the
// maze it sets no cell test on the grid. The caller destroys the result.
NavMeshData* NewFloorData()
{
    NavMeshData* data = NewObject<NavMeshData>();
    data->m_NavMeshBuildSettings.cellSize = 1.0f;
    data->m_NavMeshBuildSettings.tileSize = kFloorCells;
    for (int tz = 0; tz < kFloorTiles; ++tz)
        for (int tx = 0; tx < kFloorTiles; ++tx)
        {
            QuadGridTile grid;
            grid.tileX = tx;
            grid.tileY = tz;
            grid.cellsX = grid.cellsZ = kFloorCells;
            grid.origin = Vector3f(float(tx * kFloorCells), 0, float(tz * kFloorCells));
            NavMeshTileData tile;
            const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
            tile.m_MeshData.assign(blob.begin(), blob.end());
            data->m_NavMeshTiles.push_back(std::move(tile));
        }
    return data;
}

// Clearing the list matters as much as destroying the objects: the worlds are static, so a later
// run of the same benchmark would otherwise find dead pointers in it.
void DestroyObjects(std::vector<GameObject*>& objects)
{
    for (GameObject* go : objects)
        DestroyObjectChecked(go);
    objects.clear();
}

// ---- (a) The agents' frame ----

void BM_NavigationAgentsFrame(benchmark::State& state)
{
    // Static, so it outlives one call, and the library may call this function several times while
    // it settles on an iteration count. The teardown at the end empties the agent list, which lets
    // the filling loop create all 1,000 agents again.
    static World w;
    SetUpEngine(w);
    SetIsWorldPlaying(true);
    NavMeshManager& manager = *GetNavMeshManager();
    w.maze = NewMazeData();
    manager.AddNavMeshDataAtOwnTransform(w.maze);
    uint32_t seed = 77;
    auto next = [&seed]() { seed = navmaze::Mix(seed + 0x6D2B79F5u); return seed; };
    // Draws cells until one is open and returns its centre. About four in five cells are open, so
    // it rarely needs more than a few tries.
    auto walkable = [&next]() {
        for (;;)
        {
            const int x = int(next() % navmaze::kWorldCells), z = int(next() % navmaze::kWorldCells);
            if (navmaze::HasWorldCell(x, z))
                return Vector3f(float(x) + 0.5f, 0.0f, float(z) + 0.5f);
        }
    };
    while (int(w.agents.size()) < kAgents)
    {
        GameObject* go = CreateGameObject("Agent", "Transform", nullptr);
        go->QueryTransform()->SetPosition(walkable());
        NavMeshAgent* agent = static_cast<NavMeshAgent*>(AttachNewComponentUnchecked(*go, NavMeshAgent::GetTypeStatic()));
        w.agents.push_back(go);
        const Vector3f from = go->QueryTransform()->GetPosition();
        Vector3f to = walkable();
        // Limits the walk to 40 units on each axis. An agent at x = 100.5 with a target at 700.5
        // is sent to 140.5. The result lies between two points of the world and so stays inside
        // it, but the quad there may be a removed one.
        to.x = std::clamp(to.x, from.x - 40.0f, from.x + 40.0f);
        to.z = std::clamp(to.z, from.z - 40.0f, from.z + 40.0f);
        (void)agent->SetDestination(to);
    }
    CrowdManager& crowd = *manager.GetCrowd();
    for (int i = 0; i < 10; ++i)  // paths found before timing starts
        manager.UpdateAgents(kFrameTime);
    // Both sides work on the same crowd, and each turn moves it on by a frame time. The agents
    // therefore keep walking through both turns, and neither side repeats the other's step.
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&]() { manager.UpdateAgents(kFrameTime); }, [&]() { crowd.Update(kFrameTime); });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["frame_ms"] = turns.Ours() * 1e3;
    state.counters["crowd_ms"] = turns.Reference() * 1e3;
    // What the full frame costs beyond the crowd step, shared among the agents. A frame of 3.0 ms
    // against a step of 2.5 ms leaves 500 us, or 0.5 us for each of 1,000 agents.
    state.counters["sync_and_writeback_us_per_agent"] = (turns.Ours() - turns.Reference()) * 1e6 / kAgents;
    state.counters["write_batches"] = manager.GetLastWriteBatchCount();
    // Taken down from the users to the used: the agents first, then the instances placed in the
    // manager, and last the data those instances were made from.
    DestroyObjects(w.agents);
    manager.RemoveAllInstancesOfData(w.maze);
    DestroySingleObject(w.maze);
    SetIsWorldPlaying(false);
}
BENCHMARK(BM_NavigationAgentsFrame)->Unit(benchmark::kMillisecond);

// ---- (b) The carving frame ----

struct CarveInput
{
    // Borrowed from the surface and not copied, so the surface must stay in place until the serial
    // pass has read it. The shapes, position and rotation are copies, which do not depend on the
    // job list staying unchanged.
    const NavMeshTileData* tile;
    std::vector<ObstacleShape> shapes;
    Vector3f position;
    Quaternionf rotation;
};

// Results of the latest run: the median carving frame and median serial pass in seconds, and the
// average number of jobs a frame.
double s_CarveFrame = 0.0;
double s_CarveSerial = 0.0;
double s_JobsPerFrame = 0.0;

// Measures each carving frame twice: once through the job system, and once by carving the same
// tiles with the same shapes on this thread. The serial results are thrown away, so only the job
// results reach the navmesh.
void BM_NavigationCarvingFrame(benchmark::State& state)
{
    static World w;
    SetUpEngine(w);
    SetIsWorldPlaying(true);
    NavMeshManager& manager = *GetNavMeshManager();
    w.floor = NewFloorData();
    const int32_t surface = manager.AddNavMeshDataAtOwnTransform(w.floor);
    const NavMeshBuildSettings& settings = *manager.GetSurfaceBuildSettings(surface);
    const float extent = float(kFloorTiles * kFloorCells);
    const float step = float(kFloorCells) / kFramesPerBorder;
    std::vector<Vector3f> starts;
    for (int i = 0; i < kObstacles; ++i)
    {
        GameObject* go = CreateGameObject("Carver", "Transform", nullptr);
        // Spreads the boxes without random numbers, at x from 3 to 202 and z from 8 to 247, inside
        // the 256-unit floor. Box 6 has products 222 and 318, which leave 22 and 78, so it starts
        // at (25, 0, 86).
        const Vector3f start(float((i * 37) % 200) + 3.0f, 0.0f, float((i * 53) % 240) + 8.0f);
        go->QueryTransform()->SetPosition(start);
        NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AttachNewComponentUnchecked(*go, NavMeshObstacle::GetTypeStatic()));
        obstacle->SetSize(Vector3f(1.5f, 2.0f, 1.5f));
        obstacle->SetCarving(true);
        // The boxes move in every frame, so carving must not be limited to boxes that stand still.
        obstacle->SetCarveOnlyStationary(false);
        w.obstacles.push_back(go);
        starts.push_back(start);
    }
    NavMeshCarving& carving = *manager.GetCarving();
    // Carves the boxes at their starting places before timing begins, so the first timed frame is
    // a move like the later ones and not the first carve of a whole floor.
    NavMeshCarvingUpdate();
    carving.ApplyCarveResults();

    std::vector<double> ours, serial;
    double jobs = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (size_t i = 0; i < w.obstacles.size(); ++i)
        {
            Vector3f p = starts[i];
            // The position is worked out from the start and the frame number, so rounding errors
            // do not pile up. A box from x = 3 is at 3 + 16 + 2 = 21 in frame 10. In frame 156 the
            // sum 252.6 passes 252 and wraps to 0.6, giving 2.6. The centre stays between 2 and
            // 254.
            p.x = std::fmod(p.x + step * float(frame), extent - 4.0f) + 2.0f;
            w.obstacles[i]->QueryTransform()->SetPosition(p);
        }
        // The clock starts after the boxes are placed, so moving the transforms is not part of the
        // carving frame.
        const Clock::time_point t0 = Clock::now();
        manager.UpdateObstacles();
        carving.PrepareCarveJobs();
        const Clock::time_point t1 = Clock::now();
        std::vector<CarveInput> inputs;
        // The inputs are copied between preparing and scheduling, while the job list is complete
        // and has not yet been run. The copying falls between t1 and t2, which neither measurement
        // includes.
        for (size_t j = 0; j < carving.GetJobCount(); ++j)
        {
            const CarveJob& job = carving.GetJob(j);
            inputs.push_back({manager.FindSurfaceTile(job.surfaceId, job.tileIndex),
                std::vector<ObstacleShape>(job.shapes.begin(), job.shapes.end()), job.position, job.rotation});
        }
        const Clock::time_point t2 = Clock::now();
        carving.ScheduleCarveJobs();
        carving.ApplyCarveResults();
        const Clock::time_point t3 = Clock::now();
        for (CarveInput& input : inputs)
        {
            // Sorts the copied shapes in place before the carve reads them, and the time for it
            // counts towards the serial pass.
            SortObstacleShapesForCarving(input.shapes.data(), int32_t(input.shapes.size()));
            unsigned char* data = nullptr;
            int32_t size = 0;
            // A buffer is released only when the call reports a carved tile. For other results
            // there is nothing to free here.
            if (CarveNavMeshTile(&data, &size, input.tile->m_MeshData.data(), int32_t(input.tile->m_MeshData.size()), input.shapes.data(),
                    int32_t(input.shapes.size()), settings.agentHeight, settings.agentRadius, settings.cellSize * 0.015625f, input.position,
                    input.rotation) == kCarveTileCarved)
                FreeCarvedTile(data);
        }
        const Clock::time_point t4 = Clock::now();
        // Adds the two spans on either side of the copying: obstacle update and job preparation,
        // then running the jobs and applying their results.
        ours.push_back(Seconds(t0, t1) + Seconds(t2, t3));
        serial.push_back(Seconds(t3, t4));
        jobs += double(inputs.size());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(serial.begin(), serial.end());
    // The median, so a few disturbed frames do not shift the figure. With an even count it is the
    // upper of the two middle values: index 2 of 4 sorted samples.
    s_CarveFrame = ours[ours.size() / 2];
    s_CarveSerial = serial[serial.size() / 2];
    s_JobsPerFrame = jobs / double(frame);
    // Compares the frame with the serial work split perfectly over the workers. With 8 ms of
    // serial carving the ideal is 2 ms, so a frame of 2.4 ms gives 1.2.
    state.counters["ratio"] = s_CarveFrame / (s_CarveSerial / kWorkers);
    state.counters["frame_ms"] = s_CarveFrame * 1e3;
    state.counters["serial_jobs_ms"] = s_CarveSerial * 1e3;
    state.counters["jobs_per_frame"] = s_JobsPerFrame;
    // The lower limit of 1 keeps the division defined when no frame had a tile to carve.
    state.counters["ms_per_carved_tile"] = s_CarveSerial * 1e3 / std::max(s_JobsPerFrame, 1.0);
    DestroyObjects(w.obstacles);
    manager.RemoveAllInstancesOfData(w.floor);
    DestroySingleObject(w.floor);
    SetIsWorldPlaying(false);
}
BENCHMARK(BM_NavigationCarvingFrame)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player: the job
    // workers then carve with their own temporary allocators instead of sharing the fallback heap.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Benchmark and counter are found by name, so these strings must match the registered function
    // and the counter it sets.
    reporter.CounterTimeRatio("BM_NavigationAgentsFrame", "ratio", "the crowd step alone on the same agents", TimeGoal::AtMost(1.3));
    reporter.CounterTimeRatio("BM_NavigationCarvingFrame", "ratio", "a quarter of the frame's carve jobs run back to back on one thread",
        TimeGoal::AtMost(1.3));
    reporter.CounterAmount("BM_NavigationAgentsFrame", "sync_and_writeback_us_per_agent", "us per agent reading moved transforms and writing poses",
                           AmountGoal::None("the ratio above carries the goal"));
    benchmark::Shutdown();
    return 0;
}
