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
class NavMeshCarving;
class NavMeshData;
class NavMeshHeightSampler;
class NavMeshBuildQueue;

struct NavMeshDataInstance
{
    int32_t surfaceId = 0;
    NavMeshData* data = nullptr;
    // After a load, the references of the tiles added (tiles without bytes have none); after an
    // update, one entry per tile of the data, 0 for a tile not in the navmesh.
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
    // Before a rebuild frees the data's tiles at tileIndices: takes them out of the live navmesh,
    // which maps their bytes in place.
    void RemoveNavMeshDataTiles(int32_t surfaceId, const dynamic_array<int32_t>& tileIndices);
    int GetDataInstanceCount() const { return int(m_Instances.size()); }
    NavMeshData* GetDataInstanceData(int i) const { return m_Instances[i].data; }
    int32_t GetDataInstanceSurfaceId(int i) const { return m_Instances[i].surfaceId; }
    const NavMeshDataInstance* FindInstance(int32_t surfaceId) const;

    // Scenes.
    void AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data);
    void RemoveSceneNavMeshData(int32_t sceneHandle);
    void MergeSceneNavMeshData(int32_t sourceScene, int32_t destinationScene);
    bool IsValidNavMeshDataHandle(int32_t surfaceId) const { return FindInstance(surfaceId) != nullptr; }
    InstanceID GetNavMeshDataOwner(int32_t surfaceId) const;
    bool SetNavMeshDataOwner(int32_t surfaceId, InstanceID owner);
    const dynamic_array<SceneNavMeshDataEntry>& GetSceneRegistry() const { return m_SceneRegistry; }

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
};

// The process's manager; CreateNavMeshManager also fills the two navigation player-loop slots,
// DestroyNavMeshManager clears them.
void CreateNavMeshManager();
void DestroyNavMeshManager();
NavMeshManager* GetNavMeshManager();

// The navigation stages of the player loop.
void PlayerLoopNavMeshAgentsUpdate();
void PlayerLoopNavMeshCarvingUpdate();
} // namespace Tovan
