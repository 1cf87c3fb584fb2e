#pragma once
// The terrain module's one manager: the list of active terrains (enabled Terrain components on
// active game objects, in the order they were enabled) and the per-camera cull that draws them.
// Installed as the terrain interface by the terrain library's wiring row; camera culling reaches
// the cull through its terrain stage. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"

class AwakeQueue;
class GameObject;
class LODGroupManager;
struct CullingContext;
struct TerrainCameraKey;
class Terrain;
class TerrainData;
struct CullResults;
struct ScriptableCullingParameters;

class TerrainManager final : public TerrainModuleInterface
{
public:
    TerrainManager();
    ~TerrainManager() override;

    // A terrain is listed once; removing an absent one changes nothing.
    void AddTerrain(Terrain& terrain);
    void RemoveTerrain(Terrain& terrain);
    Terrain* GetActiveTerrain() const { return m_Terrains.empty() ? nullptr : m_Terrains[0]; }
    const dynamic_array<Terrain*>& GetActiveTerrains() const { return m_Terrains; }

    // Selects, stitches and queues the heightmap patches, details and trees of every terrain the
    // camera sees.
    void CullAllTerrains(const ScriptableCullingParameters& camera);
    // The near and LOD-group tree nodes of the camera's sets join a renderer scene's per-frame
    // arrays; the prepared flags then cover that scene's nodes, all clear.
    void AddTreesToRendererScene(const TerrainCameraKey& camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // The camera's tree LOD group managers at their ids (below count).
    void CollectTreeLODGroupStores(const TerrainCameraKey& camera, LODGroupManager** managers, uint32_t count) const;
    void CollectTreeLODGroupStores(int32_t cameraID, LODGroupManager** managers, uint32_t count) const override;
    void CullTerrains(CullResults& cull, const ScriptableCullingParameters& camera) override;
    bool HasActiveTerrains() const override { return !m_Terrains.empty(); }
    // The visible tree renderers of a cull not yet prepared take their wind.
    void PrepareVisibleTreeRenderers(const CullingContext& context);
    const dynamic_array<uint8_t>& GetPreparedFlags() const { return m_PreparedFlags; }

    // Lightmaps of a loaded scene appended after the present ones: the loaded terrains' indices
    // below 0xFFFE move by the offsets.
    static void OffsetLightmapIndicesOfLoadedObjects(AwakeQueue& loaded, int32_t lightmapOffset, int32_t realtimeOffset);
    // A scene's lightmaps removed: every active terrain applies the two remap words (indices from
    // the threshold to 0xFFFD move by the shift).
    void ShiftLightmapIndices(uint64_t lightmapRemap, uint64_t realtimeRemap);
    void ApplyLightmapLoadOffsets(AwakeQueue& loaded, int32_t lightmapOffset, int32_t realtimeOffset) override
    {
        OffsetLightmapIndicesOfLoadedObjects(loaded, lightmapOffset, realtimeOffset);
    }
    void ApplyLightmapRemap(uint64_t lightmapRemap, uint64_t realtimeRemap) override { ShiftLightmapIndices(lightmapRemap, realtimeRemap); }
    Object* AsTerrainObject(Object* object) const override;
    Material* GetTerrainBaseMapMaterial(Object* terrain) const override;
    Mesh* GetTerrainGIQuadMesh(Object* terrain) const override;
    int32_t GetTerrainLightmapIndex(Object* terrain, int32_t which) const override;
    void GetTerrainLightmapScaleOffset(Object* terrain, int32_t which, float (&scaleOffset)[4]) const override;

    // An active game object "Terrain" with a Transform and a Terrain drawing the data (or none).
    // No terrain collider is attached: no terrain-collider module is built.
    static GameObject* CreateTerrainGameObject(TerrainData* data);
    // Every terrain in memory that is not stored in a file loses its lightmaps.
    static void ResetLightmaps();
    // Every heightmap renderer of the active terrains gives back its device buffers; drawing makes
    // them again.
    void UnloadRendererResources();
    void ReloadRendererResources();

    // False for null, an object that is no terrain data, a point outside the terrain's x-z
    // rectangle or one that is not finite.
    bool GetHeightmapHeight(Object* terrainData, const float heightmapPosition[3], const float point[3], float* height) const override;

    // The navigation build's view of terrains: pieces of at most kNavMeshChunkCells cells a side,
    // each cell split along its diagonal from (x, z) to (x + 1, z + 1) as the collider's height
    // field is.
    static const int32_t kNavMeshChunkCells = 64;
    uint32_t GetActiveTerrainCount() const override { return uint32_t(m_Terrains.size()); }
    Object* GetActiveTerrainAt(uint32_t index) const override;
    Object* GetTerrainDataOf(Object* terrain) const override;
    void GetTerrainPlacement(Object* terrain, float position[3], float boundsCenter[3], float boundsExtent[3]) const override;
    void GetNavMeshChunks(Object* terrainData, const float position[3], const float boundsCenter[3], const float boundsExtent[3],
                          TerrainNavMeshChunkVisitor visit, void* userData) const override;

private:
    dynamic_array<Terrain*> m_Terrains;
    // One byte per per-frame node of the renderer scene being prepared.
    dynamic_array<uint8_t> m_PreparedFlags;
};

// Null while the terrain library is not wired.
TerrainManager* GetTerrainManager();
void CreateTerrainManager();
void DestroyTerrainManager();
