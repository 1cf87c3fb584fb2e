#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Scene/LoadingServices.h"

namespace
{
bool FindBundleSceneFile(const char* sceneName, core::string& scenePath, core::string& sceneFile)
{
    AssetBundleManager* manager = GetAssetBundleManager();
    return manager != nullptr && manager->ResolveSceneInBundles(core::string(sceneName), scenePath, sceneFile);
}

// A file inside a mounted bundle: its name under "archive:/" is a bundle archive's.
bool IsAssetBundleStreamPath(const char* path)
{
    const char* const prefix = "archive:/";
    if (std::strncmp(path, prefix, std::strlen(prefix)) != 0)
        return false;
    return IsAssetBundleArchiveFileName(GetLastPathComponent(core::string(path)).c_str());
}

void CollectDependencyPreloadIds(const void* dependencies, dynamic_array<int32_t>& ids)
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->CollectAndSortPreloadObjects(nullptr, *static_cast<const dynamic_array<ConstantString>*>(dependencies), ids, false, false);
}
}

void InstallAssetBundleWiring()
{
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
}
