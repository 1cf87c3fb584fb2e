#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/ScriptBindings/AssetBundleBindings.h"
#include "Modules/AssetBundle/ScriptBindings/CachingBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include <cstring>
#include "Runtime/Unloading/AssetBundlesInterface.h"

namespace
{
// What scene loading and the unused-asset collection ask of the registered bundles.
class AssetBundles final : public AssetBundlesInterface
{
public:
    bool FindSceneFile(const char* sceneName, core::string& scenePath, core::string& sceneFile) override
    {
        AssetBundleManager* manager = GetAssetBundleManager();
        return manager != nullptr && manager->ResolveSceneInBundles(core::string(sceneName), scenePath, sceneFile);
    }
    // A file the bundle loads gave the persistent manager, answered from the registered bundles.
    bool IsBundleStream(const char* path) override
    {
        AssetBundleManager* manager = GetAssetBundleManager();
        return manager != nullptr && std::strncmp(path, "archive:/", 9) == 0 && manager->IsSerializedFileOfRegisteredBundle(path);
    }
    void CollectDependencyPreloadIds(const void* dependencies, dynamic_array<int32_t>& ids) override
    {
        if (AssetBundleManager* manager = GetAssetBundleManager())
            manager->CollectAndSortPreloadObjects(nullptr, *static_cast<const dynamic_array<ConstantString>*>(dependencies), ids, false, false);
    }
    void CollectLoadingObjectIDs(dynamic_array<InstanceID>& ids) override { CollectRequestedBundleObjects(ids); }
};
AssetBundles s_AssetBundles;

// A bundle the game never unloaded is unloaded as the engine shuts down, before the objects go:
// destroying a bundle object does not release its mounted archive, its files or its temporary
// copy, and the objects loaded from it go before its files close, as in an unload by the game.
void UnloadBundlesAtCleanup()
{
    UnloadAllAssetBundles(true);
}
}

void InstallAssetBundlesInterface()
{
    SetAssetBundlesInterface(&s_AssetBundles);
}

void RemoveAssetBundlesInterface()
{
    if (GetAssetBundlesInterface() == &s_AssetBundles)
        SetAssetBundlesInterface(nullptr);
}

void InstallAssetBundleWiring()
{
    // The registry exists from the row's install to its removal, before any bundle can load.
    CreateAssetBundleManager();
    AddBindingBlockRegistration(&RegisterAssetBundleBindings);
    AddBindingBlockRegistration(&RegisterCachingBindings);
    InstallAssetBundlesInterface();
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&UnloadBundlesAtCleanup);
}

void RemoveAssetBundleWiring()
{
    GetGlobalCallbacks().beginEngineCleanup.Unregister(&UnloadBundlesAtCleanup);
    RemoveAssetBundlesInterface();
    RemoveBindingBlockRegistration(&RegisterAssetBundleBindings);
    RemoveBindingBlockRegistration(&RegisterCachingBindings);
    DestroyAssetBundleManager();
}
