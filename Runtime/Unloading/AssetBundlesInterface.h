#pragma once
// What scene loading and the unused-asset collection ask of the asset-bundle module, which may be
// absent. The module stores its implementation with SetAssetBundlesInterface from its wiring row's
// install to its removal; while it does not, this base class answers as no bundle is loaded.
// Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transfer/InstanceID.h"

class AssetBundlesInterface
{
public:
    virtual ~AssetBundlesInterface() = default;
    // The scene of that name in a loaded bundle: its path and its stream file; false when no
    // bundle has it.
    virtual bool FindSceneFile(const char* sceneName, core::string& scenePath, core::string& sceneFile)
    {
        (void)sceneName;
        (void)scenePath;
        (void)sceneFile;
        return false;
    }
    // Whether the path is a serialized file of a loaded bundle.
    virtual bool IsBundleStream(const char* path)
    {
        (void)path;
        return false;
    }
    // Adds the preload objects of the bundles a scene depends on (its list of dependency names).
    virtual void CollectDependencyPreloadIds(const void* dependencies, dynamic_array<int32_t>& ids)
    {
        (void)dependencies;
        (void)ids;
    }
    // The instance ids that bundle requests hold, which an unused-asset collection keeps.
    virtual void CollectLoadingObjectIDs(dynamic_array<InstanceID>& ids) { (void)ids; }
};

// The asset-bundle module's interface, or the base class's answers while it is absent.
AssetBundlesInterface& GetAssetBundles();
