/*
 * Turns the player's plain arguments into calls on the scene manager and the preload manager. A
 * load enters through one function, which picks the build index and the synchronous or
 * asynchronous path; the frame update then moves queued loads on, and teardown stops the preload
 * manager before deleting it. The rest plugs scene lookup, removal and insertion of root
 * transforms into the object model's hook table.
 */
#include "Runtime/Scene/SceneSystemHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

AsyncOperation* LoadSceneForPlayer(const char* scenePath, const char* levelFileName, const char* sharedAssetsFileName,
                                   int32_t loadMode, bool asynchronous)
{
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // The cast is unchecked, so loadMode must already hold a SceneLoadMode value.
    const SceneLoadMode mode = static_cast<SceneLoadMode>(loadMode);
    // The first scene replaces everything except what was made persistent before it.
    const int32_t buildIndex = mode == kSceneLoadFirstScene ? 0 : -1;
    // This has to come before both load calls, because a synchronous load is finished by the time
    // its call returns.
    if (mode == kSceneLoadFirstScene)
        manager->GetDontDestroyOnLoadScene().DetachRootTransforms();
    if (asynchronous)
        return manager->LoadSceneAsync(scenePath, levelFileName, sharedAssetsFileName, GUID(), buildIndex, mode, false, nullptr);
    manager->LoadSceneSync(scenePath, levelFileName, sharedAssetsFileName, GUID(), buildIndex, mode);
    return nullptr;
}

// Before the first scene there is no scene for run-time roots to join: make an empty active one.
void EnsureActiveSceneForPlayer()
{
    SceneManager* manager = GetSceneManagerPtr();
    if (manager != nullptr && manager->GetActiveScene() == nullptr)
        manager->CreateSceneAndActivate();
}

void ReleaseAllScenesForPlayer()
{
    if (SceneManager* manager = GetSceneManagerPtr())
        manager->UnloadAllLoadedScenes();
}

void UpdatePreloadingForPlayer()
{
    // What script finalizers let go of since the last frame is released here, on the main thread.
    ReleaseQueuedCoroutines();
    // Queued coroutines are released even without a scene manager; only the preload step depends
    // on one.
    if (GetSceneManagerPtr() != nullptr)
        GetPreloadManager().UpdatePreloading();
}

void WaitForAllAsyncOperationsForPlayer()
{
    if (GetSceneManagerPtr() != nullptr)
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
}

void StopPreloadingForPlayer()
{
    if (GetSceneManagerPtr() != nullptr)
        StopPreloadManager();
}

void DeletePreloadingForPlayer()
{
    if (GetSceneManagerPtr() != nullptr)
        DestroyPreloadManager();
}

namespace
{
Scene* GetSceneOfTransform(Transform& transform)
{
    return GetSceneOfRoot(transform);
}

// Fits AddRootTransformToScene, which takes a scene pointer, to the reference that the hook
// passes.
void AddRootTransform(Scene& scene, Transform& transform)
{
    AddRootTransformToScene(&scene, transform);
}
}

void InstallSceneSystemHooks()
{
    SceneRootHooks& roots = GetSceneRootHooks();
    InstallHook(roots.getScene, &GetSceneOfTransform);
    InstallHook(roots.removeFromScene, &RemoveTransformFromScene);
    InstallHook(roots.addRootTransform, &AddRootTransform);
}

void ClearSceneSystemHooks()
{
    ClearHooks(GetSceneRootHooks());
}
