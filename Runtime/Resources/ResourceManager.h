#pragma once
// The global manager that lets a game load assets by path: the container from resource path to
// object, and the dependency table listing for some resource objects what must be in memory
// before they are used. Both come from the settings file; the manager never loads on its own
// except when asked to preload dependencies.
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct ResourceManager_Dependency
{
    ResourceManager_Dependency() : m_Dependencies(kMemResource) {}

    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    DECLARE_SERIALIZE(ResourceManager_Dependency)
};

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER_WITH_FLAGS(m_Dependencies, kAlignBytesFlag);
}

// Keys compare byte by byte as unsigned characters; a prefix sorts first.
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
public:
    typedef std::pair<const core::string, PPtr<Object>> Entry;
    // Entries sharing a key keep the order in which they were inserted.
    typedef std::multimap<core::string, PPtr<Object>, ResourcePathLess, stl_allocator<Entry, kMemResource>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;
    typedef dynamic_array<ResourceManager_Dependency> DependencyTable;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ResourceManager() override;
    bool HasSpecialSerialization() const override { return true; }

    // The entries whose key equals the path with 'A'-'Z' folded to lower case (only the query is
    // folded: stored keys with capitals are never found). Valid until the container is read again.
    Range GetPathRange(const core::string& path) const;
    Range GetAllRange() const;

    // Loads the recorded dependencies of the object, scripts first; loads that fail are skipped.
    void PreloadDependencies(InstanceID id);
    // Appends the id and, depth first, its recorded dependencies, each id once. Loads nothing.
    void CollectDependencies(InstanceID id, dynamic_array<int32_t>& ids) const;

    // For the tools that write the tables.
    void AddResource(const core::string& path, PPtr<Object> object);
    void AddDependencies(PPtr<Object> object, const dynamic_array<PPtr<Object>>& dependencies);
    const Container& GetContainer() const { return m_Container; }
    const DependencyTable& GetDependentAssets() const { return m_DependentAssets; }
    // Unsorted access for tests that build large tables; keep it sorted by object id.
    DependencyTable& GetDependentAssetsForTests() { return m_DependentAssets; }

private:
    const ResourceManager_Dependency* FindDependencies(InstanceID id) const;
    void PreloadDependenciesRecursive(InstanceID id, bool scriptsOnly);
    void SortDependencies();

    DependencyTable m_DependentAssets;
    Container m_Container;
};

// The manager of the resource-manager slot; it must exist.
ResourceManager& GetResourceManager();
ResourceManager* GetResourceManagerPtr();

// Whether the key lies in the folder, as the script function that loads a folder decides: the
// folder's characters equal the key's first characters without regard to ASCII case, and the
// folder is empty, as long as the key, ends with '/', or the key has '/' right after it.
bool IsResourcePathInFolder(const core::string& key, const core::string& folder);
