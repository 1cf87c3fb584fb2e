/*
 * Holds the terrain asset together by passing load, checking and clean-up on to its splat, tree
 * and detail databases and its heightmap. Loading has two steps: the threaded awake prepares the
 * splat and detail textures, then the later awake finishes the databases, tells the users and
 * rebuilds the physics height field. Users are kept as sorted instance ids, which every lookup
 * relies on, and a change reaches them as one message that carries its flags.
 */
#include "Modules/Terrain/Data/TerrainData.h"
#include <algorithm>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The same function pointer is registered here and taken out in CleanupTerrainDataClass, so the
// two must stay a pair.
void InitializeTerrainDataClass()
{
    if (!GetGlobalCallbacks().didDestroyObjectsAtCleanup.Register(&DestroyAllTerrainData))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
}

void CleanupTerrainDataClass()
{
    GetGlobalCallbacks().didDestroyObjectsAtCleanup.Unregister(&DestroyAllTerrainData);
}
} // namespace

IMPLEMENT_OBJECT_CLASS(TerrainData, {.persistentTypeID = 156, .awakeQueueList = kAwakeQueueTerrainData,
                                     .callbacks = {.initialize = InitializeTerrainDataClass, .cleanup = CleanupTerrainDataClass}})
IMPLEMENT_TRANSFERS(TerrainData)

TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_SplatDatabase(this),
      m_TreeDatabase(this),
      m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this),
      m_Users(kMemTerrain),
      m_PatchBoundsMultiplier(1.0f, 1.0f, 1.0f)
{
}

TerrainData::~TerrainData() = default;

// The tree database has no entry of its own here, though its instances do survive a round trip.
// Users and the patch bounds multiplier are not stored either, so a loaded asset starts with no
// users and a multiplier of 1.
template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_SplatDatabase, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_DetailDatabase, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_Heightmap, kHideInEditorMask);
}

void TerrainData::MainThreadCleanup()
{
    // Users are told first, while the base maps, materials and atlas they may still be using
    // exist.
    NotifyUsers(kTerrainChangedWillBeDestroyed);
    m_SplatDatabase.DestroyBasemaps();
    m_TreeDatabase.ReleasePrototypeMaterials();
    m_DetailDatabase.DestroyAtlas();
    Super::MainThreadCleanup();
}

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.SetupPreloadTextureAtlas();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    // Told only after all three databases are refreshed, so that a user reacting to the message
    // finds the new state.
    NotifyUsers(kTerrainChangedWholeData);
    m_Heightmap.RecreatePhysicsHeightField();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.CheckConsistency();
    m_SplatDatabase.CheckConsistency();
}

// The binary search depends on AddUser keeping the ids ascending. A null user is looked up as id
// 0.
bool TerrainData::HasUser(const GameObject* user) const
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    return std::binary_search(m_Users.begin(), m_Users.end(), id);
}

void TerrainData::AddUser(const GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    // With ids 3 and 7, adding 5 finds the place of 7 and inserts before it; adding 7 finds itself
    // and changes nothing.
    if (place == m_Users.end() || *place != id)
        m_Users.insert(place, id);
}

void TerrainData::RemoveUser(const GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    int32_t* place = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (place != m_Users.end() && *place == id)
        m_Users.erase(place);
}

void TerrainData::NotifyUsers(uint32_t changedFlags)
{
    // A copy: a user may leave the list while it is told.
    const dynamic_array<int32_t> users(m_Users);
    for (int32_t id : users)
    {
        // Id 0 is what AddUser stores for a null user, so there is nobody to tell.
        if (id == 0)
            continue;
        Object* object = DereferenceInstanceID(id);
        // The list holds ids and not pointers, so a user destroyed without RemoveUser is skipped
        // here.
        if (object == nullptr || !object->IsDerivedFrom(GameObject::GetTypeStatic()))
            continue;
        MessageData data(GetIntMessageParameterType(), int32_t(changedFlags));
        static_cast<GameObject*>(object)->SendMessageAny(kOnTerrainChanged, data);
    }
}

void TerrainData::NotifyTreeInstanceChanged(int32_t)
{
    NotifyUsers(kTerrainChangedTreeInstances);
}

void TerrainData::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    m_PatchBoundsMultiplier = multiplier;
    NotifyUsers(kTerrainChangedHeightmap);
}

void DestroyAllTerrainData()
{
    dynamic_array<Object*, 16> all(kMemTempAlloc);
    // The assets are gathered before the first is destroyed, so the search never runs over a
    // changing set.
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), all);
    for (Object* data : all)
        DestroySingleObject(data);
}
