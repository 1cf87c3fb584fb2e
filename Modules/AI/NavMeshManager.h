#pragma once
// The one owner of the live navigation mesh of the running game: the tile store with its query,
// height sampler, crowd and carving, the navmesh data instances loaded into it and the record of
// which scene brought which data. The navmesh exists only while something needs it: it is made
// by the first data added and destroyed when the last instance and connection are gone.
//
// One manager per process (GetNavMeshManager), made and destroyed with the class set-up of the
// scene navigation settings. Main thread only.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Transfer/InstanceID.h"

namespace Tovan
{
class CrowdManager;
class NavMeshAgent;
class NavMeshCarving;
class NavMeshData;
class NavMeshHeightSampler;
class NavMeshBuildQueue;
class NavMeshObstacle;
class OffMeshLink;
struct NavMeshTileData;
struct NavMeshPreparedTile;

struct NavMeshDataInstance
{
    int32_t surfaceId = 0;
    NavMeshData* data = nullptr;
    // Per tile of the data, the reference of the tile now standing for it (stored or carved); 0
    // for a tile not in the navmesh.
    dynamic_array<NavMeshTileRef> tileRefs = dynamic_array<NavMeshTileRef>(kMemAI);
    dynamic_array<NavMeshPolyRef> connectionRefs = dynamic_array<NavMeshPolyRef>(kMemAI);
    InstanceID ownerInstanceId = 0;
};

struct SceneNavMeshDataEntry
{
    NavMeshData* data;
    int32_t sceneHandle;
    int32_t surfaceId;  // 0 when loading failed
};

// The answer of the manager's ray, edge and sample queries; laid out as the script record.
struct NavMeshQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;
};
static_assert(sizeof(NavMeshQueryHit) == 36, "the script record");

enum NavMeshPathStatus : int32_t
{
    kPathComplete = 0,
    kPathPartial = 1,
    kPathInvalid = 2,
};

struct NavMeshPath
{
    uint32_t stamp = 0;  // the navmesh change counter when computed
    int32_t status = kPathInvalid;
    dynamic_array<NavMeshPolyRef> polygons = dynamic_array<NavMeshPolyRef>(kMemAI);
    Vector3f startPoint{0, 0, 0};
    Vector3f endPoint{0, 0, 0};
};

struct NavMeshTriangulationData
{
    dynamic_array<int32_t> areas = dynamic_array<int32_t>(kMemAI);
    dynamic_array<int32_t> indices = dynamic_array<int32_t>(kMemAI);
    dynamic_array<Vector3f> vertices = dynamic_array<Vector3f>(kMemAI);
};

// One tile of a surface as carving sees it: the stored block's bounds in the surface's own space.
struct NavMeshSurfaceTileBounds
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    int32_t surfaceId;
    int32_t tileIndex;
};

struct NavMeshObstacleEntry
{
    NavMeshObstacle* obstacle;
    int32_t carveHandle;      // -1 while not carved
    uint64_t crowdHandle;     // 0 while not an avoidance obstacle of the crowd
};

// A link scripts added. Its handle is index | version << 16; the version stays within 1..65535
// so the shifted value fits the handle's 32 bits and a handle never reads 0.
struct NavMeshLinkSlot
{
    uint32_t version;
    uint32_t nextFree;   // 0xFFFFFFFF ends the free list
    NavMeshPolyRef connectionRef;
};
constexpr uint32_t kMaxLinkSlotIndex = 0xFFFF;
constexpr uint32_t kLinkSlotListEnd = 0xFFFFFFFFu;

// The script's link record.
struct NavMeshLinkDescription
{
    Vector3f start;
    Vector3f end;
    float costModifier;
    int32_t bidirectional;
    float width;
    int32_t area;
    int32_t agentTypeID;
};
static_assert(sizeof(NavMeshLinkDescription) == 44, "the script record");

constexpr int kNavMeshManagerQueryNodes = 4096;
constexpr int kNavMeshPathIterations = 65535;

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Navmesh lifetime.
    void CreateNavMesh();
    void DestroyNavMesh();
    bool InitializeCrowd();
    void ReportCreateFailure(const char* reason);

    // Data. Answers the new surface id, 0 on failure (logged).
    int32_t AddNavMeshData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    int32_t AddNavMeshDataAtOwnTransform(NavMeshData* data);
    int32_t LoadData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    void RemoveNavMeshData(int32_t surfaceId);
    void RemoveAllInstancesOfData(const NavMeshData* data);
    // After data was rebuilt: keeps the tiles whose buffers survived, removes the others and adds
    // the tiles at addedTileIndices.
    void UpdateNavMeshDataInstance(int32_t surfaceId, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& addedTileIndices);
    // Before a rebuild frees the data's tiles at tileIndices: takes whatever stands for each of them
    // (the stored tile, which the live navmesh maps in place, or a carved copy) out of the navmesh.
    void RemoveNavMeshDataTiles(int32_t surfaceId, const dynamic_array<int32_t>& tileIndices);
    int GetDataInstanceCount() const { return int(m_Instances.size()); }
    NavMeshData* GetDataInstanceData(int i) const { return m_Instances[i].data; }
    int32_t GetDataInstanceSurfaceId(int i) const { return m_Instances[i].surfaceId; }
    const NavMeshDataInstance* FindInstance(int32_t surfaceId) const;

    // Scenes.
    void AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data);
    void RemoveSceneNavMeshData(int32_t sceneHandle);
    void MergeSceneNavMeshData(int32_t sourceScene, int32_t destinationScene);
    const dynamic_array<SceneNavMeshDataEntry>& GetSceneRegistry() const { return m_SceneRegistry; }

    // Surface tiles, as carving swaps them. Lookups of a missing surface answer null, false or 0
    // and change nothing.
    const NavMeshTileData* FindSurfaceTile(int32_t surfaceId, int32_t tileIndex) const;
    const NavMeshBuildSettings* GetSurfaceBuildSettings(int32_t surfaceId) const;
    void CollectSurfaceTileBounds(dynamic_array<NavMeshSurfaceTileBounds>& out) const;
    void RemoveSurfaceTile(int32_t surfaceId, int32_t tileIndex);
    // Puts the stored block back unless it already stands; agents and links hear of a new tile.
    void RestoreSurfaceTile(int32_t surfaceId, int32_t tileIndex);
    // The navmesh owns data, allocated under the navigation label, from here on (it is freed under
    // that label, at once when refused); false when refused.
    // prepared: the blob's own checks and portal edges, made ahead (NavMesh::AddTile).
    bool AddSurfaceTile(int32_t surfaceId, int32_t tileIndex, unsigned char* data, int32_t size, NavMeshPreparedTile* prepared = nullptr);
    void RemoveSurfaceTiles(int32_t surfaceId, const dynamic_array<int32_t>& tileIndices);
    void FindSurfacesUsingData(dynamic_array<int32_t>& out, const NavMeshData* data) const;
    bool IsValidSurface(int32_t surfaceId) const { return FindInstance(surfaceId) != nullptr; }
    InstanceID GetSurfaceOwner(int32_t surfaceId) const;
    bool SetSurfaceOwner(int32_t surfaceId, InstanceID owner);
    void RecarveSurface(int32_t surfaceId);

    // Links added by scripts.
    uint32_t AddLink(const NavMeshLinkDescription& link, const Vector3f& position, const Quaternionf& rotation);
    void RemoveLink(uint32_t handle);
    bool IsValidLinkHandle(uint32_t handle) const;
    InstanceID GetLinkOwner(uint32_t handle) const;
    bool SetLinkOwner(uint32_t handle, InstanceID owner);

    // Off-mesh connections of link components; each answers 0 or false and does nothing without
    // a navmesh.
    NavMeshPolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, InstanceID owner, bool bidirectional, uint32_t area, int32_t agentTypeID);
    void RemoveOffMeshLink(NavMeshPolyRef handle);
    void SetOffMeshLinkCostOverride(NavMeshPolyRef handle, float cost);
    void SetOffMeshLinkActivated(NavMeshPolyRef handle, bool activated);
    bool GetOffMeshLinkEndPoints(NavMeshPolyRef handle, Vector3f* start, Vector3f* end) const;
    bool IsOffMeshLinkOccupied(NavMeshPolyRef handle) const;
    InstanceID GetPolygonOwner(NavMeshPolyRef ref) const;
    void GetAgentTypeSettings(int32_t agentTypeID, float* radius, float* climb) const;

    // Components. Each passes its own index, which the manager keeps current.
    void RegisterAgent(NavMeshAgent* agent, int32_t* index);
    void UnregisterAgent(int32_t* index);
    void RegisterObstacle(NavMeshObstacle* obstacle, int32_t* index);
    void UnregisterObstacle(int32_t* index);
    void RegisterOffMeshLinkComponent(OffMeshLink* link, int32_t* index);
    void UnregisterOffMeshLinkComponent(int32_t* index);
    int GetAgentCount() const { return int(m_Agents.size()); }
    NavMeshAgent* GetAgent(int i) const { return m_Agents[i]; }
    int GetObstacleCount() const { return int(m_Obstacles.size()); }
    const NavMeshObstacleEntry& GetObstacleEntry(int i) const { return m_Obstacles[i]; }
    int GetOffMeshLinkComponentCount() const { return int(m_OffMeshLinks.size()); }

    // The navigation frame: carving results, links, then with a frame time the agents follow
    // their transforms, the crowd steps and the agents' poses are written back.
    void UpdateAgents(float deltaTime);
    void UpdateObstacles();
    void FlagChangedObstacles();
    // Moves the agent's crowd agent to where its transform stands.
    void SynchronizeAgent(NavMeshAgent& agent);
    // For a host leaving play mode: removes the data no scene brought and the links scripts
    // added, warning with their counts.
    void CleanupLeakedData();
    // The batches of the pose write-back of the last frame (for diagnostics).
    int GetLastWriteBatchCount() const { return m_LastWriteBatchCount; }

    // Crowd settings.
    void SetAvoidancePredictionTime(float t);
    void SetPathfindingIterationsPerFrame(int n);
    void SetCrowdAreaCost(int area, float cost);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

    // Queries; each answers the empty result while no navmesh exists.
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    Vector3f GetLinkQueryExtents(int32_t agentTypeID) const;
    bool Raycast(NavMeshQueryHit* hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    bool FindClosestEdge(NavMeshQueryHit* hit, const Vector3f& position, const QueryFilter& filter) const;
    bool SamplePosition(NavMeshQueryHit* hit, const Vector3f& source, const QueryFilter& filter, float maxDistance) const;
    int CalculatePolygonPath(NavMeshPath* path, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const;
    void Triangulate(NavMeshTriangulationData* result) const;

    const NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    CrowdManager* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    NavMeshHeightSampler* GetHeightSampler() const { return m_HeightSampler; }
    // The asynchronous runtime builds in flight.
    NavMeshBuildQueue& GetBuildQueue() const { return *m_BuildQueue; }

private:
    NavMeshDataInstance* FindInstanceMutable(int32_t surfaceId);
    bool IsNavMeshEmpty() const;
    void DestroyNavMeshIfEmpty();
    void NotifyNavMeshChanged(int32_t surfaceId);
    void NotifyTileAdded();
    void ReadAgentTransformChanges();
    void WriteAgentTransforms(float deltaTime);
    NavMeshLinkSlot* FindLinkSlot(uint32_t handle);
    const NavMeshLinkSlot* FindLinkSlot(uint32_t handle) const;

    float m_AvoidancePredictionTime;
    int32_t m_PathfindingIterationsPerFrame;
    Vector3f m_DefaultQueryExtents;
    Vector3f m_DefaultLinkExtents;
    CrowdManager* m_Crowd;
    NavMeshCarving* m_Carving;
    NavMesh* m_NavMesh;
    NavMeshQuery* m_Query;
    NavMeshHeightSampler* m_HeightSampler;
    NavMeshBuildQueue* m_BuildQueue;
    dynamic_array<NavMeshDataInstance> m_Instances = dynamic_array<NavMeshDataInstance>(kMemAI);  // sorted by surface id
    dynamic_array<SceneNavMeshDataEntry> m_SceneRegistry = dynamic_array<SceneNavMeshDataEntry>(kMemAI);
    dynamic_array<NavMeshAgent*> m_Agents = dynamic_array<NavMeshAgent*>(kMemDynamicArray);
    dynamic_array<NavMeshObstacleEntry> m_Obstacles = dynamic_array<NavMeshObstacleEntry>(kMemDynamicArray);
    dynamic_array<OffMeshLink*> m_OffMeshLinks = dynamic_array<OffMeshLink*>(kMemDynamicArray);
    dynamic_array<NavMeshLinkSlot> m_LinkSlots = dynamic_array<NavMeshLinkSlot>(kMemAI);
    uint32_t m_LinkFreeHead = kLinkSlotListEnd;
    int32_t m_LastWriteBatchCount = 0;
};

// The pose write-back's batches for agents sorted by hierarchy: min(n / 10 + 1, 16) runs, cut only
// between different hierarchies. Writes the first index of each batch and one past the last into
// bounds (room for 17) and returns the batch count.
int SplitAgentWriteBatches(const void* const* hierarchies, int count, int* bounds);

// The process's manager, made and destroyed with the scene navigation settings' class.
void CreateNavMeshManager();
void DestroyNavMeshManager();
NavMeshManager* GetNavMeshManager();

// The navigation stages of the player loop, which the module fills at its start; each does
// nothing without a manager. The agents move after the fixed-step loop, carving runs later on.
constexpr int kNavMeshAgentsUpdateSlot = 58;
constexpr int kNavMeshCarvingUpdateSlot = 65;
// The module's start fills both stages; its shut-down empties them.
void StartAIModule();
void ShutdownAIModule();
void PlayerLoopNavMeshAgentsUpdate();
} // namespace Tovan
