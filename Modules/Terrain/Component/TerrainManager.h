#pragma once
// The terrain module's one manager: the list of active terrains (enabled Terrain components on
// active game objects, in the order they were enabled) and the per-camera cull that draws them.
// Installed as the terrain interface by the terrain library's wiring row; camera culling reaches
// the cull through its terrain stage. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"

class AwakeQueue;
class GameObject;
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

    // Selects, stitches and queues the heightmap patches of every terrain the camera sees.
    void CullAllTerrains(const ScriptableCullingParameters& camera);

    // Lightmaps of a loaded scene appended after the present ones: the loaded terrains' indices
    // below 0xFFFE move by the offsets.
    static void OffsetLightmapIndicesOfLoadedObjects(AwakeQueue& loaded, int32_t lightmapOffset, int32_t realtimeOffset);
    // A scene's lightmaps removed: every active terrain applies the two remap words (indices from
    // the threshold to 0xFFFD move by the shift).
    void ShiftLightmapIndices(uint64_t lightmapRemap, uint64_t realtimeRemap);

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

private:
    dynamic_array<Terrain*> m_Terrains;
};

// Null while the terrain library is not wired.
TerrainManager* GetTerrainManager();
void CreateTerrainManager();
void DestroyTerrainManager();
