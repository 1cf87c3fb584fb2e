#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/ScriptBindings/AssetBundleBindings.h"
#include "Modules/AssetBundle/ScriptBindings/CachingBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Scene/LoadingServices.h"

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
}

void RemoveAssetBundleWiring()
{
    SceneLoadingServices& services = GetSceneLoadingServices();
    ClearHook(services.findBundleSceneFile);
    ClearHook(services.isAssetBundleStream);
    ClearHook(services.collectDependencyPreloadIds);
    RemoveBindingBlockRegistration(&RegisterAssetBundleBindings);
    RemoveBindingBlockRegistration(&RegisterCachingBindings);
    DestroyAssetBundleManager();
}
