#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/ScriptBindings/AssetBundleBindings.h"
#include "Modules/AssetBundle/ScriptBindings/CachingBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"

namespace
{
bool FindBundleSceneFile(const char* sceneName, core::string& scenePath, core::string& sceneFile)
{
    AssetBundleManager* manager = GetAssetBundleManager();
    return manager != nullptr && manager->ResolveSceneInBundles(core::string(sceneName), scenePath, sceneFile);
}

// A file the bundle loads gave the persistent manager, answered from the registered bundles.
bool IsAssetBundleStreamPath(const char* path)
{
    AssetBundleManager* manager = GetAssetBundleManager();
    return manager != nullptr && std::strncmp(path, "archive:/", 9) == 0 && manager->IsSerializedFileOfRegisteredBundle(path);
}

void CollectDependencyPreloadIds(const void* dependencies, dynamic_array<int32_t>& ids)
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->CollectAndSortPreloadObjects(nullptr, *static_cast<const dynamic_array<ConstantString>*>(dependencies), ids, false, false);
}

// A bundle the game never unloaded is unloaded as the engine shuts down, before the objects go:
// destroying a bundle object does not release its mounted archive, its files or its temporary
// copy, and the objects loaded from it go before its files close, as in an unload by the game.
void UnloadBundlesAtCleanup()
{
    UnloadAllAssetBundles(true);
}
}

void InstallAssetBundleWiring()
{
    // The registry exists from the row's install to its removal, before any bundle can load.
    CreateAssetBundleManager();
    AddBindingBlockRegistration(&RegisterAssetBundleBindings);
    AddBindingBlockRegistration(&RegisterCachingBindings);
    SceneLoadingServices& services = GetSceneLoadingServices();
    InstallHook(services.findBundleSceneFile, &FindBundleSceneFile);
    InstallHook(services.isAssetBundleStream, &IsAssetBundleStreamPath);
    InstallHook(services.collectDependencyPreloadIds, &CollectDependencyPreloadIds);
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&UnloadBundlesAtCleanup);
    SetCollectLoadingObjectIDsFunction(&CollectRequestedBundleObjects);
}

void RemoveAssetBundleWiring()
{
    SetCollectLoadingObjectIDsFunction(nullptr);
    GetGlobalCallbacks().beginEngineCleanup.Unregister(&UnloadBundlesAtCleanup);
    SceneLoadingServices& services = GetSceneLoadingServices();
    ClearHook(services.findBundleSceneFile);
    ClearHook(services.isAssetBundleStream);
    ClearHook(services.collectDependencyPreloadIds);
    RemoveBindingBlockRegistration(&RegisterAssetBundleBindings);
    RemoveBindingBlockRegistration(&RegisterCachingBindings);
    DestroyAssetBundleManager();
}
