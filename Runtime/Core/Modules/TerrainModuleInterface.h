#pragma once
// What other areas ask of the terrain module through GetTerrainInterface (null while the terrain
// manager is not installed, which means "no terrain"). The module derives its implementation from
// this class; the base answers as a world without terrain would (nothing found).

#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class AwakeQueue;
struct CullResults;
struct ScriptableCullingParameters;
class LODGroupManager;
class Material;
class Mesh;
class Object;
struct SharedMeshData;

// One piece of a terrain's surface for the navigation build: its mesh (a counted reference the
// receiver takes over) and its world bounds.
struct TerrainNavMeshChunk
{
    SharedMeshData* mesh;
    float center[3];
    float extent[3];
};
typedef void (*TerrainNavMeshChunkVisitor)(const TerrainNavMeshChunk& chunk, void* userData);

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() = default;

    // The ground height of the heightmap of terrainData (null when that object is not loaded) placed
    // with its corner at heightmapPosition, at point's x and z. False for null or an object that is
    // not terrain data and when the point lies outside the terrain's x-z rectangle.
    virtual bool GetHeightmapHeight(Object* terrainData, const float heightmapPosition[3], const float point[3], float* height) const
    {
        (void)terrainData, (void)heightmapPosition, (void)point, (void)height;
        return false;
    }

    // The LOD group managers the terrain keeps for the camera's trees, written at their manager ids
    // (each below count) into managers; entries of other ids are left as they are.
    virtual void CollectTreeLODGroupStores(int32_t cameraID, LODGroupManager** managers, uint32_t count) const
    {
        (void)cameraID, (void)managers, (void)count;
    }

    // A camera's cull (or a script's) culls the active terrains into its results and its per-camera
    // scene; the camera's parameters give the view.
    virtual void CullTerrains(CullResults& cull, const ScriptableCullingParameters& camera) { (void)cull, (void)camera; }
    // Whether any terrain is active: without one the cull reads nothing of the camera's parameters.
    virtual bool HasActiveTerrains() const { return false; }

    // A scene's lightmaps appended after the present ones: the loaded terrains' indices move by
    // the offsets (baked, realtime).
    virtual void ApplyLightmapLoadOffsets(AwakeQueue& loaded, int32_t lightmapOffset, int32_t realtimeOffset)
    {
        (void)loaded, (void)lightmapOffset, (void)realtimeOffset;
    }
    // A scene's lightmaps removed: every terrain applies the two remap words of the unload.
    virtual void ApplyLightmapRemap(uint64_t lightmapRemap, uint64_t realtimeRemap) { (void)lightmapRemap, (void)realtimeRemap; }

    // The active terrains in list order, as Terrain components.
    virtual uint32_t GetActiveTerrainCount() const { return 0; }
    virtual Object* GetActiveTerrainAt(uint32_t index) const { (void)index; return nullptr; }
    // The terrain's data (null without), its position and its world bounds.
    virtual Object* GetTerrainDataOf(Object* terrain) const { (void)terrain; return nullptr; }
    virtual void GetTerrainPlacement(Object* terrain, float position[3], float boundsCenter[3], float boundsExtent[3]) const
    {
        (void)terrain;
        for (int i = 0; i < 3; ++i)
            position[i] = boundsCenter[i] = boundsExtent[i] = 0.0f;
    }
    // The mesh pieces of terrainData placed at position that cover the world box, each handed to
    // visit; their vertices are relative to position and follow the terrain collider's surface.
    virtual void GetNavMeshChunks(Object* terrainData, const float position[3], const float boundsCenter[3], const float boundsExtent[3],
                                  TerrainNavMeshChunkVisitor visit, void* userData) const
    {
        (void)terrainData, (void)position, (void)boundsCenter, (void)boundsExtent, (void)visit, (void)userData;
    }

    // What the realtime GI inputs ask of terrains. The object when its class is exactly the
    // terrain's; null otherwise.
    virtual Object* AsTerrainObject(Object* object) const { (void)object; return nullptr; }
    virtual Material* GetTerrainBaseMapMaterial(Object* terrain) const { (void)terrain; return nullptr; }
    // The unit quad in the terrain's lightmap space that the GI passes draw; null when it has none.
    virtual Mesh* GetTerrainGIQuadMesh(Object* terrain) const { (void)terrain; return nullptr; }
    // The stored 16-bit index of that kind (0 baked, 1 realtime); 0xFFFF means none.
    virtual int32_t GetTerrainLightmapIndex(Object* terrain, int32_t which) const { (void)terrain, (void)which; return 0; }
    // The lightmap scale (x, y) and offset (z, w) of that kind.
    virtual void GetTerrainLightmapScaleOffset(Object* terrain, int32_t which, float (&scaleOffset)[4]) const
    {
        (void)terrain, (void)which;
        scaleOffset[0] = scaleOffset[1] = scaleOffset[2] = scaleOffset[3] = 0.0f;
    }
};

// The terrain module's interface, or the base class's answers while the module is absent.
inline TerrainModuleInterface& GetTerrainModule()
{
    return ModuleOrNullObject(GetTerrainInterface());
}
