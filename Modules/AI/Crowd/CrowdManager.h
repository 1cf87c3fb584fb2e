#pragma once
// Every navigation agent of the running world as one crowd, owned by the navmesh manager: the
// agents' records with their path corridors and queued path searches, the moving obstacles the
// carving manager feeds, the proximity grid of both, and the per-frame update that moves the
// agents along the navmesh while they avoid each other.
//
// Agents and obstacles live in flat slot arrays addressed by CrowdHandle (CrowdTypes.h); an
// operation given a handle whose kind, index or salt does not match does nothing and answers
// false, 0 or a zero vector.
//
// Threads: every operation runs on the main thread and never during Update. Update fans its
// passes out as job groups over runs of the active agents (each job with its own navmesh query),
// waiting for each pass before the next step; a job writes only the agents of its own run.
#include <cstdint>
#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/Crowd/PathRequestSlot.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace Tovan
{
class NavMeshHeightSampler;

constexpr int kCrowdMaxJobs = 16;
constexpr int kCrowdAvoidanceParamSets = 5;

// Consecutive runs of the active list: job i takes floor(remaining / (jobs - i)) entries.
struct CrowdJobRun
{
    int32_t begin;
    int32_t count;
};
// The job count for activeCount agents and workerCount job threads, and their runs (room for
// kCrowdMaxJobs); one job per started group of 10 agents, at most 16 and 4 per thread.
int PlanCrowdJobs(int activeCount, int workerCount, CrowdJobRun* runs);

class CrowdManager
{
public:
    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    // Clears everything and makes room for capacity agents and capacity obstacles; all five
    // avoidance sets get the highest quality. False when an allocation fails.
    [[nodiscard]] bool Init(int capacity);
    // The path request slot's own query of maxNodes nodes, the crowd query of min(maxNodes, 512)
    // and the 16 job queries; heightSampler is borrowed. False on failure.
    [[nodiscard]] bool AttachNavMesh(const NavMesh* navMesh, NavMeshHeightSampler* heightSampler, int maxNodes);

    void SetAvoidanceParams(int index, const ObstacleAvoidanceParams& params);
    const ObstacleAvoidanceParams* GetAvoidanceParams(int index) const;
    void SetAvoidancePredictionTime(float t) { m_PredictionTime = t; }
    void SetPathfindingIterationsPerFrame(int n) { m_IterationsPerFrame = n; }
    float GetAvoidancePredictionTime() const { return m_PredictionTime; }
    int GetPathfindingIterationsPerFrame() const { return m_IterationsPerFrame; }
    const NavMesh* GetNavMesh() const { return m_NavMesh; }
    // Stores the cost in the default filter and in every active agent's filter (overwriting
    // its own), making the paths of agents whose cost changed stale.
    void SetDefaultAreaCost(int area, float cost);
    const QueryFilter& GetDefaultFilter() const { return m_DefaultFilter; }

    // Agents. AddAgent answers 0 without a navmesh, without a polygon near position, or when
    // the capacity cannot grow.
    CrowdHandle AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeId, const CrowdAgentParams& params);
    void RemoveAgent(CrowdHandle handle);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    const OffMeshLinkTraversal* GetTraversal(CrowdHandle handle) const;
    void SetTraversalLinkRef(CrowdHandle handle, NavMeshPolyRef ref);
    void SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params);
    // A new agent type places the agent again and leaves the mask as it was; otherwise a new
    // mask is stored and makes the path stale.
    void SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeId);
    bool RequestMoveTarget(CrowdHandle handle, const Vector3f& position);
    void SetVelocity(CrowdHandle handle, const Vector3f& velocity);
    // jobQuery picks the query of that job (0 also serves the main thread).
    void MoveAgentPosition(CrowdHandle handle, const Vector3f& position, int jobQuery = 0);
    bool SetPath(CrowdHandle handle, const Vector3f& startPosition, const Vector3f& endPosition, const NavMeshPolyRef* polygons, int count,
        bool partial);
    void ResetPath(CrowdHandle handle);
    void SetStopped(CrowdHandle handle, bool stopped);
    bool IsStopped(CrowdHandle handle) const;
    void CompleteOffMeshLink(CrowdHandle handle);
    bool HasPath(CrowdHandle handle) const;
    float GetRemainingDistance(CrowdHandle handle) const;
    Vector3f GetDestination(CrowdHandle handle) const;
    Vector3f GetSteeringTarget(CrowdHandle handle) const;
    Vector3f GetSurfaceUp(CrowdHandle handle) const;
    const QueryFilter* GetFilter(CrowdHandle handle) const;
    void SetAreaCosts(CrowdHandle handle, const float* costs, int count);
    void SetAreaCost(CrowdHandle handle, int area, float cost);
    bool IsLinkOccupied(NavMeshPolyRef linkRef) const;

    // Obstacles.
    CrowdHandle AddObstacle();
    void RemoveObstacle(CrowdHandle handle);
    void SetObstacleState(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    void SetObstacleBox(CrowdHandle handle, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;

    // One frame of the simulation; dt is the frame time (not 0).
    void Update(float dt);

    // For tests and diagnostics.
    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int GetMoveQueueLength() const { return m_MoveQueueLength; }
    int GetOccupiedLinkCount() const { return int(m_OccupiedLinks.size()); }
    int GetLastJobCount() const { return m_JobCount; }
    const CrowdJobRun& GetLastJobRun(int i) const { return m_JobRuns[i]; }
    const ProximityGrid& GetProximityGrid() const { return *m_Grid; }
    int GetProximityGridCapacity() const { return m_GridCapacity; }
    const PathRequestSlot& GetPathRequestSlot() const { return m_PathRequests; }

private:
    friend struct CrowdPassJob;

    // Slots.
    CrowdAgent* AgentOf(CrowdHandle handle);
    const CrowdAgent* AgentOf(CrowdHandle handle) const;
    CrowdObstacle* ObstacleOf(CrowdHandle handle);
    int IndexOf(const CrowdAgent& agent) const { return int(&agent - m_Agents.data()); }
    CrowdHandle HandleOf(int index) const { return MakeCrowdHandle(kCrowdHandleAgent, uint32_t(index), m_Agents[index].salt); }
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    void RebuildProximityGrid();
    void FreeQueries();

    // Agent state changes shared by several operations.
    Vector3f NearestPolygonExtents(const CrowdAgent& agent) const;
    void LeaveOffMeshLink(CrowdAgent& agent);
    void PlaceAgentAgain(CrowdAgent& agent);
    void MakePathStale(CrowdAgent& agent);
    int FindInMoveQueue(int agentIndex) const;  // -1 when not queued
    void RemoveFromMoveQueue(int queueIndex);   // -1 removes nothing
    void QueueMoveRequest(CrowdAgent& agent, NavMeshPolyRef polygon, const Vector3f& point);
    void FindAgentCorners(CrowdAgent& agent, const NavMeshQuery& query);
    Quaternionf TileRotationOf(NavMeshPolyRef polygon) const;

    // Update steps on the calling thread.
    void RebuildActiveAgents();
    void RebuildActiveObstacles();
    void ProcessMoveRequests();
    void TakePathResult(CrowdAgent& agent, NavMeshStatus status);
    void OptimizeTopologyOfOneAgent(float dt);
    void UpdateProximityGrid();
    void ResolveCollisions();
    void TriggerOffMeshLinks(float dt);
    void TraverseOffMeshLinks(float dt);
    void RunPass(void (CrowdManager::*pass)(int job, const CrowdJobRun& run), int jobCount);

    // Passes over one job's run of the active list.
    void PassCheckPaths(int job, const CrowdJobRun& run);
    void PassNeighbours(int job, const CrowdJobRun& run);
    void PassSteering(int job, const CrowdJobRun& run);
    void PassSeparation(int job, const CrowdJobRun& run);
    void PassAvoidance(int job, const CrowdJobRun& run);
    void PassIntegrate(int job, const CrowdJobRun& run);
    void PassSurface(int job, const CrowdJobRun& run);
    void PassObservedVelocity(int job, const CrowdJobRun& run);

    // Per agent.
    bool CheckPathValidity(CrowdAgent& agent, NavMeshQuery& query, NavMeshPolyRef* outPolygon, Vector3f* outPoint);
    void ResetAfterFailedRepair(CrowdAgent& agent, NavMeshPolyRef polygon, const Vector3f& point);
    void CollectNeighbourObstacles(CrowdAgent& agent) const;
    void UpdateBoundary(CrowdAgent& agent, const NavMeshQuery& query);
    void UpdateCornersAndShortcuts(CrowdAgent& agent, const NavMeshQuery& query);
    void Steer(CrowdAgent& agent);
    void Separate(CrowdAgent& agent) const;
    void FeedAvoidance(const CrowdAgent& agent, ObstacleAvoidanceQuery& avoidance) const;
    void Integrate(CrowdAgent& agent) const;
    Vector3f CollisionDisplacement(const CrowdAgent& agent) const;

    NavMeshQuery* m_JobQueries[kCrowdMaxJobs] = {};
    int32_t m_AgentCapacity = 0;
    int32_t m_FreeAgentHead = 0;
    int32_t m_ActiveAgentCount = 0;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_FreeObstacleHead = 0;
    int32_t m_ActiveObstacleCount = 0;
    QueryFilter m_DefaultFilter;
    dynamic_array<CrowdAgent> m_Agents = dynamic_array<CrowdAgent>(kMemAI);
    dynamic_array<OffMeshLinkTraversal> m_Traversals = dynamic_array<OffMeshLinkTraversal>(kMemAI);
    dynamic_array<QueryFilter> m_Filters = dynamic_array<QueryFilter>(kMemAI);
    dynamic_array<NavMeshPolyRef> m_PathBuffer = dynamic_array<NavMeshPolyRef>(kMemAI);
    dynamic_array<CrowdObstacle> m_Obstacles = dynamic_array<CrowdObstacle>(kMemAI);
    dynamic_array<int32_t> m_MoveQueue = dynamic_array<int32_t>(kMemAI);
    dynamic_array<int32_t> m_ActiveAgents = dynamic_array<int32_t>(kMemAI);
    dynamic_array<int32_t> m_ActiveObstacles = dynamic_array<int32_t>(kMemAI);
    PathRequestSlot m_PathRequests;
    ObstacleAvoidanceParams m_AvoidanceParams[kCrowdAvoidanceParamSets];
    ProximityGrid* m_Grid = nullptr;
    int32_t m_GridCapacity = 0;
    dynamic_array<NavMeshPolyRef> m_OccupiedLinks = dynamic_array<NavMeshPolyRef>(kMemAI);  // ascending
    float m_PredictionTime = 2.0f;
    int32_t m_IterationsPerFrame = 100;
    uint32_t m_ActivePathRequest = 0;
    int32_t m_MoveQueueLength = 0;
    NavMeshQuery* m_CrowdQuery = nullptr;
    NavMeshHeightSampler* m_HeightSampler = nullptr;
    const NavMesh* m_NavMesh = nullptr;

    // Per update.
    float m_Dt = 0.0f;
    int32_t m_JobCount = 0;
    CrowdJobRun m_JobRuns[kCrowdMaxJobs] = {};
    dynamic_array<ObstacleAvoidanceQuery> m_Avoidance = dynamic_array<ObstacleAvoidanceQuery>(kMemAI);  // one per job
};
} // namespace Tovan
