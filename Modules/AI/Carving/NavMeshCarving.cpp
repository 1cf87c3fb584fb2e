#include "Modules/AI/Carving/NavMeshCarving.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <limits>
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include "Modules/AI/Components/ComponentSupport.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/NavMesh/NavMeshPreparedTile.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"

namespace Tovan
{
namespace
{
// The tile box grows sideways by this many agent radii (a little over the diagonal of a square
// of that radius) so an obstacle just past the border still carves the rim it widens into.
constexpr float kTileGrowthPerRadius = 1.415f;

MinMaxAABB EmptyBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}


// A shape with a field that is not finite would poison every tile box test: it carves nothing.
bool IsFiniteShape(const ObstacleShape& s)
{
    return IsFiniteVector(s.position) && IsFiniteVector(s.extents) && IsFiniteVector(s.xAxis) && IsFiniteVector(s.yAxis) && IsFiniteVector(s.zAxis) && IsFiniteVector(s.boundsMin) &&
           IsFiniteVector(s.boundsMax);
}

bool IsResultReady(CarveResult& result) { return std::atomic_ref<int32_t>(result.ready).load(std::memory_order_acquire) != 0; }

uint64_t TileKey(int32_t surfaceId, int32_t tileIndex) { return (uint64_t(uint32_t(surfaceId)) << 32) | uint32_t(tileIndex); }

// Carved blocks belong to navigation; the navmesh that takes them frees them under the same label.
void* AllocateOwnedTile(size_t size)
{
    return AllocateMemory(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}
}

NavMeshCarving::NavMeshCarving(NavMeshManager& manager) : m_Manager(manager) {}

NavMeshCarving::~NavMeshCarving()
{
    if (m_Pending)
        SyncJobFence(m_JobFence);
    m_Pending = false;
    for (CarveResult& result : m_Results)
        FreeResult(result);
}

void NavMeshCarving::FreeResult(CarveResult& result)
{
    if (result.data != nullptr)
        TOVAN_FREE(kMemAI, result.data);
    if (result.prepared != nullptr)
        TOVAN_DELETE(result.prepared, kMemAI);
    result.prepared = nullptr;
    result.data = nullptr;
    result.size = 0;
}

void NavMeshCarving::AddObstacle(NavMeshObstacle* obstacle, int32_t* handle)
{
    int32_t index;
    if (!m_FreeSlots.empty())
    {
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int32_t(m_Obstacles.size());
        m_Obstacles.push_back(CarvingObstacle());
    }
    *handle = index;
    CarvingObstacle& slot = m_Obstacles[index];
    slot.obstacle = obstacle;
    slot.versionSeen = -1;
    slot.shape = ObstacleShape();
    slot.shape.xAxis = slot.shape.yAxis = slot.shape.zAxis = Vector3f(0, 0, 0);
    slot.carvedBounds = EmptyBounds();
}

void NavMeshCarving::RemoveObstacle(int32_t* handle)
{
    const int32_t index = *handle;
    *handle = -1;
    if (index < 0 || size_t(index) >= m_Obstacles.size() || m_Obstacles[index].obstacle == nullptr)
        return;
    CarvingObstacle& slot = m_Obstacles[index];
    slot.obstacle = nullptr;
    m_DirtyBounds.push_back(slot.carvedBounds);
    m_FreeSlots.push_back(index);
}

void NavMeshCarving::AddDirtySurface(int32_t surfaceId)
{
    auto it = std::lower_bound(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), surfaceId);
    if (it == m_DirtySurfaces.end() || *it != surfaceId)
        m_DirtySurfaces.insert(it, surfaceId);
}

bool NavMeshCarving::DetectChangedObstacles(dynamic_array<MinMaxAABB>& newBounds)
{
    for (CarvingObstacle& slot : m_Obstacles)
    {
        if (slot.obstacle == nullptr || slot.obstacle->GetVersion() == slot.versionSeen)
            continue;
        slot.versionSeen = slot.obstacle->GetVersion();
        m_DirtyBounds.push_back(slot.carvedBounds);
        slot.obstacle->MakeShape(slot.shape);
        if (IsFiniteShape(slot.shape))
            slot.carvedBounds = MinMaxAABB(slot.shape.boundsMin, slot.shape.boundsMax);
        else
            slot.carvedBounds = EmptyBounds();
        newBounds.push_back(slot.carvedBounds);
    }
    return !newBounds.empty() || !m_DirtyBounds.empty() || !m_DirtySurfaces.empty() || !m_RetryTiles.empty();
}

void NavMeshCarving::CollectShapes(CarveJob& job, const MinMaxAABB& world) const
{
    for (const CarvingObstacle& slot : m_Obstacles)
        if (slot.obstacle != nullptr && IsFiniteShape(slot.shape) && IntersectMinMaxAABB(slot.carvedBounds, world))
            job.shapes.push_back(slot.shape);
}

void NavMeshCarving::PrepareCarveJobs()
{
    if (m_Pending)
        ApplyCarveResults();
    dynamic_array<MinMaxAABB> newBounds(kMemTempAlloc);
    if (!DetectChangedObstacles(newBounds))
        return;

    dynamic_array<NavMeshSurfaceTileBounds> tiles(kMemTempAlloc);
    m_Manager.CollectSurfaceTileBounds(tiles);
    int32_t lastSurface = 0;
    bool surfaceDirty = false;
    Matrix4x4f surfaceMatrix;
    Vector3f position(0, 0, 0);
    Quaternionf rotation;
    const NavMesh* navMesh = m_Manager.GetNavMesh();
    for (const NavMeshSurfaceTileBounds& tile : tiles)
    {
        const NavMeshBuildSettings* settings = m_Manager.GetSurfaceBuildSettings(tile.surfaceId);
        if (settings == nullptr || navMesh == nullptr)
            continue;
        const float grow = kTileGrowthPerRadius * settings->agentRadius;
        MinMaxAABB box(tile.boundsMin, tile.boundsMax);
        box.m_Min.x -= grow;
        box.m_Min.z -= grow;
        box.m_Max.x += grow;
        box.m_Max.z += grow;
        box.m_Max.y += settings->agentHeight;
        if (tile.surfaceId != lastSurface)
        {
            lastSurface = tile.surfaceId;
            position = Vector3f(0, 0, 0);
            rotation = Quaternionf::Identity();
            (void)navMesh->GetSurfaceTransform(tile.surfaceId, &position, &rotation);
            surfaceMatrix.SetTR(position, rotation);
            surfaceDirty = std::binary_search(m_DirtySurfaces.begin(), m_DirtySurfaces.end(), tile.surfaceId);
        }
        const MinMaxAABB world = TransformMinMaxAABB(box, surfaceMatrix);
        CarveJob job;
        job.surfaceId = tile.surfaceId;
        job.tileIndex = tile.tileIndex;
        job.position = position;
        job.rotation = rotation;
        auto overlaps = [&world](const MinMaxAABB& b) { return IntersectMinMaxAABB(b, world); };
        const uint64_t tileKey = TileKey(tile.surfaceId, tile.tileIndex);
        bool keep;
        if (std::binary_search(m_RetryTiles.begin(), m_RetryTiles.end(), tileKey))
        {
            CollectShapes(job, world);
            keep = true;
        }
        else if (surfaceDirty)
        {
            CollectShapes(job, world);
            keep = !job.shapes.empty();
        }
        else if (std::any_of(m_DirtyBounds.begin(), m_DirtyBounds.end(), overlaps))
        {
            // A region whose carving went away: the tile returns to its uncarved version when no
            // shape covers it any more.
            CollectShapes(job, world);
            keep = true;
        }
        else if (std::any_of(newBounds.begin(), newBounds.end(), overlaps))
        {
            CollectShapes(job, world);
            keep = !job.shapes.empty();
        }
        else
            keep = false;
        if (keep)
        {
            job.shapes.shrink_to_fit();
            m_Jobs.push_back(std::move(job));
        }
    }
    m_Results.resize_initialized(m_Jobs.size(), CarveResult());
    m_DirtyBounds.clear();
    m_DirtySurfaces.clear();
    m_RetryTiles.clear();
}

void NavMeshCarving::ScheduleCarveJobs()
{
    if (m_Jobs.empty())
        return;
    m_Block = {uint32_t(m_Jobs.size()), m_Jobs.data(), m_Results.data(), &m_Manager, m_Allocate != nullptr ? m_Allocate : AllocateOwnedTile};
    // Without a job system nothing would ever run the jobs and the swaps would wait for them
    // forever: the tiles are carved here instead, before the swaps read the results.
    if (!JobSystemExists())
    {
        for (uint32_t i = 0; i < m_Block.count; ++i)
            CarveTileJob(&m_Block, i);
        return;
    }
    ScheduleJobForEach(m_JobFence, &CarveTileJob, &m_Block, m_Block.count, nullptr, 1);
    m_Pending = true;
}

void NavMeshCarving::CarveTileJob(void* userData, uint32_t index)
{
    const JobBlock& block = *static_cast<const JobBlock*>(userData);
    CarveJob& job = block.jobs[index];
    CarveResult& result = block.results[index];
    // Field by field: the main thread may already be reading `ready`, which stays 0 until the end.
    result.data = nullptr;
    result.size = 0;
    result.status = kCarveResultFailed;
    result.prepared = nullptr;
    const NavMeshTileData* tile = block.manager->FindSurfaceTile(job.surfaceId, job.tileIndex);
    const NavMeshBuildSettings* settings = block.manager->GetSurfaceBuildSettings(job.surfaceId);
    if (tile != nullptr && settings != nullptr)
    {
        SortObstacleShapesForCarving(job.shapes.data(), int32_t(job.shapes.size()));
        result.status = CarveNavMeshTile(&result.data, &result.size, tile->m_MeshData.data(), int32_t(tile->m_MeshData.size()), job.shapes.data(),
            int32_t(job.shapes.size()), settings->agentHeight, settings->agentRadius, settings->cellSize * 0.015625f, job.position, job.rotation,
            block.allocate);
        // The block's own checks and portal edges are made here, where it was just written,
        // rather than by the main thread's swap.
        if (result.status == kCarveResultCarved && result.data != nullptr && result.size > 0)
        {
            result.prepared = TOVAN_NEW(NavMeshPreparedTile, kMemAI)();
            PrepareNavMeshTile(result.data, result.size, *result.prepared);
        }
    }
    std::atomic_ref<int32_t>(result.ready).store(1, std::memory_order_release);
}

void NavMeshCarving::WaitForResult(size_t index)
{
    // The main thread runs queued jobs rather than sleeping: the one awaited may be among them.
    while (!IsResultReady(m_Results[index]))
    {
        // A job system gone since the schedule runs nothing more: the result stays failed, and the
        // uncarved tile is kept.
        if (!JobSystemExists())
            return;
        if (!ExecuteOneJobQueueJob())
            std::this_thread::yield();
    }
}

void NavMeshCarving::ApplyCarveResults()
{
    // Results are swapped in job order, each as soon as its own job is done, so the swaps of the
    // first tiles overlap the carving of the later ones. The jobs read only the stored tiles and
    // the settings, which a swap leaves alone.
    const bool pending = m_Pending;
    m_Pending = false;
    for (size_t i = 0; i < m_Jobs.size() && i < m_Results.size(); ++i)
    {
        const CarveJob& job = m_Jobs[i];
        CarveResult& result = m_Results[i];
        if (pending)
            WaitForResult(i);
        bool failed = false;
        if (result.status == kCarveResultUncarved)
            m_Manager.RestoreSurfaceTile(job.surfaceId, job.tileIndex);
        else if (result.status == kCarveResultCarved && result.data != nullptr && result.size > 0)
        {
            m_Manager.RemoveSurfaceTile(job.surfaceId, job.tileIndex);
            // The navmesh owns the block from here on, and frees it itself when it refuses it.
            failed = !m_Manager.AddSurfaceTile(job.surfaceId, job.tileIndex, result.data, result.size, result.prepared);
            result.data = nullptr;
        }
        else
            failed = m_Manager.IsValidSurface(job.surfaceId);
        FreeResult(result);
        if (!failed)
            continue;
        // Agents keep standing on the stored tile rather than on nothing; the tile stays dirty so
        // a later frame carves it again.
        LogMessage(FormatString("Carving NavMesh tile %d of surface %d failed (status %d); the uncarved tile is kept.", job.tileIndex,
                       job.surfaceId, result.status)
                       .c_str(),
            0, "", 0, kLogError);
        m_Manager.RestoreSurfaceTile(job.surfaceId, job.tileIndex);
        const uint64_t key = TileKey(job.surfaceId, job.tileIndex);
        auto at = std::lower_bound(m_RetryTiles.begin(), m_RetryTiles.end(), key);
        if (at == m_RetryTiles.end() || *at != key)
            m_RetryTiles.insert(at, key);
    }
    if (pending)
        SyncJobFence(m_JobFence);
    ClearJobs();
}

void NavMeshCarving::ClearJobs()
{
    m_Jobs.clear_dealloc();
    m_Results.clear_dealloc();
}

void NavMeshCarvingUpdate()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    if (manager->GetObstacleCount() > 0)
        manager->UpdateObstacles();
    NavMeshCarving* carving = manager->GetCarving();
    if (carving == nullptr)
        return;
    carving->PrepareCarveJobs();
    carving->ScheduleCarveJobs();
    if (!IsWorldPlaying())
        carving->ApplyCarveResults();
}
} // namespace Tovan
