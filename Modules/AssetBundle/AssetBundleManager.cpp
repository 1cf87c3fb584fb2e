/*
 * Fills and empties the bundle tables as bundles register and unregister, and answers name, scene
 * and preload lookups from them. A preload query starts from seed ids: each id is popped from a
 * stack, the bundle holding it is found, and the ids in its preload entry are pushed unless
 * already seen. The collected ids are then ordered by where the persistent manager says they are
 * stored. The private name lookups and FindSceneBundle take no lock themselves, so their callers
 * must hold m_Lock; the preload walk is told through lockHeld whether it is held.
 */
#include "Modules/AssetBundle/AssetBundleManager.h"
#include <algorithm>
#include <cstring>
#include <xxhash.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleLoadAssetOperation.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// Null until CreateAssetBundleManager runs and again after DestroyAssetBundleManager, so
// GetAssetBundleManager can return null.
AssetBundleManager* s_Manager = nullptr;


// "Assets/Levels/Main.tovan" gives "Main". Registration, removal and lookup go through this one
// function, so their keys agree.
core::string SceneNameOf(const core::string& path)
{
    return RemovePathExtension(GetLastPathComponent(path));
}

// Id 0 stands for no object, and an id that now belongs to an object of another type counts as
// gone. On failure bundle is set to null, not left as it was.
bool IsLiveBundle(int32_t id, AssetBundle*& bundle)
{
    Object* object = id != 0 ? FindObjectInIdMap(id) : nullptr;
    bundle = object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
    return bundle != nullptr;
}

// The id map is read under the object-creation lock. Callers may hold m_Lock here, which is the
// permitted order of the two locks.
bool IsLoaded(int32_t id)
{
    LockObjectCreation();
    const bool loaded = FindObjectInIdMap(id) != nullptr;
    UnlockObjectCreation();
    return loaded;
}
}

AssetBundleManager* GetAssetBundleManager()
{
    return s_Manager;
}

// A second call keeps the existing manager and its tables.
void CreateAssetBundleManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW(AssetBundleManager, kMemManager)();
}

void DestroyAssetBundleManager()
{
    TOVAN_DELETE(s_Manager, kMemManager);
    // Cleared so that a later CreateAssetBundleManager makes a new manager instead of keeping a
    // dangling pointer.
    s_Manager = nullptr;
}

// Both scene tables use this hash. The seed only has to be the same for every call, since the
// hashes are not stored outside the tables.
size_t AssetBundleManager::StringHash::operator()(const core::string& text) const
{
    return XXH32(text.data(), text.size(), 0x8F37154B);
}

// Returns the end of the array when every name is below the given one, so callers must test for
// the end and then for equality. With "a" and "c" listed, "b" yields the entry of "c", which is
// also where "b" has to be inserted to keep the order.
AssetBundleManager::LoadedBundle* AssetBundleManager::LowerBoundByName(const char* name)
{
    return std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name,
        [](const LoadedBundle& entry, const char* key) { return std::strcmp(entry.name.c_str(), key) < 0; });
}

// A new entry starts with a null bundle, which the caller must fill before releasing the lock. The
// returned pointer points into m_Bundles and is good only until the next insertion or removal.
AssetBundle** AssetBundleManager::FindOrInsertByName(const ConstantString& name)
{
    LoadedBundle* it = LowerBoundByName(name.c_str());
    if (it == m_Bundles.end() || std::strcmp(it->name.c_str(), name.c_str()) != 0)
        it = m_Bundles.insert(it, LoadedBundle{name, nullptr});
    return &it->bundle;
}

AssetBundle* AssetBundleManager::FindByName(const char* name)
{
    const LoadedBundle* it = LowerBoundByName(name);
    return it != m_Bundles.end() && std::strcmp(it->name.c_str(), name) == 0 ? it->bundle : nullptr;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    // Gathered before the lock, so that no string is copied under it.
    dynamic_array<core::string> scenes(kMemTempAlloc);
    bundle->GetAllScenePaths(scenes);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Streamed scene bundles are reachable only through their scenes, so the name table gets no
    // entry for them.
    if (!bundle->IsStreamedSceneAssetBundle())
        *FindOrInsertByName(bundle->GetAssetBundleNameString()) = bundle;
    for (const core::string& path : scenes)
    {
        // emplace leaves an existing entry alone, so the first bundle to register a path keeps it.
        auto inserted = m_ScenePaths.emplace(path, bundle);
        if (inserted.second)
        {
            // Bare names can collide where paths do not: "Assets/A/Main.tovan" and
            // "Assets/B/Main.tovan" both give "Main", and the name stays with the bundle that
            // registered it first.
            m_SceneNames.emplace(SceneNameOf(path), bundle);
            continue;
        }
        WarningStringFormat("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.",
            path.c_str(), bundle->GetName(), inserted.first->second->GetName());
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    dynamic_array<core::string> scenes(kMemTempAlloc);
    bundle->GetAllScenePaths(scenes);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->IsStreamedSceneAssetBundle())
    {
        const char* name = bundle->GetAssetBundleName();
        LoadedBundle* it = LowerBoundByName(name);
        // A later bundle of the same name took the entry: it stays.
        if (it != m_Bundles.end() && std::strcmp(it->name.c_str(), name) == 0 && it->bundle == bundle)
            m_Bundles.erase(it);
    }
    // Each scene entry is compared with this bundle before removal, because registration may have
    // left the path or the bare name with another bundle.
    for (const core::string& path : scenes)
    {
        auto byPath = m_ScenePaths.find(path);
        if (byPath != m_ScenePaths.end() && byPath->second == bundle)
            m_ScenePaths.erase(byPath);
        auto byName = m_SceneNames.find(SceneNameOf(path));
        if (byName != m_SceneNames.end() && byName->second == bundle)
            m_SceneNames.erase(byName);
    }
}

void AssetBundleManager::GetLoadedAssetBundles(dynamic_array<LoadedBundle>& bundles)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Replaces the caller's list with a copy of the entries, so it can be walked after the lock is
    // released. The bundle pointers in it are still not owned.
    bundles.assign(m_Bundles.begin(), m_Bundles.end());
}

namespace
{
// Rebuilds each serialized file's full path from the mount path and compares it exactly with the
// given one. A null bundle or one without an archive holds nothing. The scratch string is passed
// in so that one buffer serves every file of every bundle.
bool ArchiveHoldsSerializedFile(const AssetBundle* bundle, const char* path, core::string& scratch)
{
    const AssetBundleArchive* archive = bundle != nullptr ? bundle->GetArchive() : nullptr;
    if (archive == nullptr)
        return false;
    const char* mount = archive->GetMountPath();
    for (size_t i = 0; i < archive->GetFileCount(); ++i)
    {
        const AssetBundleArchive::FileEntry entry = archive->GetFile(i);
        if ((entry.flags & AssetBundleArchive::kSerializedFileFlag) == 0)
            continue;
        scratch.clear();
        JoinPathInto(mount, std::strlen(mount), entry.name, std::strlen(entry.name), scratch);
        if (scratch == path)
            return true;
    }
    return false;
}
}

bool AssetBundleManager::IsSerializedFileOfRegisteredBundle(const char* path)
{
    core::string scratch(kMemTempAlloc);
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (const LoadedBundle& loaded : m_Bundles)
        if (ArchiveHoldsSerializedFile(loaded.bundle, path, scratch))
            return true;
    // Scene bundles are not listed by name; their scenes name them.
    for (const SceneMap::value_type& scene : m_ScenePaths)
        if (ArchiveHoldsSerializedFile(scene.second, path, scratch))
            return true;
    return false;
}

void AssetBundleManager::AddLoadRequest(AssetBundleLoadAssetOperation* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.insert(request);
}

void AssetBundleManager::RemoveLoadRequest(AssetBundleLoadAssetOperation* request)
{
    if (request == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.erase(request);
}

void AssetBundleManager::CollectRequestedObjects(dynamic_array<int32_t>& ids)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    if (m_Requests.empty())
        return;
    // The set drops ids held by several requests and supplies the ascending order: requests
    // holding 7, 3 and 3, 9 append 3, 7, 9. Ids already in the caller's list are neither removed
    // nor merged.
    std::set<int32_t> held;
    for (const AssetBundleLoadAssetOperation* request : m_Requests)
    {
        if (!request->IsDone())
            continue;
        held.insert(request->m_PreloadIDs.begin(), request->m_PreloadIDs.end());
        held.insert(request->m_LoadedPreloadIDs.begin(), request->m_LoadedPreloadIDs.end());
    }
    for (int32_t id : held)
        ids.push_back(id);
}

// Text with a slash is looked up as a path, other text as a bare scene name. Neither branch takes
// the lock.
void AssetBundleManager::FindSceneBundle(const core::string& text, AssetBundle*& bundle, core::string& scenePath)
{
    if (text.find('/') != core::string::npos)
    {
        // "Assets/Main.tovan" is used as it stands, while "Levels/Main" is first completed by the
        // build settings. The 6 is the length of ".tovan".
        const bool complete = text.size() > 6 && StartsWithIgnoreCase(text.c_str(), "Assets/") && EndsWithIgnoreCase(text.c_str(), text.size(), ".tovan", 6);
        const core::string key = complete ? text : BuildSettings::GetScenePathFromName(text);
        auto found = m_ScenePaths.find(key);
        if (found != m_ScenePaths.end())
        {
            bundle = found->second;
            scenePath = found->first;
        }
        return;
    }
    auto found = m_SceneNames.find(text);
    if (found == m_SceneNames.end())
        return;
    // The name table gives only the bundle, so its entries are searched for the path. The bundle
    // is set before the search, so it is returned even if no entry matches and scenePath stays
    // unchanged.
    bundle = found->second;
    const AssetBundle::Range all = bundle->GetAllEntries();
    for (auto it = all.first; it != all.second; ++it)
    {
        const core::string name = SceneNameOf(it->first);
        if (name.size() == text.size() && StrICmp(name.c_str(), text.c_str()) == 0)
        {
            scenePath = it->first;
            return;
        }
    }
}

// On false, filePath is untouched, but scenePath may already be set when the bundle was found and
// its archive was missing or empty.
bool AssetBundleManager::ResolveSceneInBundles(const core::string& text, core::string& scenePath, core::string& filePath)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    AssetBundle* bundle = nullptr;
    FindSceneBundle(text, bundle, scenePath);
    AssetBundleArchive* archive = bundle != nullptr ? bundle->GetArchive() : nullptr;
    if (archive == nullptr || archive->GetFileCount() == 0)
        return false;
    // The first file's name determines the mount folder. With a first file
    // "BuildPlayer-Main.sharedAssets" and the text "Assets/Main.tovan", the folder is
    // "archive:/BuildPlayer-Main/" and the file in it "BuildPlayer-Main".
    const AssetBundleArchive::FileEntry first = archive->GetFile(0);
    filePath = JoinPath(GetArchiveMountPath(first.name), core::string("BuildPlayer-") + SceneNameOf(text));
    return true;
}

void AssetBundleManager::PushUnloadedObjects(const dynamic_array<int32_t>& ids, AssetBundle* bundle, const dynamic_array<ConstantString>* dependencies,
    std::set<int32_t>& visited, dynamic_array<PreloadWorkItem>& stack) const
{
    for (int32_t id : ids)
    {
        // Marking an id on first sight ends cycles and drops duplicates. Loaded ids are marked as
        // well, so they appear in the final list although they are not followed.
        if (!visited.insert(id).second)
            continue;
        // A loaded object needs nothing more: what it references is loaded too.
        if (!IsLoaded(id))
            stack.push_back(PreloadWorkItem{id, bundle, dependencies});
    }
}

// Asks the given bundle first, then the dependencies in stored order; the first one with preload
// data for the id wins, and scratch receives that data. Names with no registered bundle are passed
// over, and null means nobody holds the id.
AssetBundle* AssetBundleManager::FindBundleHoldingObject(AssetBundle* bundle, int32_t id, const dynamic_array<ConstantString>* dependencies,
    dynamic_array<int32_t>& scratch, bool lockHeld)
{
    // A caller already holding the lock must pass lockHeld as true, so that the lock is neither
    // taken twice nor released from under the caller.
    if (!lockHeld)
        m_Lock.ReadLock();
    AssetBundle* holder = nullptr;
    if (bundle != nullptr && bundle->GetPreloadData(id, scratch))
        holder = bundle;
    else if (dependencies != nullptr)
    {
        for (const ConstantString& name : *dependencies)
        {
            AssetBundle* candidate = FindByName(name.c_str());
            if (candidate != nullptr && candidate->GetPreloadData(id, scratch))
            {
                holder = candidate;
                break;
            }
        }
    }
    if (!lockHeld)
        m_Lock.ReadUnlock();
    return holder;
}

// If seed 1 needs 2 and 3, and 3 needs 1, then 1 is popped, 2 and 3 are pushed, and the second
// sight of 1 is ignored; the result is 1, 2, 3.
void AssetBundleManager::CollectPreloadObjects(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies, dynamic_array<int32_t>& ids, bool lockHeld)
{
    std::set<int32_t> visited;
    dynamic_array<PreloadWorkItem> stack(kMemDynamicArray);
    dynamic_array<int32_t> scratch(kMemTempAlloc);
    PushUnloadedObjects(ids, bundle, &dependencies, visited, stack);
    while (!stack.empty())
    {
        // Copied, not referenced, because the pop and later pushes would invalidate a reference
        // into the stack.
        const PreloadWorkItem item = stack.back();
        stack.pop_back();
        // The lock is let go between items, so a registration may come in between.
        AssetBundle* holder = FindBundleHoldingObject(item.bundle, item.id, item.dependencies, scratch, lockHeld);
        // The new ids are searched from the holder with its own dependency names, not those of the
        // bundle the walk began with. An id without a holder stays in the result but leads no
        // further.
        if (holder != nullptr)
            PushUnloadedObjects(scratch, holder, &holder->GetDependencies(), visited, stack);
        scratch.clear();
    }
    // Nothing is lost by clearing, since the seeds were the first ids put into visited.
    ids.clear();
    for (int32_t id : visited)
        ids.push_back(id);
}

void AssetBundleManager::SortPreloadObjects(dynamic_array<int32_t>& ids, bool scriptsOnly, size_t* scriptCount)
{
    // Set before the early return, so an empty list also reports zero scripts.
    if (scriptCount != nullptr)
        *scriptCount = 0;
    if (ids.empty())
        return;
    struct PreloadSortEntry
    {
        int32_t id;
        int32_t fileIndex;
        int64_t localIdentifier;
        int32_t scriptKey;
    };
    dynamic_array<PersistentManager::StoredObjectLocation> locations(kMemTempAlloc);
    // Initialised so that the sort reads defined values even when there is no persistent manager
    // to fill them.
    locations.resize_initialized(ids.size());
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->GetStoredObjectLocations(ids.data(), ids.size(), locations.data());
    const RTTI* monoScript = FindTypeByName("MonoScript");
    dynamic_array<PreloadSortEntry> entries(kMemTempAlloc);
    entries.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Scripts get -1 and everything else 0, so ascending order puts scripts first. If the
        // MonoScript type is not found, nothing counts as a script and scriptsOnly empties the
        // list.
        const int32_t scriptKey = monoScript != nullptr && locations[i].type == monoScript ? -1 : 0;
        if (scriptsOnly && scriptKey == 0)
            continue;
        entries.push_back(PreloadSortEntry{ids[i], locations[i].serializedFileIndex, locations[i].localIdentifier, scriptKey});
    }
    // A script in file 2 precedes objects of file 0 with local identifiers 9 and 4, which follow
    // as 4, 9; scriptCount becomes 1.
    std::sort(entries.begin(), entries.end(), [](const PreloadSortEntry& a, const PreloadSortEntry& b) {
        if (a.scriptKey != b.scriptKey)
            return a.scriptKey < b.scriptKey;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localIdentifier < b.localIdentifier;
    });
    ids.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ids[i] = entries[i].id;
        if (scriptCount != nullptr && entries[i].scriptKey != 0)
            ++*scriptCount;
    }
}

// The walk has to finish before scripts are filtered out, because a script may be reachable only
// through an object that is not one.
void AssetBundleManager::CollectAndSortPreloadObjects(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies, dynamic_array<int32_t>& ids, bool scriptsOnly,
                                                      bool lockHeld, size_t* scriptCount)
{
    CollectPreloadObjects(bundle, dependencies, ids, lockHeld);
    SortPreloadObjects(ids, scriptsOnly, scriptCount);
}

void AssetBundleManager::CollectPreloadObjectsOfBundle(int32_t bundleInstanceID, dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    // Held from the liveness check to the end of the sort, so no bundle can register or unregister
    // meanwhile. That is why the walk is told the lock is held.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    AssetBundle* bundle = nullptr;
    if (!IsLiveBundle(bundleInstanceID, bundle))
    {
        WarningString("Asset bundle was already unloaded.");
        return;
    }
    CollectPreloadObjects(bundle, bundle->GetDependencies(), ids, true);
    SortPreloadObjects(ids, scriptsOnly);
}
