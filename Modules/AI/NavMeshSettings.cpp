/*
 * Ties the navmesh manager to the coming and going of scenes. InitializeClass creates the manager
 * and registers four global callbacks, through which a scene's navmesh data is added on load,
 * removed on unload, handed over when scenes merge and kept alive while unused assets are
 * collected. The handlers look the manager up on each call and do nothing without one.
 * CleanupClass unregisters them before it destroys the manager.
 */
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(NavMeshSettings,
    {.persistentTypeID = 196, .callbacks = {.initialize = NavMeshSettings::InitializeClass, .cleanup = NavMeshSettings::CleanupClass}})

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_NavMeshData);
}
IMPLEMENT_TRANSFERS(NavMeshSettings)

NavMeshSettings* GetNavMeshSettings()
{
    return static_cast<NavMeshSettings*>(GetManagerFromContext(kNavMeshSettingsSlot));
}

bool NavMeshSettings::HasValidNavMeshData() const
{
    // An id of 0 means no data is assigned; an assigned id can still fail to lead to an object, so
    // both are tested.
    return m_NavMeshData.GetInstanceID() != 0 && m_NavMeshData.Get() != nullptr;
}

void NavMeshSettings::InitializeClass()
{
    // The manager is created before the callbacks are registered, so the handlers have one to work
    // on from their first call.
    CreateNavMeshManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didUnloadScene.Register(OnSceneUnloadedNavMesh);
    callbacks.beforeLoadedSceneAwake.Register(OnSceneLoadedNavMesh);
    callbacks.collectUnusedAssetRoots.Register(KeepNavMeshDataLoaded);
    callbacks.didMergeScenes.Register(OnScenesMergedNavMesh);
}

void NavMeshSettings::CleanupClass()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didUnloadScene.Unregister(OnSceneUnloadedNavMesh);
    callbacks.beforeLoadedSceneAwake.Unregister(OnSceneLoadedNavMesh);
    callbacks.collectUnusedAssetRoots.Unregister(KeepNavMeshDataLoaded);
    callbacks.didMergeScenes.Unregister(OnScenesMergedNavMesh);
    // Comes last, when none of these callbacks can reach the manager any more.
    DestroyNavMeshManager();
}

void OnSceneUnloadedNavMesh(int32_t sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveSceneNavMeshData(sceneHandle);
}

void OnSceneLoadedNavMesh(int32_t sceneHandle, void* loadedObjects, int32_t loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    NavMeshSettings* settings = nullptr;
    // An additive load leaves the current scene's settings in place: the loaded scene's own are
    // among its objects.
    if (loadMode == kSceneLoadAdditive)
    {
        const AwakeQueue* queue = static_cast<const AwakeQueue*>(loadedObjects);
        // Stops at the first settings object: the break leaves the current list, and the test on
        // settings ends the walk over the others. A null queue skips the search.
        for (int list = 0; queue != nullptr && list < AwakeQueue::kListCount && settings == nullptr; ++list)
            for (const AwakeQueueItem& item : queue->GetList(list))
                if (item.instanceID != 0 && item.object != nullptr && item.object->Is<NavMeshSettings>())
                {
                    settings = static_cast<NavMeshSettings*>(item.object);
                    break;
                }
    }
    else
        settings = GetNavMeshSettings();
    // Also ends an additive load whose scene brought no settings object of its own; the current
    // scene's settings are not used in its place.
    if (settings == nullptr || settings->m_NavMeshData.GetInstanceID() == 0)
        return;
    manager->AddSceneNavMeshData(sceneHandle, settings->m_NavMeshData.Get());
}

// The data of each instance held by the manager is marked as reachable, so that collecting unused
// assets does not unload data the live mesh still uses, even if no other object refers to it.
void KeepNavMeshDataLoaded(GarbageCollectorState& state)
{
    const NavMeshManager* manager = GetNavMeshManager();
    for (int i = 0; manager != nullptr && i < manager->GetDataInstanceCount(); ++i)
        MarkObjectReachable(manager->GetDataInstanceData(i)->GetInstanceID(), state);
}

void OnScenesMergedNavMesh(int32_t sourceScene, int32_t destinationScene)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->MergeSceneNavMeshData(sourceScene, destinationScene);
}
} // namespace Tovan
