#pragma once
// The asset that describes one build of bundles: every bundle's name, which are variants, each
// bundle's content hash and the bundles it depends on directly. Bundles are numbered inside the
// manifest; names appear only at the query interface. Queries never change the manifest, and
// both tables are kept in ascending index order (sorted when a file stores them otherwise).
#include <set>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transfer/ConstantString.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct AssetBundleInfo
{
    AssetBundleInfo() : AssetBundleDependencies(kMemDynamicArray) {}

    Hash128 AssetBundleHash;
    dynamic_array<int32_t> AssetBundleDependencies;

    DECLARE_SERIALIZE(AssetBundleInfo)
};

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(AssetBundleHash);
    transfer.TransferWithTypeString(AssetBundleDependencies, "AssetBundleDependencies", "set");
}

class AssetBundleManifest : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject)
public:
    typedef std::pair<int32_t, ConstantString> NameEntry;
    typedef std::pair<int32_t, AssetBundleInfo> InfoEntry;

    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);

    // The index of the name ('\' read as '/', ASCII capitals as lower case; stored names are
    // compared exactly), -1 when none; the lowest index wins among equal names.
    int32_t GetAssetBundleIndex(const core::string& name) const;
    // Name lists come back sorted by unsigned bytes (a prefix first).
    void GetAllAssetBundles(dynamic_array<core::string>& names) const;
    void GetAllAssetBundlesWithVariant(dynamic_array<core::string>& names) const;
    // The all-zero hash, with a warning naming the bundle as passed, for a name not listed.
    Hash128 GetAssetBundleHash(const core::string& name) const;
    void GetDirectDependencies(const core::string& name, dynamic_array<core::string>& names) const;
    // Everything reachable through dependencies, without the bundle itself.
    void GetAllDependencies(const core::string& name, dynamic_array<core::string>& names) const;
    void CollectAllDependencies(int32_t index, std::set<int32_t>& indices) const;

    // For the tools and tests that build manifests; keep the tables in ascending index order.
    dynamic_array<NameEntry>& GetNames() { return m_AssetBundleNames; }
    dynamic_array<InfoEntry>& GetInfos() { return m_AssetBundleInfos; }
    dynamic_array<int32_t>& GetVariants() { return m_AssetBundlesWithVariant; }

private:
    // The empty name and the empty info answer an index that is not listed.
    const char* NameOf(int32_t index) const;
    const AssetBundleInfo* InfoOf(int32_t index) const;
    void SortTablesByIndex();

    dynamic_array<InfoEntry> m_AssetBundleInfos{kMemDynamicArray};
    dynamic_array<NameEntry> m_AssetBundleNames{kMemDynamicArray};
    dynamic_array<int32_t> m_AssetBundlesWithVariant = dynamic_array<int32_t>(kMemDynamicArray);
};
