#pragma once
// The process-wide registry of loaded bundles: which bundle carries a name (so that the objects
// an asset needs are found across the bundles it depends on), which bundle holds a scene and
// where its file lies in the mounted archive, which objects finished asset requests hold, and
// which bundles are loaded at all. It never owns a bundle. One reader-writer lock guards every
// table; while holding it the manager may take the object-creation lock or the persistent
// manager's lock, never the reverse.
#include <set>
#include <unordered_map>
#include <unordered_set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Transfer/ConstantString.h"

class AssetBundle;
class AssetBundleLoadAssetOperation;

// One object still to follow: the bundle to ask first and the names of the bundles to try next.
struct PreloadWorkItem
{
    int32_t id;
    AssetBundle* bundle;
    const dynamic_array<ConstantString>* dependencies;
};

class AssetBundleManager
{
public:
    struct LoadedBundle
    {
        ConstantString name;
        AssetBundle* bundle;
    };

    // Called once the bundle's object has been read and checked. A bundle of a name already
    // listed takes the name's entry; a scene path another bundle holds keeps that bundle, with
    // a warning naming both.
    void RegisterAssetBundle(AssetBundle* bundle);
    // Removes the name's entry only when it is this bundle's, and the scene entries that are.
    void UnregisterAssetBundle(AssetBundle* bundle);
    void GetLoadedAssetBundles(dynamic_array<LoadedBundle>& bundles);
    // The path is a serialized file of a registered bundle (scene bundles included), as the load
    // gave it to the persistent manager: the archive's mount path joined with the file's name.
    bool IsSerializedFileOfRegisteredBundle(const char* path);

    void AddLoadRequest(AssetBundleLoadAssetOperation* request);
    void RemoveLoadRequest(AssetBundleLoadAssetOperation* request);
    // Appends, in ascending order, every id that finished requests hold.
    void CollectRequestedObjects(dynamic_array<int32_t>& ids);

    // A scene by path ("Assets/…/x.tovan", completed as the build settings complete it) or by
    // bare name; the caller holds the lock for reading. Outputs stay as they were when nothing
    // is found.
    void FindSceneBundle(const core::string& text, AssetBundle*& bundle, core::string& scenePath);
    // The scene's path and its file inside the bundle's mounted archive; false when no loaded
    // bundle holds it or the bundle's archive lists no file.
    bool ResolveSceneInBundles(const core::string& text, core::string& scenePath, core::string& filePath);

    // Every id the given ids need, followed through the bundle's preload table and across the
    // bundles its dependency names name, then all of them (seeds included) in ascending order.
    void CollectPreloadObjects(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies, dynamic_array<int32_t>& ids, bool lockHeld);
    // Scripts first, then each file's objects in file order; with scriptsOnly only the scripts.
    // scriptCount, when given, receives how many scripts lead the list.
    void SortPreloadObjects(dynamic_array<int32_t>& ids, bool scriptsOnly, size_t* scriptCount = nullptr);
    void CollectAndSortPreloadObjects(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies, dynamic_array<int32_t>& ids, bool scriptsOnly,
                                      bool lockHeld, size_t* scriptCount = nullptr);
    // The completion of asset requests: a bundle that is gone logs "Asset bundle was already
    // unloaded." and leaves the list unchanged.
    void CollectPreloadObjectsOfBundle(int32_t bundleInstanceID, dynamic_array<int32_t>& ids, bool scriptsOnly);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    struct StringHash
    {
        size_t operator()(const core::string& text) const;
    };
    typedef std::unordered_map<core::string, AssetBundle*, StringHash> SceneMap;

    // The caller holds the lock for writing.
    AssetBundle** FindOrInsertByName(const ConstantString& name);
    AssetBundle* FindByName(const char* name);
    // The first entry whose name is not below the given one (binary search by strcmp).
    LoadedBundle* LowerBoundByName(const char* name);
    void PushUnloadedObjects(const dynamic_array<int32_t>& ids, AssetBundle* bundle, const dynamic_array<ConstantString>* dependencies,
        std::set<int32_t>& visited, dynamic_array<PreloadWorkItem>& stack) const;
    AssetBundle* FindBundleHoldingObject(AssetBundle* bundle, int32_t id, const dynamic_array<ConstantString>* dependencies,
        dynamic_array<int32_t>& scratch, bool lockHeld);

    dynamic_array<LoadedBundle> m_Bundles{kMemManager};   // sorted by strcmp of the names
    std::unordered_set<AssetBundleLoadAssetOperation*> m_Requests;
    SceneMap m_ScenePaths;
    SceneMap m_SceneNames;
    ReadWriteLock m_Lock;
};

// Made and destroyed by the bundle module's wiring row (tests make their own).
AssetBundleManager* GetAssetBundleManager();
void CreateAssetBundleManager();
void DestroyAssetBundleManager();
