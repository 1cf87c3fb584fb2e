/*
 * Answers which objects are stored under a resource path, and loads or lists what those objects
 * depend on. Both tables are filled by Transfer when the settings are read, or by AddResource and
 * AddDependencies. FindDependencies searches the dependency table by bisection, so both ways of
 * filling it here end in SortDependencies. PreloadDependencies and CollectDependencies walk that
 * table depth first with a work list and a visited set; the first loads objects, the second only
 * appends ids.
 */
#include "Runtime/Resources/ResourceManager.h"
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(ResourceManager, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 147})
IMPLEMENT_TRANSFERS(ResourceManager)

namespace
{
typedef std::unordered_set<InstanceID, std::hash<InstanceID>, std::equal_to<InstanceID>, stl_allocator<InstanceID, kMemTempAlloc>> VisitedIDs;

// One level of the depth-first walks: the entry whose dependencies are being visited and the
// next one to visit. The walks keep these on a work list of their own, so a dependency chain of
// any length cannot exhaust the stack.
struct DependencyWalkFrame
{
    // Points into m_DependentAssets, so the table must not grow or be sorted while a walk is
    // running.
    const ResourceManager_Dependency* entry;
    size_t next;
};

const RTTI* GetScriptAssetType()
{
    static const RTTI* s_ScriptType = FindTypeByName("MonoScript");
    return s_ScriptType;
}

// The class of the object without loading it: the one in memory, otherwise the one its file records.
const RTTI* GetTypeWithoutLoading(InstanceID id)
{
    if (Object* object = FindObjectInIdMap(id))
        return object->GetType();
    return GetPersistentManager().GetTypeOfObjectOnDisk(id);
}

}

bool ResourcePathLess::operator()(const core::string& a, const core::string& b) const
{
    size_t n = std::min(a.size(), b.size());
    // An empty string skips memcmp, since size alone decides then. "a" against "a/b" compares one
    // equal byte, then 1 < 3 puts "a" first.
    int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return order != 0 ? order < 0 : a.size() < b.size();
}

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_DependentAssets(kMemResource)
{
}

ResourceManager::~ResourceManager() = default;

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Container);
    TRANSFER_WITH_FLAGS(m_DependentAssets, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        SortDependencies();
}

void ResourceManager::SortDependencies()
{
    // Stable, so of two entries for one object the one added first stays in front, and that is the
    // one FindDependencies returns.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
        [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    core::string folded(path);
    for (size_t i = 0; i < folded.size(); ++i)
        folded[i] = ToLowerAscii(folded[i]);
    return m_Container.equal_range(folded);
}

ResourceManager::Range ResourceManager::GetAllRange() const
{
    return Range(m_Container.begin(), m_Container.end());
}

const ResourceManager_Dependency* ResourceManager::FindDependencies(InstanceID id) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
        [](const ResourceManager_Dependency& entry, InstanceID key) { return entry.m_Object.GetInstanceID() < key; });
    // lower_bound stops at the first id not below the key: with entries 4 and 14, a search for 8
    // lands on 14, so equality has to be tested.
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == id ? &*it : nullptr;
}

void ResourceManager::PreloadDependencies(InstanceID id)
{
    PreloadDependenciesRecursive(id, true);
    // The second pass walks everything again but loads only what is still missing from the id map.
    PreloadDependenciesRecursive(id, false);
}

// Depth first in list order, as a recursion into each dependency not visited yet would go; an id
// joins the visited set only when it has an entry.
void ResourceManager::PreloadDependenciesRecursive(InstanceID id, bool scriptsOnly)
{
    const ResourceManager_Dependency* root = FindDependencies(id);
    if (root == nullptr)
        return;
    VisitedIDs visited;
    visited.insert(id);
    dynamic_array<DependencyWalkFrame> work(kMemTempAlloc);
    work.push_back({root, 0});
    while (!work.empty())
    {
        DependencyWalkFrame& frame = work.back();
        if (frame.next == frame.entry->m_Dependencies.size())
        {
            work.pop_back();
            continue;
        }
        // The position moves on before anything is pushed: push_back may relocate the frames and
        // leave this reference dangling, and the walk has to resume with the next dependency.
        InstanceID dependency = frame.entry->m_Dependencies[frame.next++].GetInstanceID();
        bool load = !scriptsOnly || GetTypeWithoutLoading(dependency) == GetScriptAssetType();
        // Comes before the visited test, because ids without an entry never join that set; once
        // loaded, the id map keeps them from being read twice. A failed read does not stop the
        // walk.
        if (load && dependency != kInstanceIDNone && FindObjectInIdMap(dependency) == nullptr)
            (void)ReadObjectFromPersistentManager(dependency);
        if (visited.count(dependency) != 0)
            continue;
        if (const ResourceManager_Dependency* entry = FindDependencies(dependency))
        {
            visited.insert(dependency);
            work.push_back({entry, 0});
        }
    }
}

void ResourceManager::CollectDependencies(InstanceID id, dynamic_array<int32_t>& ids) const
{
    // Seeded with the caller's list, so repeated calls can share it; an id already there is
    // skipped and its dependencies are not followed.
    VisitedIDs present(ids.begin(), ids.end());
    if (!present.insert(id).second)
        return;
    ids.push_back(id);
    dynamic_array<DependencyWalkFrame> work(kMemTempAlloc);
    if (const ResourceManager_Dependency* root = FindDependencies(id))
        work.push_back({root, 0});
    while (!work.empty())
    {
        DependencyWalkFrame& frame = work.back();
        if (frame.next == frame.entry->m_Dependencies.size())
        {
            work.pop_back();
            continue;
        }
        InstanceID dependency = frame.entry->m_Dependencies[frame.next++].GetInstanceID();
        if (!present.insert(dependency).second)
            continue;
        ids.push_back(dependency);
        if (const ResourceManager_Dependency* entry = FindDependencies(dependency))
            work.push_back({entry, 0});
    }
}

void ResourceManager::AddResource(const core::string& path, PPtr<Object> object)
{
    m_Container.insert(Entry(path, object));
}

void ResourceManager::AddDependencies(PPtr<Object> object, const dynamic_array<PPtr<Object>>& dependencies)
{
    ResourceManager_Dependency& entry = m_DependentAssets.emplace_back();
    entry.m_Object = object;
    entry.m_Dependencies = dependencies;
    // Sorting moves the entries, so the reference above is stale from here on.
    SortDependencies();
}

ResourceManager* GetResourceManagerPtr()
{
    return static_cast<ResourceManager*>(GetManagerFromContext(kResourceManagerSlot));
}

ResourceManager& GetResourceManager()
{
    return ManagerOrDefaults(GetResourceManagerPtr(), "The resource manager was asked for before it was loaded; its defaults are used.");
}

bool IsResourcePathInFolder(const core::string& key, const core::string& folder)
{
    if (folder.size() > key.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (ToLowerAscii(folder[i]) != ToLowerAscii(key[i]))
            return false;
    // The order of the tests keeps the last index in range: it is reached only when the key is
    // longer than the folder. For key "a/bc" and folder "a/b" it reads 'c' at index 3, so the key
    // is outside.
    return folder.empty() || folder.size() == key.size() || folder[folder.size() - 1] == '/' || key[folder.size()] == '/';
}
