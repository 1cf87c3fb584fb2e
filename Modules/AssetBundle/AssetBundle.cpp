/*
 * Serializes the contents list of an asset bundle and answers lookups on it by path, short name or
 * instance ID. Transfer reads the container and finishes with BuildLookupTables, which derives the
 * short-name and ID tables that the query methods read. A name goes through GetPathRange to a
 * range of entries, from which FindAsset picks an object; an instance ID leads to a preload slice
 * or a stored class. Code that changes the container directly has to rebuild the tables before the
 * next lookup.
 */
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Bits of m_PathFlags that decide which short-name tables BuildLookupTables fills: 1 for names
// without extension, 2 for file names, 3 for both. With neither bit set, only whole container keys
// can be found.
const int32_t kPathFlagName = 1;
const int32_t kPathFlagFileName = 2;
const uint32_t kAssetBundleHideFlags = 61;

}

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    SetHideFlags(kAssetBundleHideFlags);
}

// The archive and the data folder are the unload's to release, before the object goes.
AssetBundle::~AssetBundle() = default;

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 3 is the layout with every field below. Version 2 lacks only m_RuntimeCompatibility,
    // and version 1 takes its own branch. A new field needs a higher version and a matching check,
    // or older data would be read out of step.
    transfer.SetVersion(3);
    // The defaults go in before any field is read, so a field the data lacks keeps them. A version
    // 2 bundle therefore ends with compatibility 0, not the 1 of the member's initialiser, and
    // CheckRuntimeCompatibility refuses it.
    if constexpr (TransferFunction::kIsReading)
    {
        // What a bundle of an older layout that lacks the fields means.
        m_RuntimeCompatibility = 0;
        m_PathFlags = kPathFlagName | kPathFlagFileName;
    }
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // The first layout mapped paths straight to objects, without preload slices.
        OldContainer container;
        PPtr<Object> mainAsset;
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& entry : container)
        {
            // The info keeps index 0 and size 0, an empty slice that passes the range check and
            // adds no preload objects.
            AssetInfo info;
            info.asset = entry.second;
            // Both maps sort by the same comparison, so entries arrive in final order and the end
            // hint makes each insertion cheap while equal keys stay in sequence.
            m_Container.insert(m_Container.end(), Entry(entry.first, info));
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
        // This branch returns early, so it has to build the tables itself.
        BuildLookupTables();
        return;
    }
    TRANSFER_WITH_FLAGS(m_PreloadTable, kAlignBytesFlag);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    if (!transfer.IsVersionSmallerOrEqual(2))
        TRANSFER(m_RuntimeCompatibility);
    TRANSFER_WITH_FLAGS(m_AssetBundleName, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Dependencies, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_IsStreamedSceneAssetBundle, kAlignBytesFlag);
    TRANSFER(m_PathFlags);
    BuildLookupTables();
}

// One path is set and the other cleared together with the flag, because GetDataPath uses the flag
// alone to choose between them.
void AssetBundle::SetDataPath(const core::string& path, bool inCache)
{
    m_DataPathIsInCache = inCache;
    m_Storage.cacheFilePath = inCache ? path : core::string();
    m_Storage.engineTemporaryPath = inCache ? core::string() : path;
}

// The ID table stores the addresses of infos inside m_Container. Multimap nodes stay put when
// others are inserted, but erasing an entry leaves its address dangling until this runs again.
// Clearing every table first makes repeated calls harmless to the result.
void AssetBundle::BuildLookupTables()
{
    m_NameLookup.clear();
    m_FileNameLookup.clear();
    m_AssetInfoByInstanceID.Clear();
    m_TypeByInstanceID.Clear();
    m_HasKeysWithoutSlash = false;

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.reserve(m_Container.size());
    for (const Entry& entry : m_Container)
    {
        const InstanceID id = entry.second.asset.GetInstanceID();
        // One ID is pushed per entry, duplicates included, so that locations[i] below belongs to
        // ids[i].
        ids.push_back(id);
        if (entry.first.find('/') == core::string::npos)
            m_HasKeysWithoutSlash = true;
        if ((m_PathFlags & (kPathFlagName | kPathFlagFileName)) != 0)
        {
            const core::string fileName = GetLastPathComponent(entry.first);
            // A key "assets/ui/icon.png" is filed here under "icon" and in the other table under
            // "icon.png". Short names do not arrive sorted, but the end hint still puts an equal
            // key after those already present, so assets sharing a name keep container order.
            if ((m_PathFlags & kPathFlagName) != 0)
                m_NameLookup.insert(m_NameLookup.end(), NameLookup::value_type(RemovePathExtension(fileName), entry.second));
            if ((m_PathFlags & kPathFlagFileName) != 0)
                m_FileNameLookup.insert(m_FileNameLookup.end(), NameLookup::value_type(fileName, entry.second));
        }
        // An asset listed under several paths answers with the first in key order.
        if (m_AssetInfoByInstanceID.Find(id) == nullptr)
            m_AssetInfoByInstanceID.FindOrInsert(id, &entry.second);
    }
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    // Without a persistent manager the type table stays empty. GetAssetType then answers null for
    // each asset, and CollectAssetsToLoad selects nothing.
    if (ids.empty() || persistentManager == nullptr)
        return;
    // One call under one lock for every asset, rather than one per asset.
    dynamic_array<PersistentManager::StoredObjectLocation> locations(kMemTempAlloc);
    // The call below writes through a raw pointer, so the array must have its full length
    // beforehand.
    locations.resize_initialized(ids.size());
    persistentManager->GetStoredObjectLocations(ids.data(), ids.size(), locations.data());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (m_TypeByInstanceID.Find(ids[i]) == nullptr)
            m_TypeByInstanceID.FindOrInsert(ids[i], locations[i].type);
    }
}

// The first table with a match wins; results are not merged. With the single key
// "assets/icon.png", the query "Icon.PNG" becomes "icon.png", skips the container because no key
// lacks a '/', misses "icon" among the names and is found among the file names.
AssetBundle::Range AssetBundle::GetPathRange(const core::string& name) const
{
    const core::string query = NormaliseBundlePath(name);
    const bool isPath = query.find('/') != core::string::npos;
    // Container keys are paths: a bare name can match one only when some key has no '/'.
    Range range = isPath || m_HasKeysWithoutSlash ? m_Container.equal_range(query) : Range(m_Container.end(), m_Container.end());
    // A query with a '/' stops here even when nothing matched, so a wrong folder is not answered
    // by a file of the same name elsewhere.
    if (range.first != range.second || isPath)
        return range;
    range = m_NameLookup.equal_range(query);
    if (range.first != range.second)
        return range;
    // The range may come from any of three maps, so callers must walk from first to second and not
    // compare with the container's end.
    return m_FileNameLookup.equal_range(query);
}

Object* AssetBundle::FindAsset(const core::string& name, const RTTI* type) const
{
    const Range range = GetPathRange(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        const InstanceID id = it->second.asset.GetInstanceID();
        if (id == kInstanceIDNone)
            continue;
        // The class is checked on the object itself, so entries of another class that precede the
        // match are dereferenced too.
        Object* object = DereferenceInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(type))
            return object;
    }
    return nullptr;
}

bool AssetBundle::IsPreloadSliceInTable(const AssetInfo& info) const
{
    // The sum is taken in 64 bits: index 2147483647 with size 1 would overflow an int32_t and
    // could pass as negative.
    return info.preloadIndex >= 0 && info.preloadSize >= 0
        && int64_t(info.preloadIndex) + int64_t(info.preloadSize) <= int64_t(m_PreloadTable.size());
}

bool AssetBundle::GetPreloadData(InstanceID asset, dynamic_array<int32_t>& ids) const
{
    const AssetInfo* const* found = m_AssetInfoByInstanceID.Find(asset);
    if (found == nullptr)
        return false;
    const AssetInfo& info = **found;
    if (!IsPreloadSliceInTable(info))
    {
        // A damaged bundle: reading the slice would run past the table.
        ErrorStringFormat("The AssetBundle '%s' lists a preload range %d + %d outside its %u preloaded objects for asset %d",
            GetName(), info.preloadIndex, info.preloadSize, uint32_t(m_PreloadTable.size()), asset);
        // Still true, because the result says whether the bundle lists the asset, not whether its
        // slice could be read. The caller's ids stay as they were.
        return true;
    }
    for (int32_t i = info.preloadIndex; i < info.preloadIndex + info.preloadSize; ++i)
        ids.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
    return true;
}

const RTTI* AssetBundle::GetAssetType(InstanceID asset) const
{
    const RTTI* const* found = m_TypeByInstanceID.Find(asset);
    // Null stands both for an ID that no entry has and for an asset whose recorded class is itself
    // null.
    return found != nullptr ? *found : nullptr;
}

void AssetBundle::PrintContainer() const
{
    for (const Entry& entry : m_Container)
        PrintConsole("- %s\n", entry.first.c_str());
}

void AssetBundle::GetAllScenePaths(dynamic_array<core::string>& paths) const
{
    paths.clear();
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const Entry& entry : m_Container)
        paths.push_back(entry.first);
}

bool AssetBundle::CheckRuntimeCompatibility(const core::string& displayName, core::string& error) const
{
    error.clear();
    // Only 0 is refused, the value Transfer leaves for layouts before version 3.
    if (m_RuntimeCompatibility != 0)
        return true;
    error = FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Tovan runtime. Rebuild the AssetBundle to fix this error.",
        displayName.c_str());
    return false;
}

IMPLEMENT_OBJECT_CLASS(AssetBundle, {.persistentTypeID = 142})
IMPLEMENT_TRANSFERS(AssetBundle)
