#pragma once
// A scene's navigation settings: the navmesh data baked for the scene. Loading the object does
// nothing; a scene-loaded callback hands the data to the navmesh manager and a scene-unloaded
// callback takes it out again. The class's set-up makes the navmesh manager and registers those
// callbacks; its clean-up undoes both.
#include "Modules/AI/NavMeshData.h"
#include "Runtime/Objects/GameManager.h"

struct GarbageCollectorState;

namespace Tovan
{
class NavMeshSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager)
public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    // Whether the data reference resolves to a live object.
    bool GameManagerQuery() const override { return HasValidNavMeshData(); }
    bool HasValidNavMeshData() const;

    PPtr<NavMeshData> m_NavMeshData;
};

// The settings of the current scene (the scene settings slot), or null.
NavMeshSettings* GetNavMeshSettings();

// The callbacks the class registers.
void OnSceneUnloadedNavMesh(int32_t sceneHandle);
void OnSceneLoadedNavMesh(int32_t sceneHandle, void* loadedObjects, int32_t loadMode);
void KeepNavMeshDataLoaded(GarbageCollectorState& state);
void OnScenesMergedNavMesh(int32_t sourceScene, int32_t destinationScene);
} // namespace Tovan
