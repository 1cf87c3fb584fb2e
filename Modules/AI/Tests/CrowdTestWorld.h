#pragma once
// A navmesh of quad-grid tiles with a crowd attached, for the crowd tests, and a job system of a
// chosen worker count (0: none, every pass runs on the test's thread).
#include <functional>
#include <gtest/gtest.h>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"

namespace Tovan
{
const Vector3f kCrowdFlatSurfacePosition(-10, 0, -10);

class ScopedCrowdJobs
{
public:
    explicit ScopedCrowdJobs(int workers) : m_Started(workers > 0)
    {
        if (!m_Started)
            return;
        SetMainThreadId();
        CreateJobSystem(workers);
    }
    ~ScopedCrowdJobs()
    {
        if (!m_Started)
            return;
        StopJobSystem();
        DestroyJobSystem();
    }
    ScopedCrowdJobs(const ScopedCrowdJobs&) = delete;
    ScopedCrowdJobs& operator=(const ScopedCrowdJobs&) = delete;

private:
    bool m_Started;
};

struct CrowdGridTile
{
    int tileX = 0;
    int tileY = 0;
    int cells = 4;  // cells per side
    Vector3f origin{0, 0, 0};
    std::function<bool(int, int)> hasCell = [](int, int) { return true; };
    std::function<uint8_t(int, int)> area = [](int, int) { return uint8_t(0); };
};

class CrowdTestWorld
{
public:
    // One surface whose tiles are tileWidth units wide, placed at surfacePosition and turned.
    explicit CrowdTestWorld(int tileWidth, const Vector3f& surfacePosition = Vector3f(0, 0, 0),
        const Quaternionf& surfaceRotation = Quaternionf(0, 0, 0, 1))
    {
        m_Surface = mesh.AddSurface(16, SettingsForTileWidth(tileWidth), surfacePosition, surfaceRotation);
    }

    bool AddTile(const CrowdGridTile& tile)
    {
        QuadGridTile grid;
        grid.tileX = tile.tileX;
        grid.tileY = tile.tileY;
        grid.cellsX = grid.cellsZ = tile.cells;
        grid.origin = tile.origin;
        grid.hasCell = tile.hasCell;
        grid.area = tile.area;
        return AddTileCopy(mesh, MakeQuadGridTileData(grid), m_Surface) != 0;
    }

    // Init(4) and the navmesh with 4096 search nodes, as the navmesh manager makes it.
    bool StartCrowd()
    {
        if (!crowd.Init(4) || !crowd.AttachNavMesh(&mesh, nullptr, 4096))
            return false;
        ObstacleAvoidanceParams best = *crowd.GetAvoidanceParams(0);
        for (int set = 1; set < kCrowdAvoidanceParamSets; ++set)
            crowd.SetAvoidanceParams(set, best);
        return true;
    }

    // The 20 x 20 tile from (-10, 0, -10) to (10, 0, 10), cells without hasCell left out, and
    // the crowd on it: tile (0, 0) of a world made with tile width 20 at kCrowdFlatSurfacePosition.
    bool StartOnFlatTile(std::function<bool(int, int)> hasCell = [](int, int) { return true; })
    {
        CrowdGridTile tile;
        tile.cells = 20;
        tile.hasCell = std::move(hasCell);
        return AddTile(tile) && StartCrowd();
    }

    NavMesh mesh;
    CrowdManager crowd;

private:
    int32_t m_Surface = 0;
};

inline CrowdAgentParams WalkerParams(float maxSpeed, uint8_t updateFlags, float radius = 0.5f)
{
    CrowdAgentParams params;
    params.radius = radius;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = maxSpeed;
    params.stoppingDistance = 0.0f;
    params.priority = 49;
    params.updateFlags = updateFlags;
    params.avoidanceType = updateFlags & kCrowdObstacleAvoidance ? 4 : 0;
    return params;
}

constexpr float kCrowdTestDt = 1.0f / 30.0f;
constexpr uint8_t kCrowdWalkerFlags = kCrowdObstacleAvoidance | kCrowdAutoTraverseOffMeshLink | kCrowdAutoBraking | kCrowdAutoRepath;
} // namespace Tovan
