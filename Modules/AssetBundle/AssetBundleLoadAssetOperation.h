#pragma once
// An asset request on a bundle (the native side of the script's AssetBundleRequest): chooses at
// creation the bundle's assets of a name and type, loads what they need on the preload thread,
// and hands the matching assets out afterwards. The bundle manager knows every request from its
// construction to its destruction, so that the unused-asset collection keeps what finished
// requests still hold.
//
// Threads: created and read on the main thread; Perform on the preload thread, after creation.
// Reading the results before the request is done waits for every queued asynchronous load.
#include "Modules/AssetBundle/AssetTypeFilter.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Transfer/ConstantString.h"


class AssetBundleLoadAssetOperation : public LoadObjectsOperation
{
public:
    // Takes over the filter, which lives as long as the request (a script filter keeps the
    // script's type object alive that long).
    AssetBundleLoadAssetOperation(MemLabelIdentifier label, InstanceID bundleInstanceID, const ConstantString& bundleName,
                                  const core::string& assetName, AssetTypeFilter* filter);
    ~AssetBundleLoadAssetOperation() override;

    void Perform() override;
    // The first result, null when none.
    Object* GetAsset();
    void GetAllAssets(dynamic_array<Object*>& assets);

    InstanceID m_BundleInstanceID = 0;
    ConstantString m_SourceBundleName;
    core::string m_AssetName;
    AssetTypeFilter* m_Type = nullptr;
    dynamic_array<int32_t> m_AssetInstanceIDs;
    dynamic_array<int32_t> m_PreloadIDs;
    dynamic_array<int32_t> m_LoadedPreloadIDs;

private:
    friend AssetBundleLoadAssetOperation* CreateLoadAssetOperation(InstanceID bundleInstanceID, const ConstantString& bundleName,
                                                                   const core::string& assetName, AssetTypeFilter* filter, bool withSubAssets);
    void SelectAssets(bool withSubAssets);
};

// A new request on the bundle of that id (its name for messages), queued on the preload manager;
// the caller holds the first reference. A bundle already unloaded gives a request that completes
// with no results, with a warning naming it.
AssetBundleLoadAssetOperation* CreateLoadAssetOperation(InstanceID bundleInstanceID, const ConstantString& bundleName, const core::string& assetName,
                                                        AssetTypeFilter* filter, bool withSubAssets);
