/*
 * Builds and tears down the live navmesh with its query, height sampler and crowd, and loads
 * navmesh data into it as surfaces. AddNavMeshData creates the navmesh if needed, LoadData adds
 * tiles and connections and records an instance, and then the surface is carved before agents and
 * links hear of it. Tiles map the data's own bytes, so an instance must be removed before its data
 * is destroyed. The paths here that change tiles first call ApplyCarveResults, so that no carve
 * job reads what is about to change.
 */
#include "Modules/AI/NavMeshManager.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshHeightSampler.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"

namespace Tovan
{
namespace
{
constexpr int kCrowdCapacity = 4;
// Divisions, rings and depth of the avoidance sets 1 to 4, from the cheapest to the best.
constexpr uint8_t kAvoidanceQuality[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};

NavMeshManager* s_Manager = nullptr;

void LogManagerError(const char* message)
{
    LogMessage(message, 0, "", 0, kLogError);
}

// Takes the pointer by reference so the owner's member becomes null. That lets DestroyNavMesh run
// repeatedly, or on a navmesh that was only partly created.
template<class T>
void DeleteAndClear(T*& object)
{
    if (object != nullptr)
        TOVAN_DELETE(object, kMemAI);
    object = nullptr;
}

// Order for the binary searches in m_Instances, which work only while the array stays sorted by
// surface id.
auto SurfaceIdLess = [](const NavMeshDataInstance& instance, int32_t id) { return instance.surfaceId < id; };
}

void CreateNavMeshManager()
{
    s_Manager = TOVAN_NEW(NavMeshManager, kMemAI)();
}

void DestroyNavMeshManager()
{
    // s_Manager is cleared after the delete, so components called back from the destructor can
    // still reach the manager.
    DeleteAndClear(s_Manager);
}

NavMeshManager* GetNavMeshManager() { return s_Manager; }

void PlayerLoopNavMeshAgentsUpdate()
{
    if (s_Manager == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame time is 0.
    s_Manager->UpdateAgents(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Only the build queue is made here, and it lives as long as the manager because GetBuildQueue
// dereferences it unchecked. The navmesh members stay null until data arrives.
NavMeshManager::NavMeshManager()
    : m_AvoidancePredictionTime(2.0f), m_PathfindingIterationsPerFrame(100), m_DefaultQueryExtents(0.5f, 2.0f, 0.5f),
      m_DefaultLinkExtents(0.5f, 0.4f, 0.5f), m_Crowd(nullptr), m_Carving(nullptr), m_NavMesh(nullptr), m_Query(nullptr),
      m_HeightSampler(nullptr), m_BuildQueue(TOVAN_NEW(NavMeshBuildQueue, kMemAI)())
{
}

NavMeshManager::~NavMeshManager()
{
    // Builds in flight are dropped before the navmesh and its instances go.
    m_BuildQueue->Clear();
    TOVAN_DELETE(m_BuildQueue, kMemAI);
    // Must run before m_Carving is deleted, because it still applies carve results through it and
    // leaves that object alive.
    DestroyNavMesh();
    DeleteAndClear(m_Crowd);
    DeleteAndClear(m_Carving);
    // Components that outlive the manager must not reach it through their indices.
    for (NavMeshAgent* agent : m_Agents)
        agent->ManagerIndex() = -1;
    for (NavMeshObstacleEntry& entry : m_Obstacles)
        entry.obstacle->ManagerHandle() = -1;
    for (OffMeshLink* link : m_OffMeshLinks)
        link->ManagerIndex() = -1;
}

// ---- Navmesh lifetime ----

void NavMeshManager::CreateNavMesh()
{
    // Starts from a clean slate, so calling this with a navmesh standing replaces it. Each failure
    // below goes through ReportCreateFailure, which tears down what was made, so the caller
    // recognises failure by m_NavMesh being null.
    DestroyNavMesh();
    m_NavMesh = TOVAN_NEW(NavMesh, kMemAI)();
    if (m_NavMesh == nullptr)
        return ReportCreateFailure("Out of memory");
    m_Query = TOVAN_NEW(NavMeshQuery, kMemAI)(m_NavMesh, kNavMeshManagerQueryNodes);
    if (m_Query == nullptr)
        return ReportCreateFailure("Query allocation");
    m_HeightSampler = TOVAN_NEW(NavMeshHeightSampler, kMemAI)();
    if (m_HeightSampler == nullptr)
        return ReportCreateFailure("Height query allocation");
    if (!InitializeCrowd())
        return ReportCreateFailure("Crowd initialization");
    // Carving outlives DestroyNavMesh, so a later navmesh reuses the same object.
    if (m_Carving == nullptr)
        m_Carving = TOVAN_NEW(NavMeshCarving, kMemAI)(*this);
    // Obstacles may have registered before any navmesh existed. Agents and links are told later,
    // by NotifyTileAdded, once there are tiles.
    for (NavMeshObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshChanged();
}

// An existing crowd is kept and only gets its settings and navmesh again. On false a
// half-initialised crowd may remain in m_Crowd; CreateNavMesh clears it through
// ReportCreateFailure.
bool NavMeshManager::InitializeCrowd()
{
    if (m_Crowd == nullptr)
    {
        // The crowd keeps its own fixed avoidance quality sets; 4 is its first agent and
        // obstacle capacity.
        m_Crowd = TOVAN_NEW(CrowdManager, kMemAI)();
        if (m_Crowd == nullptr || !m_Crowd->Init(kCrowdCapacity))
            return false;
        // Set 0 keeps the crowd's own values and serves as the template. Set n reads row n - 1, so
        // set 3 gets 7 divisions, 2 rings and depth 3. The table has four rows, so
        // kCrowdAvoidanceParamSets must not exceed 5.
        for (int set = 1; set < kCrowdAvoidanceParamSets; ++set)
        {
            ObstacleAvoidanceParams params = *m_Crowd->GetAvoidanceParams(0);
            params.divisions = kAvoidanceQuality[set - 1][0];
            params.rings = kAvoidanceQuality[set - 1][1];
            params.depth = kAvoidanceQuality[set - 1][2];
            m_Crowd->SetAvoidanceParams(set, params);
        }
    }
    m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
    return m_Crowd->AttachNavMesh(m_NavMesh, m_HeightSampler, kNavMeshManagerQueryNodes);
}

void NavMeshManager::DestroyNavMesh()
{
    // No carve job may read a surface that goes now.
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    if (m_NavMesh != nullptr)
    {
        // Components let go while the crowd and navmesh they are attached to still exist.
        for (NavMeshAgent* agent : m_Agents)
            agent->RemoveCrowdAgent();
        for (OffMeshLink* link : m_OffMeshLinks)
            link->UnregisterLink();
        for (NavMeshObstacleEntry& entry : m_Obstacles)
        {
            entry.obstacle->OnNavMeshCleanup();
            // The handle belongs to the crowd deleted below and would mean nothing to the next
            // one.
            entry.crowdHandle = 0;
        }
    }
    // A script link keeps its slot but loses its connection with the navmesh it was made in.
    for (NavMeshLinkSlot& slot : m_LinkSlots)
        slot.connectionRef = 0;
    // The crowd lets go of the navmesh with it and is made again by the next navmesh.
    DeleteAndClear(m_Crowd);
    // Goes after the crowd, which was attached to this navmesh and to the height sampler.
    DeleteAndClear(m_NavMesh);
    DeleteAndClear(m_Query);
    DeleteAndClear(m_HeightSampler);
    // No tile is removed one by one here, since the whole navmesh has gone. Emptying the list also
    // keeps the rule that an instance exists only while m_NavMesh does.
    m_Instances.clear_dealloc();
    // These repeat the constructor's values, so a changed default must be changed in both places.
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

// Accepts a null reason. The message is logged before the teardown.
void NavMeshManager::ReportCreateFailure(const char* reason)
{
    if (reason != nullptr)
        LogManagerError(FormatString("Creating NavMesh failed: '%s'", reason).c_str());
    else
        LogManagerError("Creating NavMesh failed");
    DestroyNavMesh();
}

// A registered link component keeps the navmesh alive even with no data loaded, and so does a
// connection made by a script.
bool NavMeshManager::IsNavMeshEmpty() const
{
    if (!m_Instances.empty() || !m_OffMeshLinks.empty())
        return false;
    int32_t index = 0;
    return m_NavMesh == nullptr || m_NavMesh->GetFirstOffMeshConnection(&index) == nullptr;
}

// May delete m_NavMesh, the query and the sampler, so a caller must not use them afterwards
// without checking for null.
void NavMeshManager::DestroyNavMeshIfEmpty()
{
    if (m_NavMesh != nullptr && IsNavMeshEmpty())
        DestroyNavMesh();
}

void NavMeshManager::NotifyNavMeshChanged(int32_t surfaceId)
{
    // Carving comes first so that agents and links attach to the tiles as carving leaves them.
    RecarveSurface(surfaceId);
    NotifyTileAdded();
}

void NavMeshManager::RecarveSurface(int32_t surfaceId)
{
    if (m_Carving == nullptr)
        return;
    // The first call finishes jobs already running. The one at the end finishes those scheduled
    // here, so the surface is carved when this returns instead of on a later frame.
    m_Carving->ApplyCarveResults();
    if (!m_Obstacles.empty())
        UpdateObstacles();
    m_Carving->AddDirtySurface(surfaceId);
    m_Carving->PrepareCarveJobs();
    m_Carving->ScheduleCarveJobs();
    m_Carving->ApplyCarveResults();
}

void NavMeshManager::NotifyTileAdded()
{
    // Size and element are read again on each pass, so the loop holds no iterator that a callback
    // could invalidate by registering another component.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->CreateCrowdAgentIfMissing();
    for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
        m_OffMeshLinks[i]->RegisterIfMissing();
}

// ---- Data ----

const NavMeshDataInstance* NavMeshManager::FindInstance(int32_t surfaceId) const
{
    // The result points into m_Instances, so adding or removing an instance invalidates it.
    auto it = std::lower_bound(m_Instances.begin(), m_Instances.end(), surfaceId, SurfaceIdLess);
    return it != m_Instances.end() && it->surfaceId == surfaceId ? it : nullptr;
}

NavMeshDataInstance* NavMeshManager::FindInstanceMutable(int32_t surfaceId)
{
    return const_cast<NavMeshDataInstance*>(FindInstance(surfaceId));
}

int32_t NavMeshManager::AddNavMeshData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    // CreateNavMesh has already logged the reason and cleaned up.
    if (m_NavMesh == nullptr)
        return 0;
    const int32_t surfaceId = LoadData(data, position, rotation);
    // A failed load may leave a navmesh that was created just for it, which is then destroyed
    // again.
    if (surfaceId != 0)
        NotifyNavMeshChanged(surfaceId);
    else
        DestroyNavMeshIfEmpty();
    return surfaceId;
}

int32_t NavMeshManager::AddNavMeshDataAtOwnTransform(NavMeshData* data)
{
    return AddNavMeshData(data, data->m_Position, data->m_Rotation);
}

int32_t NavMeshManager::LoadData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    const NavMeshBuildSettings& settings = data->m_NavMeshBuildSettings;
    // The defaults follow the data loaded last, even if that load fails further down. Radius 0.5,
    // height 2 and climb 0.4 give (0.5, 2, 0.5) here and (0.5, 0.4, 0.5) for links, the same as
    // the constructor's values.
    m_DefaultQueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_DefaultLinkExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);
    const int32_t surfaceId = m_NavMesh->AddSurface(int(data->m_NavMeshTiles.size()), settings, position, rotation);

    // Runs parallel to the data's tile list. An empty tile keeps reference 0 so the later indices
    // still match.
    dynamic_array<NavMeshTileRef> tileRefs(data->m_NavMeshTiles.size(), NavMeshTileRef(0), kMemAI);
    for (size_t i = 0; i < data->m_NavMeshTiles.size(); ++i)
    {
        dynamic_array<uint8_t>& bytes = data->m_NavMeshTiles[i].m_MeshData;
        if (bytes.empty())
            continue;
        NavMeshTileRef ref = 0;
        // The tile is mapped in place, so this buffer must not be reallocated or freed while the
        // tile stands.
        const NavMeshStatus status = m_NavMesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, surfaceId, &ref);
        if (NavMeshStatusFailed(status))
        {
            if (status & (kNavMeshWrongMagic | kNavMeshWrongVersion))
                LogManagerError("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & kNavMeshOutOfMemory)
                LogManagerError("Loading NavMesh failed - out of memory.");
            else
                LogManagerError(FormatString("Loading NavMesh tile #%d failed. Error code: %x", int(i), status).c_str());
            // The tiles already added point into this data's bytes and no instance owns them:
            // they leave with their surface, or destroying the data would leave them dangling.
            for (NavMeshTileRef added : tileRefs)
                if (added != 0)
                    (void)m_NavMesh->RemoveTile(added, surfaceId, nullptr, nullptr);
            m_NavMesh->RemoveSurface(surfaceId);
            return 0;
        }
        tileRefs[i] = ref;
    }
    // Done only after every tile was accepted, so the failure path above has no sampler entry to
    // undo.
    m_HeightSampler->SetSurfaceHeightData(surfaceId, &data->m_HeightMeshes, &data->m_Heightmaps, settings.cellSize, settings.agentClimb);

    dynamic_array<NavMeshPolyRef> connectionRefs(kMemAI);
    for (const AutoOffMeshLinkData& link : data->m_OffMeshLinks)
    {
        OffMeshConnectionParams params;
        params.startPos = link.m_Start;
        params.endPos = link.m_End;
        params.up = Vector3f(0, 1, 0);
        params.width = 0.0f;
        params.costModifier = -1.0f;
        params.flags = link.m_LinkDirection;
        // Area 3 gives mask 8. The AND keeps the shift below kNavMeshMaxAreas and works as a plain
        // wrap only while that constant is a power of two.
        params.areaMask = 1u << (link.m_Area & (kNavMeshMaxAreas - 1));
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.userID = 0;
        params.agentTypeID = data->m_AgentTypeID;
        const NavMeshPolyRef ref = m_NavMesh->AddOffMeshConnection(params, settings.agentRadius, settings.agentClimb);
        // A refused connection is left out without failing the load.
        if (ref != 0)
            connectionRefs.push_back(ref);
    }

    auto it = std::lower_bound(m_Instances.begin(), m_Instances.end(), surfaceId, SurfaceIdLess);
    if (it == m_Instances.end() || it->surfaceId != surfaceId)
    {
        // The position is kept as an index because the insert may move the array and leave the
        // iterator dangling.
        const size_t at = size_t(it - m_Instances.begin());
        NavMeshDataInstance fresh;
        fresh.surfaceId = surfaceId;
        m_Instances.insert(m_Instances.begin() + at, fresh);
        it = m_Instances.begin() + at;
    }
    it->data = data;
    // Swapping hands the references over without a copy, and whatever the entry held before is
    // freed with the locals.
    it->tileRefs.swap(tileRefs);
    it->connectionRefs.swap(connectionRefs);
    it->ownerInstanceId = 0;
    return surfaceId;
}

// An unknown id, such as the 0 of a failed load, does nothing. A found instance implies that
// m_NavMesh and the sampler exist, which is why they are used unchecked.
void NavMeshManager::RemoveNavMeshData(int32_t surfaceId)
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    if (instance == nullptr)
        return;
    // The sampler's entry points into the data's arrays, so it is dropped along with the surface.
    m_HeightSampler->RemoveSurfaceHeightData(surfaceId);
    for (NavMeshTileRef ref : instance->tileRefs)
        if (ref != 0)
            (void)m_NavMesh->RemoveTile(ref, surfaceId, nullptr, nullptr);
    for (NavMeshPolyRef ref : instance->connectionRefs)
        (void)m_NavMesh->RemoveOffMeshConnection(ref);
    // The references had to be released first, since erasing the entry leaves instance pointing at
    // something else.
    m_Instances.erase(m_Instances.begin() + (instance - m_Instances.begin()));
    m_NavMesh->RemoveSurface(surfaceId);
    DestroyNavMeshIfEmpty();
}

void NavMeshManager::RemoveAllInstancesOfData(const NavMeshData* data)
{
    // Ids are collected first because RemoveNavMeshData erases from m_Instances, which would break
    // a loop over it.
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    for (const NavMeshDataInstance& instance : m_Instances)
        if (instance.data == data)
            surfaces.push_back(instance.surfaceId);
    for (int32_t id : surfaces)
        RemoveNavMeshData(id);
    for (size_t i = 0; i < m_SceneRegistry.size();)
    {
        if (m_SceneRegistry[i].data == data)
        {
            // The last entry fills the gap and i stays put, so the moved entry is tested as well.
            m_SceneRegistry[i] = m_SceneRegistry.back();
            m_SceneRegistry.pop_back();
        }
        else
            ++i;
    }
}

// Suppose the old tiles had buffers A and B with references 7 and 8, and the rebuilt list is B, C.
// Tile 0 then takes over 8, reference 7 is removed, and C is added only if addedTileIndices names
// index 1.
void NavMeshManager::UpdateNavMeshDataInstance(int32_t surfaceId, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& addedTileIndices)
{
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    if (instance == nullptr)
        return;
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();

    // Old references ordered by the address of the bytes they map, so each tile of the data finds
    // its old reference by its buffer (buffers that survived a rebuild kept their address).
    struct OldTile
    {
        const unsigned char* bytes;
        NavMeshTileRef ref;
    };
    // Copied out before tileRefs is resized and overwritten below.
    dynamic_array<OldTile> old(kMemTempAlloc);
    for (NavMeshTileRef ref : instance->tileRefs)
    {
        const NavMeshTile* tile = ref != 0 ? m_NavMesh->GetTileByRef(ref) : nullptr;
        old.push_back({tile != nullptr ? tile->data : nullptr, ref});
    }
    // The lower_bound below needs this order.
    std::sort(old.begin(), old.end(), [](const OldTile& a, const OldTile& b) { return a.bytes < b.bytes; });

    NavMeshData& data = *instance->data;
    instance->tileRefs.resize_initialized(data.m_NavMeshTiles.size(), 0);
    for (size_t i = 0; i < data.m_NavMeshTiles.size(); ++i)
    {
        const unsigned char* bytes = data.m_NavMeshTiles[i].m_MeshData.data();
        instance->tileRefs[i] = 0;
        if (bytes == nullptr)
            continue;
        auto it = std::lower_bound(old.begin(), old.end(), bytes, [](const OldTile& a, const unsigned char* b) { return a.bytes < b; });
        if (it != old.end() && it->bytes == bytes && it->ref != 0)
        {
            instance->tileRefs[i] = it->ref;
            // Zero marks the reference as claimed. What is still non-zero after the loop belongs
            // to no current tile.
            it->ref = 0;
        }
    }
    // Stale tiles leave before new ones arrive, so an old tile does not stand beside its
    // replacement.
    for (const OldTile& stale : old)
        if (stale.ref != 0)
            (void)m_NavMesh->RemoveTile(stale.ref, surfaceId, nullptr, nullptr);
    for (int32_t index : addedTileIndices)
    {
        // Indices out of range and tiles already in place are skipped, so naming an index twice
        // adds its tile once.
        if (index < 0 || size_t(index) >= data.m_NavMeshTiles.size() || instance->tileRefs[index] != 0)
            continue;
        dynamic_array<uint8_t>& bytes = data.m_NavMeshTiles[index].m_MeshData;
        if (bytes.empty())
            continue;
        NavMeshTileRef ref = 0;
        // A tile that fails to load keeps reference 0, and the rest of the update goes on.
        if (!NavMeshStatusFailed(m_NavMesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, surfaceId, &ref)))
            instance->tileRefs[index] = ref;
    }
    // The new settings are in place before the surface is carved again.
    m_NavMesh->SetSurfaceSettings(surfaceId, settings);
    NotifyNavMeshChanged(surfaceId);
}

void NavMeshManager::RemoveNavMeshDataTiles(int32_t surfaceId, const dynamic_array<int32_t>& tileIndices)
{
    if (FindInstance(surfaceId) == nullptr || m_NavMesh == nullptr)
        return;
    // Carve jobs read the data's tile list, which the rebuild changes next, even when it only adds.
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
    // By index, not by the stored bytes: a carved copy may stand in for the stored tile.
    RemoveSurfaceTiles(surfaceId, tileIndices);
}

// ---- Scenes ----

void NavMeshManager::AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return;
    int32_t surfaceId = 0;
    // The registry works as a use count. If two scenes bring the same data, the first loads it as,
    // say, surface 5 and the second only records 5 again.
    for (const SceneNavMeshDataEntry& entry : m_SceneRegistry)
    {
        if (entry.data == data)
        {
            surfaceId = entry.surfaceId;
            break;
        }
    }
    // Also reached when the entry found holds 0 from a failed load, so the load is tried again.
    if (surfaceId == 0)
        surfaceId = AddNavMeshDataAtOwnTransform(data);
    m_SceneRegistry.push_back({data, sceneHandle, surfaceId});
}

void NavMeshManager::RemoveSceneNavMeshData(int32_t sceneHandle)
{
    int32_t surfaceId = 0;
    for (size_t i = 0; i < m_SceneRegistry.size(); ++i)
    {
        if (m_SceneRegistry[i].sceneHandle == sceneHandle)
        {
            surfaceId = m_SceneRegistry[i].surfaceId;
            m_SceneRegistry[i] = m_SceneRegistry.back();
            m_SceneRegistry.pop_back();
            break;
        }
    }
    // Another entry with the same surface still needs it, so only the last one unloads the data.
    // For an unknown scene the id stays 0 and nothing is removed.
    for (const SceneNavMeshDataEntry& entry : m_SceneRegistry)
        if (entry.surfaceId == surfaceId)
            return;
    RemoveNavMeshData(surfaceId);
}

// Only the labels change: surfaces stay loaded, and a later removal must name the destination
// scene.
void NavMeshManager::MergeSceneNavMeshData(int32_t sourceScene, int32_t destinationScene)
{
    for (SceneNavMeshDataEntry& entry : m_SceneRegistry)
        if (entry.sceneHandle == sourceScene)
            entry.sceneHandle = destinationScene;
}

// Answers 0 both for an unknown surface and for one without an owner.
InstanceID NavMeshManager::GetSurfaceOwner(int32_t surfaceId) const
{
    const NavMeshDataInstance* instance = FindInstance(surfaceId);
    return instance != nullptr ? instance->ownerInstanceId : 0;
}

bool NavMeshManager::SetSurfaceOwner(int32_t surfaceId, InstanceID owner)
{
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    if (instance == nullptr)
        return false;
    instance->ownerInstanceId = owner;
    // LoadData creates the connections with user ID 0, so they must be given the owner as well.
    for (NavMeshPolyRef ref : instance->connectionRefs)
        (void)m_NavMesh->SetOffMeshConnectionUserID(ref, owner);
    return true;
}

// ---- Crowd settings ----

void NavMeshManager::SetAvoidancePredictionTime(float t)
{
    m_AvoidancePredictionTime = t > 0.0f ? t : 0.0f;  // a NaN is stored as 0
    // The crowd gets the clamped value rather than t, so both hold the same number.
    if (m_Crowd != nullptr)
        m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int n)
{
    // A negative count becomes 0: -5 is stored as 0.
    m_PathfindingIterationsPerFrame = std::max(n, 0);
    if (m_Crowd != nullptr)
        m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

// The manager keeps no copy of the cost, so without a crowd the call has no effect, and a crowd
// made later does not receive it.
void NavMeshManager::SetCrowdAreaCost(int area, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->SetDefaultAreaCost(area, cost);
}
} // namespace Tovan
