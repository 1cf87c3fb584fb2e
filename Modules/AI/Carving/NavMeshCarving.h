#pragma once
// Turns carving obstacles into rebuilt navmesh tiles. One slot per carving obstacle keeps the
// shape it was last carved with; once a frame the tiles whose carving is out of date get one job
// each (with copies of every shape overlapping the tile), the jobs carve on worker threads, and
// the results are swapped into the navmesh later on the main thread in place of the tile's
// previous version.
//
// Threads: everything here is main-thread state. The jobs read only their own job record and the
// surfaces' stored tiles and settings, and write only their own result; every operation that
// could change a surface applies the pending results first, so only one schedule is ever pending.
// The main thread swaps each result in as soon as its job is done, in job order, while later
// jobs still carve: a swap changes the navmesh, never what the jobs read.
#include "Modules/AI/Carving/CarvedTileAssembly.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternionf.h"

namespace Tovan
{
struct NavMeshPreparedTile;
class NavMeshManager;
class NavMeshObstacle;

struct CarvingObstacle
{
    ObstacleShape shape;
    MinMaxAABB carvedBounds;           // the region its current carving covers
    NavMeshObstacle* obstacle = nullptr;  // null for a free slot
    int32_t versionSeen = -1;
};

struct CarveJob
{
    int32_t surfaceId = 0;
    int32_t tileIndex = 0;
    Vector3f position{0, 0, 0};
    Quaternionf rotation;
    dynamic_array<ObstacleShape> shapes = dynamic_array<ObstacleShape>(kMemAI);
};

enum CarveResultStatus : int32_t
{
    kCarveResultCarved = 0,
    kCarveResultUncarved = 1,  // nothing to carve: the stored tile stands
    kCarveResultFailed = 2,
    kCarveResultOutOfMemory = 3,
};

struct CarveResult
{
    unsigned char* data = nullptr;  // owned by the result until applied
    int32_t size = 0;
    int32_t status = kCarveResultFailed;
    // The carved block checked and its portal edges listed by the job, owned by the result.
    NavMeshPreparedTile* prepared = nullptr;
    // Set by the job, with release order, once the fields above are final.
    int32_t ready = 0;
};

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacle* obstacle, int32_t* handle);
    void RemoveObstacle(int32_t* handle);
    void AddDirtySurface(int32_t surfaceId);
    void PrepareCarveJobs();
    void ScheduleCarveJobs();
    // Waits for pending jobs and swaps their tiles in. A carve that failed while its surface
    // still exists puts the stored tile back, logs one error and leaves the tile dirty.
    void ApplyCarveResults();

    // The carve output's allocator; tests inject failures (null restores the default).
    void SetOutputAllocator(CarveOutputAllocator allocate) { m_Allocate = allocate; }

    // For tests and diagnostics.
    size_t GetJobCount() const { return m_Jobs.size(); }
    const CarveJob& GetJob(size_t i) const { return m_Jobs[i]; }
    const CarveResult& GetResult(size_t i) const { return m_Results[i]; }
    size_t GetDirtySurfaceCount() const { return m_DirtySurfaces.size(); }
    bool IsPending() const { return m_Pending; }

private:
    struct JobBlock
    {
        uint32_t count;
        CarveJob* jobs;
        CarveResult* results;
        const NavMeshManager* manager;
        CarveOutputAllocator allocate;
    };
    static void CarveTileJob(void* block, uint32_t index);
    void WaitForResult(size_t index);
    bool DetectChangedObstacles(dynamic_array<MinMaxAABB>& newBounds);
    void CollectShapes(CarveJob& job, const MinMaxAABB& world) const;
    void ClearJobs();
    void FreeResult(CarveResult& result);

    NavMeshManager& m_Manager;
    JobFence m_JobFence;
    bool m_Pending = false;
    JobBlock m_Block{};
    CarveOutputAllocator m_Allocate = nullptr;
    dynamic_array<int32_t> m_DirtySurfaces = dynamic_array<int32_t>(kMemAI);  // ascending
    dynamic_array<CarveJob> m_Jobs = dynamic_array<CarveJob>(kMemAI);
    dynamic_array<CarvingObstacle> m_Obstacles = dynamic_array<CarvingObstacle>(kMemAI);
    dynamic_array<int32_t> m_FreeSlots = dynamic_array<int32_t>(kMemAI);
    dynamic_array<MinMaxAABB> m_DirtyBounds = dynamic_array<MinMaxAABB>(kMemAI);
    // Tiles whose last carve failed, as surface id << 32 | tile index, ascending: each gets a job
    // at the next preparation.
    dynamic_array<uint64_t> m_RetryTiles = dynamic_array<uint64_t>(kMemAI);
    dynamic_array<CarveResult> m_Results = dynamic_array<CarveResult>(kMemAI);
};

// The navmesh carving stage of the player loop.
void NavMeshCarvingUpdate();
} // namespace Tovan
