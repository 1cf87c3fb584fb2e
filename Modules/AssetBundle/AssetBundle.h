#pragma once
// The object that stands for one loaded asset bundle: every object of the bundle in preload
// order, the asset paths with the slice of that list each asset needs, the main asset, the
// bundle's name and the bundles it depends on. It lives in the bundle's first serialized file;
// once loaded it also holds the bundle's mounted archive and the folder its data was converted
// into. The tables that answer lookups are rebuilt after every transfer, so they always match
// the container.
#include <map>
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Internal/InstanceIDHashMap.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Transfer/ConstantString.h"
#include "Runtime/Transfer/SerializeMacros.h"

class AssetTypeFilter;

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    DECLARE_SERIALIZE(AssetInfo)
};

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

class AssetBundle : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)
public:
    typedef std::pair<const core::string, AssetInfo> Entry;
    // Keys compare as unsigned bytes, a prefix first; equal keys keep their insertion order.
    typedef std::multimap<core::string, AssetInfo, ResourcePathLess, stl_allocator<Entry, kMemDynamicArray>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundle() override;
    bool HasSpecialSerialization() const override { return true; }

    // Lookups. Only the query is normalised ('\' to '/', ASCII capitals to lower case): a path
    // is matched against the container; a name without '/' falls back to the names without
    // extension, then to the file names, as m_PathFlags allows.
    Range GetAllEntries() const { return Range(m_Container.begin(), m_Container.end()); }
    Range GetPathRange(const core::string& name) const;
    // The first object of the name's entries whose class derives from type, loading it when
    // needed; null when none.
    Object* FindAsset(const core::string& name, const RTTI* type) const;
    // Appends the asset's preload slice; false when the bundle lists no such asset. A slice that
    // reaches outside the preload table (a damaged bundle) yields nothing and logs one error.
    bool GetPreloadData(InstanceID asset, dynamic_array<int32_t>& ids) const;
    // The asset's class as its file lists it, without loading it; null when unknown.
    const RTTI* GetAssetType(InstanceID asset) const;
    void PrintContainer() const;
    // The container paths of a scene bundle; nothing for other bundles.
    void GetAllScenePaths(dynamic_array<core::string>& paths) const;

    // Loading assets on the calling thread, in one order everywhere: the MonoScript objects
    // among what the assets need, then the assets in container order, then the rest of what
    // they need; each object only when it is not in memory yet. The filter decides which entries
    // are selected and which loaded objects are returned.
    //
    // Selects the range's entries whose stored class the filter accepts (MonoBehaviour entries
    // always, their script class is checked on the loaded object), in container order: their
    // assets, and their preload slices split by whether the asset is in memory. toLoad ends
    // sorted without duplicates. With stopAtFirst the selection ends at the first match.
    void CollectAssetsToLoad(const Range& range, const AssetTypeFilter& filter, bool stopAtFirst, dynamic_array<int32_t>& toLoad,
                             dynamic_array<int32_t>& alreadyLoaded, dynamic_array<int32_t>& assets) const;
    // Appends count ids of the preload table from first; nothing for a count of 0 or less or a
    // slice outside the table.
    void AppendPreloadRange(int32_t first, int32_t count, dynamic_array<int32_t>& ids) const;
    // Appends the main asset's preload slice when it has one; answers the main asset's id.
    InstanceID CollectMainAssetPreloadObjects(dynamic_array<int32_t>& ids) const;
    // Expands the ids through this bundle and its dependencies, orders them and loads each.
    void LoadPreloadObjects(dynamic_array<int32_t>& ids, bool scriptsOnly) const;
    void LoadAssets(const Range& range, const AssetTypeFilter& filter, dynamic_array<Object*>& out, bool stopAtFirst) const;
    Object* LoadAsset(const core::string& name, const AssetTypeFilter& filter) const;
    // An empty name takes every entry.
    void LoadAssetWithSubAssets(const core::string& name, const AssetTypeFilter& filter, dynamic_array<Object*>& out) const;
    Object* GetMainAsset() const;
    // Container paths in order, a path with several entries once; nothing for a scene bundle.
    void GetAllAssetNames(dynamic_array<core::string>& names) const;

    // True when the bundle may be used; else the error names the bundle as displayed.
    bool CheckRuntimeCompatibility(const core::string& displayName, core::string& error) const;

    const char* GetAssetBundleName() const { return m_AssetBundleName.c_str(); }
    const ConstantString& GetAssetBundleNameString() const { return m_AssetBundleName; }
    const dynamic_array<ConstantString>& GetDependencies() const { return m_Dependencies; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    const AssetInfo& GetMainAssetInfo() const { return m_MainAsset; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    int32_t GetPathFlags() const { return m_PathFlags; }

    // The mounted archive and the folder of converted data, handed over by the load; the unload
    // releases both before the object goes.
    AssetBundleStorage& GetStorage() { return m_Storage; }
    AssetBundleArchive* GetArchive() const { return m_Storage.archive; }
    void SetArchive(AssetBundleArchive* archive) { m_Storage.archive = archive; }
    // A bundle-cache folder goes back to the cache on unload; any other folder is the engine's
    // own and is deleted.
    void SetDataPath(const core::string& path, bool inCache);
    const core::string& GetDataPath() const { return m_DataPathIsInCache ? m_Storage.cacheFilePath : m_Storage.engineTemporaryPath; }
    bool IsDataPathInCache() const { return m_DataPathIsInCache; }

    // For the tools and tests that build bundles.
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    void SetAssetBundleName(const char* name) { m_AssetBundleName.AssignText(name, kMemString); }
    void SetIsStreamedSceneAssetBundle(bool scenes) { m_IsStreamedSceneAssetBundle = scenes; }
    void SetPathFlags(int32_t flags) { m_PathFlags = flags; }
    void SetMainAsset(const AssetInfo& info) { m_MainAsset = info; }
    dynamic_array<PPtr<Object>>& GetPreloadTable() { return m_PreloadTable; }
    Container& GetContainer() { return m_Container; }
    dynamic_array<ConstantString>& GetDependenciesForWriting() { return m_Dependencies; }
    // Rebuilds the lookup tables from the container; every transfer ends with it.
    void BuildLookupTables();

private:
    // The short-name tables have the container's own type, so one range type answers every lookup.
    typedef Container NameLookup;
    typedef std::multimap<core::string, PPtr<Object>, ResourcePathLess, stl_allocator<std::pair<const core::string, PPtr<Object>>, kMemTempAlloc>> OldContainer;

    bool IsPreloadSliceInTable(const AssetInfo& info) const;
    // Loads the expanded ids' scripts, then the assets, then the rest of the ids.
    void LoadAroundAssets(dynamic_array<int32_t>& ids, const dynamic_array<int32_t>& assets) const;

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable{kMemDynamicArray};
    Container m_Container;
    NameLookup m_NameLookup;
    NameLookup m_FileNameLookup;
    InstanceIDHashMap<const AssetInfo*> m_AssetInfoByInstanceID{kMemSTL};
    InstanceIDHashMap<const RTTI*> m_TypeByInstanceID{kMemSTL};
    bool m_HasKeysWithoutSlash = false;
    AssetBundleStorage m_Storage;
    bool m_DataPathIsInCache = false;
    ConstantString m_AssetBundleName;
    dynamic_array<ConstantString> m_Dependencies{kMemString};
    bool m_IsStreamedSceneAssetBundle = false;
    int32_t m_PathFlags = 3;
};
