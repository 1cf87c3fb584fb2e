// Loading assets out of a loaded bundle on the calling thread, and the selection that the
// asynchronous asset requests share with it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetTypeFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Null means no observer. The release store and acquire load are paired, so a thread that sees the
// pointer also sees what was prepared before it was set.
std::atomic<AssetBundleLoadObserver> s_LoadObserver{nullptr};

// Skips 0; an object already in memory is not read again.
Object* LoadObject(InstanceID id)
{
    if (id == 0)
        return nullptr;
    if (Object* live = FindObjectInIdMap(id))
        return live;
    // Reached only for an object not in memory, so the observer sees the IDs about to be read, in
    // read order, even if a read then yields null.
    if (AssetBundleLoadObserver observer = s_LoadObserver.load(std::memory_order_acquire))
        observer(id);
    return ReadObjectFromPersistentManager(id);
}

// Loads the half-open span from begin to end, cut to the array's length. Results are dropped
// because callers ask for the objects they want again by ID.
void LoadEach(const dynamic_array<int32_t>& ids, size_t begin = 0, size_t end = SIZE_MAX)
{
    for (size_t i = begin; i < ids.size() && i < end; ++i)
        (void)LoadObject(ids[i]);
}

void SortUnique(dynamic_array<int32_t>& ids)
{
    // std::unique removes only neighbouring duplicates, so sorting must come first: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}
}

// A filter without a type matches nothing, here and for live objects. This form judges the class
// recorded in the file, so an entry can be rejected without loading it.
bool EngineTypeFilter::MatchesStoredType(const RTTI& type) const { return m_Type != nullptr && type.IsDerivedFrom(m_Type); }

bool EngineTypeFilter::MatchesObject(Object& object) const { return m_Type != nullptr && object.IsDerivedFrom(m_Type); }

void SetAssetBundleLoadObserver(AssetBundleLoadObserver observer) { s_LoadObserver.store(observer, std::memory_order_release); }

void AssetBundle::AppendPreloadRange(int32_t first, int32_t count, dynamic_array<int32_t>& ids) const
{
    // A bad slice is dropped whole and without a message, unlike in GetPreloadData. In a table of
    // 5, first 3 with count 2 gives elements 3 and 4, while first 4 with count 2 gives nothing.
    if (count <= 0 || first < 0 || int64_t(first) + int64_t(count) > int64_t(m_PreloadTable.size()))
        return;
    for (int32_t i = first; i < first + count; ++i)
        ids.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
}

InstanceID AssetBundle::CollectMainAssetPreloadObjects(dynamic_array<int32_t>& ids) const
{
    const InstanceID id = m_MainAsset.asset.GetInstanceID();
    // Only a main asset with neither an ID nor a slice is skipped; a slice without an ID is still
    // collected.
    if (m_MainAsset.preloadSize != 0 || id != 0)
        AppendPreloadRange(m_MainAsset.preloadIndex, m_MainAsset.preloadSize, ids);
    return id;
}

void AssetBundle::CollectAssetsToLoad(const Range& range, const AssetTypeFilter& filter, bool stopAtFirst, dynamic_array<int32_t>& toLoad,
                                      dynamic_array<int32_t>& alreadyLoaded, dynamic_array<int32_t>& assets) const
{
    for (Container::const_iterator entry = range.first; entry != range.second; ++entry)
    {
        const AssetInfo& info = entry->second;
        const InstanceID asset = info.asset.GetInstanceID();
        const RTTI* type = GetAssetType(asset);
        // No record, or an abstract class: nothing could be made of it.
        if (type == nullptr || type->factory == nullptr)
            continue;
        const bool matches = filter.MatchesStoredType(*type);
        // A script object's class is only known once it is loaded: it is filtered then.
        if (!matches && type != MonoBehaviour::GetTypeStatic())
            continue;
        assets.push_back(asset);
        // The slice goes to one list or the other by whether the asset is in memory at this
        // moment. The asset's own ID goes into assets alone, and reaches these lists only if its
        // slice names it.
        AppendPreloadRange(info.preloadIndex, info.preloadSize, FindObjectInIdMap(asset) != nullptr ? alreadyLoaded : toLoad);
        // Script objects let through unmatched do not end the search. If the filter accepts only
        // textures, the entries script, texture, texture select the first two, and the script is
        // judged after loading.
        if (matches && stopAtFirst)
            break;
    }
    // Only toLoad is sorted; assets keeps container order, since results are handed out in that
    // order.
    SortUnique(toLoad);
}

void AssetBundle::LoadPreloadObjects(dynamic_array<int32_t>& ids, bool scriptsOnly) const
{
    // The manager replaces the given IDs with the expanded, ordered list. Without a manager, the
    // IDs are loaded just as they were passed.
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->CollectAndSortPreloadObjects(const_cast<AssetBundle*>(this), m_Dependencies, ids, scriptsOnly, false);
    LoadEach(ids);
}

// The ids expanded and ordered once: its leading scripts are what the scripts-only expansion
// gives, in the same order, so both loading passes read from one list.
void AssetBundle::LoadAroundAssets(dynamic_array<int32_t>& ids, const dynamic_array<int32_t>& assets) const
{
    // Stays 0 without a manager, so the first pass loads nothing and the last one takes all the
    // IDs. With 5 ordered IDs and 2 leading scripts, the passes are 0 to 1, the assets, then 2 to
    // 4.
    size_t scripts = 0;
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->CollectAndSortPreloadObjects(const_cast<AssetBundle*>(this), m_Dependencies, ids, false, false, &scripts);
    LoadEach(ids, 0, scripts);
    LoadEach(assets);
    LoadEach(ids, scripts);
}

void AssetBundle::LoadAssets(const Range& range, const AssetTypeFilter& filter, dynamic_array<Object*>& out, bool stopAtFirst) const
{
    dynamic_array<int32_t> toLoad(kMemTempAlloc);
    dynamic_array<int32_t> alreadyLoaded(kMemTempAlloc);
    dynamic_array<int32_t> assets(kMemTempAlloc);
    CollectAssetsToLoad(range, filter, stopAtFirst, toLoad, alreadyLoaded, assets);
    // Scripts first, then the assets, then the rest of what they need.
    LoadAroundAssets(toLoad, assets);
    for (int32_t id : assets)
    {
        // Asking again returns the object loaded above. The filter now sees the real class, which
        // drops script objects that were selected only provisionally. An asset listed under two
        // paths is returned twice.
        Object* object = LoadObject(id);
        if (object != nullptr && filter.MatchesObject(*object))
            out.push_back(object);
    }
}

Object* AssetBundle::LoadAsset(const core::string& name, const AssetTypeFilter& filter) const
{
    dynamic_array<Object*> found(kMemTempAlloc);
    LoadAssets(GetPathRange(name), filter, found, true);
    // Several objects can be found even with stopAtFirst, since script objects ahead of the match
    // were selected as well; the first in container order wins.
    return found.empty() ? nullptr : found[0];
}

void AssetBundle::LoadAssetWithSubAssets(const core::string& name, const AssetTypeFilter& filter, dynamic_array<Object*>& out) const
{
    LoadAssets(name.empty() ? GetAllEntries() : GetPathRange(name), filter, out, false);
}

Object* AssetBundle::GetMainAsset() const
{
    const InstanceID id = m_MainAsset.asset.GetInstanceID();
    // A main asset already in memory is returned at once, without loading its preload slice.
    if (Object* live = id != 0 ? FindObjectInIdMap(id) : nullptr)
        return live;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    (void)CollectMainAssetPreloadObjects(ids);
    dynamic_array<int32_t> asset(kMemTempAlloc);
    asset.push_back(id);
    LoadAroundAssets(ids, asset);
    // An ID of 0 gets this far, is skipped by LoadEach and gives null here.
    return LoadObject(id);
}

void AssetBundle::GetAllAssetNames(dynamic_array<core::string>& names) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    // Equal keys sit next to each other in the container, so comparing with the last name is
    // enough to drop repeats. The names are appended; the caller's array is not cleared.
    for (const Entry& entry : m_Container)
        if (names.empty() || names.back() != entry.first)
            names.push_back(entry.first);
}
