#pragma once
// The asset that holds everything a terrain draws and collides with: its texture layers
// (SplatDatabase), trees (TreeDatabase), detail objects (DetailDatabase) and heightmap. Any
// number of terrains may use one; their game objects are its users, and every change is announced
// to them with a set of change flags and the message "OnTerrainChanged". Main thread, except the
// threaded awake, which touches the splat and detail databases only.
#include "Modules/Terrain/Data/DetailDatabase.h"
#include "Modules/Terrain/Data/SplatDatabase.h"
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Runtime/Objects/NamedObject.h"

class GameObject;

// Objects the terrain makes for its own use (base maps, material copies): hidden, never saved,
// never unloaded.
const uint32_t kTerrainEngineObjectHideFlags = 61;

// The changes announced to users (values beside the heightmap's own in HeightmapOwner.h).
enum TerrainDataChangedFlags : uint32_t
{
    kTerrainChangedTreeInstances = 2,
    kTerrainChangedWholeData = 8,
    kTerrainChangedDetailLayers = 16,
    kTerrainChangedWillBeDestroyed = 256,
};

class TerrainData final : public NamedObject, public HeightmapOwner
{
    DECLARE_OBJECT_CLASS(TerrainData, NamedObject)
public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;

    bool HasUser(const GameObject* user) const;
    void AddUser(const GameObject* user);
    void RemoveUser(const GameObject* user);
    const dynamic_array<int32_t>& GetUsers() const { return m_Users; }
    void NotifyUsers(uint32_t changedFlags) override;
    void NotifyTreeInstanceChanged(int32_t instanceIndex);

    void SetPatchBoundsMultiplier(const Vector3f& multiplier);
    Vector3f GetPatchBoundsMultiplier() const override { return m_PatchBoundsMultiplier; }
    int32_t GetHeightmapOwnerInstanceID() const override { return GetInstanceID(); }

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    // Game object instance ids, ascending, each once; not stored.
    dynamic_array<int32_t> m_Users;
    Vector3f m_PatchBoundsMultiplier;
};

// Destroys every live terrain data asset at once; engine clean-up calls it, through the global
// callbacks, before it destroys the remaining objects.
void DestroyAllTerrainData();
