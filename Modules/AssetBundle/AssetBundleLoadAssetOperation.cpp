/*
 * Carries one asset request from choosing a bundle's entries to handing out the loaded objects.
 * CreateLoadAssetOperation selects the assets first and queues the request afterwards, so Perform
 * finds its ID lists filled on the preload thread. Perform widens those lists through the bundle
 * manager and lets the base class load one of them; GetAllAssets then turns the selected IDs into
 * objects. The bundle is kept by instance ID, so one already unloaded shows up as a failed lookup
 * during selection.
 */
#include "Modules/AssetBundle/AssetBundleLoadAssetOperation.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(MemLabelIdentifier label, InstanceID bundleInstanceID, const ConstantString& bundleName,
                                                             const core::string& assetName, AssetTypeFilter* filter)
    : LoadObjectsOperation(label)
    , m_BundleInstanceID(bundleInstanceID)
    , m_SourceBundleName(bundleName)
    , m_AssetName(assetName)
    , m_Type(filter)
    , m_AssetInstanceIDs(kMemDynamicArray)
    , m_PreloadIDs(kMemThread)
    , m_LoadedPreloadIDs(kMemDynamicArray)
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->AddLoadRequest(this);
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->RemoveLoadRequest(this);
    // The request owns the filter and frees it under kMemFile, so callers must not delete it
    // themselves.
    TOVAN_DELETE(m_Type, kMemFile);
}

void AssetBundleLoadAssetOperation::SelectAssets(bool withSubAssets)
{
    Object* object = nullptr;
    if (m_BundleInstanceID != 0)
    {
        LockObjectCreation();
        object = FindObjectInIdMap(m_BundleInstanceID);
        UnlockObjectCreation();
    }
    if (object == nullptr || !object->Is<AssetBundle>() || m_Type == nullptr)
    {
        WarningStringFormat("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.", m_SourceBundleName.c_str());
        // All three ID lists stay empty, and the caller queues the request regardless, so it
        // finishes without results.
        return;
    }
    const AssetBundle& bundle = *static_cast<AssetBundle*>(object);
    const AssetBundle::Range range = m_AssetName.empty() ? bundle.GetAllEntries() : bundle.GetPathRange(m_AssetName);
    // Without sub-assets the selection stops at the first entry whose stored class matches.
    bundle.CollectAssetsToLoad(range, *m_Type, !withSubAssets, m_PreloadIDs, m_LoadedPreloadIDs, m_AssetInstanceIDs);
}

AssetBundleLoadAssetOperation* CreateLoadAssetOperation(InstanceID bundleInstanceID, const ConstantString& bundleName, const core::string& assetName,
                                                        AssetTypeFilter* filter, bool withSubAssets)
{
    AssetBundleLoadAssetOperation* operation =
        TOVAN_NEW(AssetBundleLoadAssetOperation, kMemFile)(kMemFile, bundleInstanceID, bundleName, assetName, filter);
    operation->SelectAssets(withSubAssets);
    // Queued last, because Perform may start on the other thread from here on and reads the lists
    // SelectAssets filled.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void AssetBundleLoadAssetOperation::Perform()
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
    {
        manager->CollectPreloadObjectsOfBundle(m_BundleInstanceID, m_PreloadIDs, false);
        // These belong to assets that were in memory at selection. They are expanded and kept on
        // the request, but not passed on for loading.
        manager->CollectPreloadObjectsOfBundle(m_BundleInstanceID, m_LoadedPreloadIDs, false);
    }
    // Copied, not moved, so the request still knows the IDs after the load.
    GetIdsToLoad().assign(m_PreloadIDs.begin(), m_PreloadIDs.end());
    LoadObjectsOperation::Perform();
}

void AssetBundleLoadAssetOperation::GetAllAssets(dynamic_array<Object*>& assets)
{
    if (!IsDone())
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    for (int32_t id : m_AssetInstanceIDs)
    {
        Object* object = DereferenceInstanceID(id);
        // Objects are judged by their real class here, so script objects selected without a match
        // drop out, as do IDs that no longer give an object.
        if (object != nullptr && m_Type != nullptr && m_Type->MatchesObject(*object))
            assets.push_back(object);
    }
}

Object* AssetBundleLoadAssetOperation::GetAsset()
{
    dynamic_array<Object*> assets(kMemTempAlloc);
    GetAllAssets(assets);
    return assets.empty() ? nullptr : assets[0];
}
