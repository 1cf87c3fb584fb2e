/*
 * Answers questions about bundle names, hashes and dependencies from tables keyed by bundle index.
 * A query turns the name into an index, works on indices, and turns the results back into names
 * that are sorted before they are returned. Index lookups are binary searches, so they depend on
 * the ordering done after reading; code that edits the tables through the accessors must keep that
 * order itself.
 */
#include "Modules/AssetBundle/AssetBundleManifest.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
const uint32_t kManifestHideFlags = 61;

// Unsigned bytes, a prefix first: the order of resource paths.
void SortNames(dynamic_array<core::string>& names)
{
    std::sort(names.begin(), names.end(), ResourcePathLess());
}

// The table must be in ascending index order. Returns the first entry with the index, or null; the
// pointer is good only while the table is unchanged.
template<class Entry>
const Entry* FindByIndex(const dynamic_array<Entry>& table, int32_t index)
{
    auto it = std::lower_bound(table.begin(), table.end(), index, [](const Entry& entry, int32_t key) { return entry.first < key; });
    return it != table.end() && it->first == index ? &*it : nullptr;
}

// Tables already in order are only checked. The stable sort keeps equal indices in stored order: 3
// "c", 1 "a", 3 "d" becomes 1 "a", 3 "c", 3 "d", so a lookup of 3 finds "c".
template<class Entry>
void SortByIndex(dynamic_array<Entry>& table)
{
    auto less = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (!std::is_sorted(table.begin(), table.end(), less))
        std::stable_sort(table.begin(), table.end(), less);
}
}

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    SetHideFlags(kManifestHideFlags);
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_AssetBundleNames, "AssetBundleNames", "map");
    transfer.TransferWithTypeString(m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");
    transfer.TransferWithTypeString(m_AssetBundleInfos, "AssetBundleInfos", "map");
    // Lookups are binary searches; a file that stores a table out of order is sorted once here.
    if constexpr (TransferFunction::kIsReading)
        SortTablesByIndex();
}

// The variant list is left out because it is only walked from end to end, never searched by index.
void AssetBundleManifest::SortTablesByIndex()
{
    SortByIndex(m_AssetBundleNames);
    SortByIndex(m_AssetBundleInfos);
}

// The text belongs to the table entry, so callers copy it into their own strings. An index without
// a name puts an empty string into a result list.
const char* AssetBundleManifest::NameOf(int32_t index) const
{
    const NameEntry* entry = FindByIndex(m_AssetBundleNames, index);
    return entry != nullptr ? entry->second.c_str() : "";
}

const AssetBundleInfo* AssetBundleManifest::InfoOf(int32_t index) const
{
    const InfoEntry* entry = FindByIndex(m_AssetBundleInfos, index);
    return entry != nullptr ? &entry->second : nullptr;
}

// A linear scan, because the table is ordered by index and not by name. Only the query is
// normalised, so "UI\Main" finds a stored "ui/main" but not a stored "UI/Main".
int32_t AssetBundleManifest::GetAssetBundleIndex(const core::string& name) const
{
    const core::string query = NormaliseBundlePath(name);
    for (const NameEntry& entry : m_AssetBundleNames)
    {
        if (std::strcmp(entry.second.c_str(), query.c_str()) == 0)
            return entry.first;
    }
    return -1;
}

void AssetBundleManifest::GetAllAssetBundles(dynamic_array<core::string>& names) const
{
    names.clear();
    for (const NameEntry& entry : m_AssetBundleNames)
        names.push_back(core::string(entry.second.c_str()));
    SortNames(names);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(dynamic_array<core::string>& names) const
{
    names.clear();
    for (int32_t index : m_AssetBundlesWithVariant)
        names.push_back(core::string(NameOf(index)));
    SortNames(names);
}

// A default hash has two causes: an unlisted name, which logs a warning, and a listed name without
// an info entry, which does not.
Hash128 AssetBundleManifest::GetAssetBundleHash(const core::string& name) const
{
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningStringFormat("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str());
        return Hash128();
    }
    const AssetBundleInfo* info = InfoOf(index);
    return info != nullptr ? info->AssetBundleHash : Hash128();
}

// An unknown name gives an empty list without a warning, the same as a bundle that has no
// dependencies.
void AssetBundleManifest::GetDirectDependencies(const core::string& name, dynamic_array<core::string>& names) const
{
    names.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    if (const AssetBundleInfo* info = InfoOf(index))
    {
        for (int32_t dependency : info->AssetBundleDependencies)
            names.push_back(core::string(NameOf(dependency)));
    }
    SortNames(names);
}

void AssetBundleManifest::GetAllDependencies(const core::string& name, dynamic_array<core::string>& names) const
{
    names.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    std::set<int32_t> indices;
    CollectAllDependencies(index, indices);
    // With a cycle such as A to B to A, the walk reaches the starting bundle again and adds it, so
    // it is taken out here.
    indices.erase(index);
    for (int32_t dependency : indices)
        names.push_back(core::string(NameOf(dependency)));
    SortNames(names);
}

// Adds to indices without clearing it. Indices already in the set count as visited and are not
// followed, so callers wanting the full closure pass an empty set.
void AssetBundleManifest::CollectAllDependencies(int32_t index, std::set<int32_t>& indices) const
{
    // Depth first in stored order, as a recursion would go, with an explicit stack so that a
    // long chain cannot exhaust the thread's stack.
    struct Frame
    {
        const AssetBundleInfo* info;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    if (const AssetBundleInfo* root = InfoOf(index))
        stack.push_back(Frame{root, 0});
    while (!stack.empty())
    {
        // This reference must not be used after the push below, which may move the stack's
        // storage; next is therefore advanced before the push.
        Frame& frame = stack.back();
        if (frame.next == frame.info->AssetBundleDependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = frame.info->AssetBundleDependencies[frame.next++];
        // Following each index only once ends cycles and keeps shared dependencies from being
        // walked again.
        if (!indices.insert(dependency).second)
            continue;
        // A dependency without an info entry still counts as a dependency but leads no further.
        if (const AssetBundleInfo* info = InfoOf(dependency))
            stack.push_back(Frame{info, 0});
    }
}

IMPLEMENT_OBJECT_CLASS(AssetBundleManifest, {.persistentTypeID = 290})
IMPLEMENT_TRANSFERS(AssetBundleManifest)
