/*
 * Sets up and tears down the crowd's storage: the slot arrays, the proximity grid and the navmesh
 * queries. Agents and obstacles each sit in an array whose unused slots form a free list, and the
 * arrays grow when that list runs out. A handle is turned into a record by checking its kind,
 * index and salt, and removal changes the salt so that old handles stop matching. Init empties the
 * slots and AttachNavMesh supplies the queries; until a navmesh is attached, no agent can be
 * added.
 */
#include "Modules/AI/Crowd/CrowdManager.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Modules/AI/NavMeshHeightSampler.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
constexpr int kPathBufferReserve = 32;
constexpr int kPathRequestChunk = 32;
constexpr int kJobQueryNodes = 500;
constexpr int kMaxCrowdQueryNodes = 512;
constexpr int kGridItemsPerSlot = 8;
} // namespace

CrowdManager::CrowdManager() = default;

CrowdManager::~CrowdManager()
{
    FreeQueries();
    if (m_Grid != nullptr)
        TOVAN_DELETE(m_Grid, kMemAI);
}

// Sets each pointer to null after deleting, so it can run again, both from AttachNavMesh and from
// the destructor, even after an attach that stopped halfway.
void CrowdManager::FreeQueries()
{
    for (NavMeshQuery*& query : m_JobQueries)
    {
        if (query != nullptr)
            TOVAN_DELETE(query, kMemAI);
        query = nullptr;
    }
    if (m_CrowdQuery != nullptr)
        TOVAN_DELETE(m_CrowdQuery, kMemAI);
    m_CrowdQuery = nullptr;
}

// The capacities go to 0 first so that GrowAgents and GrowObstacles treat every slot as new and
// rebuild the free lists from index 0. A capacity of 0 or less is accepted and leaves the first
// add to grow the arrays. The navmesh, its queries and the height sampler are not touched.
bool CrowdManager::Init(int capacity)
{
    m_AgentCapacity = m_FreeAgentHead = m_ActiveAgentCount = 0;
    m_ObstacleCapacity = m_FreeObstacleHead = m_ActiveObstacleCount = 0;
    m_Agents.clear_dealloc();
    m_Traversals.clear_dealloc();
    m_Filters.clear_dealloc();
    m_Obstacles.clear_dealloc();
    m_MoveQueue.clear_dealloc();
    m_ActiveAgents.clear_dealloc();
    m_ActiveObstacles.clear_dealloc();
    m_OccupiedLinks.clear_dealloc();
    m_MoveQueueLength = 0;
    m_ActivePathRequest = 0;
    m_PathRequests.Clear();
    for (ObstacleAvoidanceParams& params : m_AvoidanceParams)
        params = ObstacleAvoidanceParams();
    m_DefaultFilter = QueryFilter();
    m_Avoidance.resize(kCrowdMaxJobs);
    // A size that falls short after the resize is how a failed allocation shows; the Grow
    // functions check theirs the same way.
    if (m_Avoidance.size() != size_t(kCrowdMaxJobs))
        return false;
    if (!GrowAgents(std::max(capacity, 0)) || !GrowObstacles(std::max(capacity, 0)))
        return false;
    return m_PathBuffer.reserve(kPathBufferReserve);
}

bool CrowdManager::AttachNavMesh(const NavMesh* navMesh, NavMeshHeightSampler* heightSampler, int maxNodes)
{
    m_NavMesh = navMesh;
    m_HeightSampler = heightSampler;
    if (!m_PathRequests.Init(kPathRequestChunk, maxNodes, navMesh))
        return false;
    FreeQueries();
    // A maxNodes of 4096 gives the crowd query 512 nodes, while the path request slot above gets
    // all 4096.
    m_CrowdQuery = TOVAN_NEW(NavMeshQuery, kMemAI)(navMesh, std::min(maxNodes, kMaxCrowdQueryNodes));
    if (m_CrowdQuery == nullptr || m_CrowdQuery->GetNodePool() == nullptr)
        return false;
    for (NavMeshQuery*& query : m_JobQueries)
    {
        query = TOVAN_NEW(NavMeshQuery, kMemAI)(navMesh, kJobQueryNodes);
        if (query == nullptr || query->GetNodePool() == nullptr)
            return false;
    }
    // Each corridor keeps its own navmesh pointer, so the agents that already exist have to be
    // pointed at the new one.
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.navMesh = navMesh;
    return true;
}

void CrowdManager::SetAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kCrowdAvoidanceParamSets)
        m_AvoidanceParams[index] = params;
}

const ObstacleAvoidanceParams* CrowdManager::GetAvoidanceParams(int index) const
{
    return index >= 0 && index < kCrowdAvoidanceParamSets ? &m_AvoidanceParams[index] : nullptr;
}

// ---- Slots ----

bool CrowdManager::GrowAgents(int capacity)
{
    const int old = m_AgentCapacity;
    if (capacity <= old)
        return capacity == old;
    m_Agents.resize(size_t(capacity));
    m_Traversals.resize_initialized(size_t(capacity));
    m_Filters.resize_initialized(size_t(capacity));
    m_MoveQueue.resize_initialized(size_t(capacity), 0);
    m_ActiveAgents.resize_initialized(size_t(capacity), 0);
    // Checked before the capacity is raised, so after a failure the slots in use stay as they were
    // and the new ones are never handed out.
    if (m_Agents.size() != size_t(capacity) || m_Traversals.size() != size_t(capacity) || m_Filters.size() != size_t(capacity) ||
        m_MoveQueue.size() != size_t(capacity) || m_ActiveAgents.size() != size_t(capacity))
        return false;
    for (int i = old; i < capacity; ++i)
    {
        CrowdAgent& agent = m_Agents[i];
        agent.flags = 0;
        // Links each new slot to the next. Growing from 4 to 8 gives slots 4 to 7 the links 5, 6,
        // 7 and 8, and 8, equal to the new capacity, ends the list.
        agent.neighbourCount = i + 1;
        agent.salt = 1;
        agent.corridor.navMesh = m_NavMesh;
        m_Traversals[i].linkRef = 0;
    }
    m_FreeAgentHead = old;
    m_AgentCapacity = capacity;
    RebuildProximityGrid();
    return true;
}

bool CrowdManager::GrowObstacles(int capacity)
{
    const int old = m_ObstacleCapacity;
    if (capacity <= old)
        return capacity == old;
    m_Obstacles.resize(size_t(capacity));
    m_ActiveObstacles.resize_initialized(size_t(capacity), 0);
    if (m_Obstacles.size() != size_t(capacity) || m_ActiveObstacles.size() != size_t(capacity))
        return false;
    for (int i = old; i < capacity; ++i)
    {
        m_Obstacles[i] = CrowdObstacle();
        m_Obstacles[i].nextFree = i + 1;
    }
    m_FreeObstacleHead = old;
    m_ObstacleCapacity = capacity;
    RebuildProximityGrid();
    return true;
}

// Sized from both capacities: 4 agents and 4 obstacles give (4 + 4) * 8 = 64. The new grid is
// complete before the old one is deleted, so a failed allocation still leaves a grid if there was
// one, and growing the slots succeeds regardless.
void CrowdManager::RebuildProximityGrid()
{
    const int capacity = (m_AgentCapacity + m_ObstacleCapacity) * kGridItemsPerSlot;
    ProximityGrid* grid = TOVAN_NEW(ProximityGrid, kMemAI)();
    if (grid == nullptr)
        return;
    if (!grid->Init(capacity))
    {
        TOVAN_DELETE(grid, kMemAI);  // the old grid stays
        return;
    }
    if (m_Grid != nullptr)
        TOVAN_DELETE(m_Grid, kMemAI);
    m_Grid = grid;
    m_GridCapacity = capacity;
}

CrowdAgent* CrowdManager::AgentOf(CrowdHandle handle)
{
    return const_cast<CrowdAgent*>(static_cast<const CrowdManager*>(this)->AgentOf(handle));
}

// Bits from 52 up must be 0, so a handle with stray high bits is refused. The index is checked
// before the salt is read. The active flag is not looked at; callers that need it test it
// themselves.
const CrowdAgent* CrowdManager::AgentOf(CrowdHandle handle) const
{
    if (CrowdHandleKindOf(handle) != kCrowdHandleAgent || (handle >> 52) != 0)
        return nullptr;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_AgentCapacity) || m_Agents[index].salt != CrowdHandleSalt(handle))
        return nullptr;
    return &m_Agents[index];
}

CrowdObstacle* CrowdManager::ObstacleOf(CrowdHandle handle)
{
    if (CrowdHandleKindOf(handle) != kCrowdHandleObstacle || (handle >> 52) != 0)
        return nullptr;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_ObstacleCapacity) || m_Obstacles[index].salt != CrowdHandleSalt(handle))
        return nullptr;
    return &m_Obstacles[index];
}

Vector3f CrowdManager::NearestPolygonExtents(const CrowdAgent& agent) const
{
    const float r = agent.params.radius;
    return Vector3f(20.0f * r, 15.0f * r, 20.0f * r);
}

// Gives the identity rotation when there is no navmesh, no polygon or a failed lookup, or when the
// tile has no transform. The lookup must succeed before tile is read, which the order of the
// conditions ensures.
Quaternionf CrowdManager::TileRotationOf(NavMeshPolyRef polygon) const
{
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (m_NavMesh == nullptr || polygon == 0 || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(polygon, &tile, &poly)) || !tile->hasTransform)
        return Quaternionf(0, 0, 0, 1);
    return tile->rotation;
}

// ---- Obstacles ----

CrowdHandle CrowdManager::AddObstacle()
{
    if (m_FreeObstacleHead >= m_ObstacleCapacity && !GrowObstacles(std::max(1, 2 * m_ObstacleCapacity)))
        return 0;
    const int index = m_FreeObstacleHead;
    CrowdObstacle& obstacle = m_Obstacles[index];
    // The link and the salt are both read before the record is overwritten with defaults. Losing
    // the salt could let a handle of the slot's previous obstacle match again.
    m_FreeObstacleHead = obstacle.nextFree;
    const uint32_t salt = obstacle.salt;
    obstacle = CrowdObstacle();
    obstacle.salt = salt;
    obstacle.shape = kCrowdObstacleCapsule;
    return MakeCrowdHandle(kCrowdHandleObstacle, uint32_t(index), salt);
}

void CrowdManager::RemoveObstacle(CrowdHandle handle)
{
    CrowdObstacle* obstacle = ObstacleOf(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kCrowdObstacleFree;
    obstacle->salt = NextNavMeshSalt(obstacle->salt);
    // The freed slot becomes the head of the list, so it is the first to be used again; the new
    // salt keeps the old handle from reaching the next obstacle.
    obstacle->nextFree = m_FreeObstacleHead;
    m_FreeObstacleHead = int(obstacle - m_Obstacles.data());
}

void CrowdManager::SetObstacleState(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity)
{
    if (CrowdObstacle* obstacle = ObstacleOf(handle))
    {
        obstacle->position = position;
        obstacle->velocity = velocity;
    }
}

// Also sets the shape, so an obstacle may switch between capsule and box. The world half extents
// depend on the axes and are worked out here once, so a rotated obstacle has to be set again.
void CrowdManager::SetObstacleCapsule(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = ObstacleOf(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kCrowdObstacleCapsule;
    obstacle->extents = extents;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    GetCapsuleWorldHalfSize(&obstacle->worldHalfExtents, extents, axisX, axisY, axisZ);
}

void CrowdManager::SetObstacleBox(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = ObstacleOf(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kCrowdObstacleBox;
    obstacle->extents = extents;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    GetBoxWorldHalfSize(&obstacle->worldHalfExtents, extents, axisX, axisY, axisZ);
}

// ObstacleOf exists only in a non-const form; it changes nothing, so the cast serves only to call
// it.
const CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle) const { return const_cast<CrowdManager*>(this)->ObstacleOf(handle); }
} // namespace Tovan
