#include "Runtime/Scene/SceneSystemHooks.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

namespace
{
AsyncOperation* LoadSceneForPlayer(const char* scenePath, const char* levelFileName, const char* sharedAssetsFileName,
                                   int32_t loadMode, bool asynchronous)
{
    SceneManager& manager = GetSceneManager();
    const SceneLoadMode mode = static_cast<SceneLoadMode>(loadMode);
    // The first scene replaces everything except what was made persistent before it.
    const int32_t buildIndex = mode == kSceneLoadFirstScene ? 0 : -1;
    if (mode == kSceneLoadFirstScene)
        manager.GetDontDestroyOnLoadScene().DetachRootTransforms();
    if (asynchronous)
        return manager.LoadSceneAsync(scenePath, levelFileName, sharedAssetsFileName, GUID(), buildIndex, mode, false, nullptr);
    manager.LoadSceneSync(scenePath, levelFileName, sharedAssetsFileName, GUID(), buildIndex, mode);
    return nullptr;
}

// Before the first scene there is no scene for run-time roots to join: make an empty active one.
void EnsureActiveScene()
{
    SceneManager& manager = GetSceneManager();
    if (manager.GetActiveScene() == nullptr)
        manager.CreateSceneAndActivate();
}

void ReleaseAllScenes()
{
    GetSceneManager().UnloadAllLoadedScenes();
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void WaitForAllAsyncOperations()
{
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
}

Scene* GetSceneOfTransform(Transform& transform)
{
    return GetSceneOfRoot(transform);
}

void AddRootTransform(Scene& scene, Transform& transform)
{
    AddRootTransformToScene(&scene, transform);
}
}

void InstallSceneSystemHooks()
{
    PlayerSceneHooks player;
    player.loadScene = &LoadSceneForPlayer;
    player.updateActiveScene = &EnsureActiveScene;
    player.releaseAllScenes = &ReleaseAllScenes;
    player.updatePreloading = &UpdatePreloading;
    player.waitForAllAsyncOperations = &WaitForAllAsyncOperations;
    player.stopPreloadManager = &StopPreloadManager;
    player.deletePreloadManager = &DestroyPreloadManager;
    SetPlayerSceneHooks(player);

    SceneRootHooks& roots = GetSceneRootHooks();
    roots.getScene = &GetSceneOfTransform;
    roots.removeFromScene = &RemoveTransformFromScene;
    roots.addRootTransform = &AddRootTransform;
}

void ClearSceneSystemHooks()
{
    SetPlayerSceneHooks(PlayerSceneHooks());
    GetSceneRootHooks() = SceneRootHooks();
}
