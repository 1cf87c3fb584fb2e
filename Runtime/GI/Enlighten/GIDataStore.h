#pragma once
// The repository of the precomputed GI data of the loaded systems and probe sets, keyed by hash.
// Main thread only. A hash is in a loaded or newly loaded set only while its map holds an entry;
// an entry may exist in no set (a system whose core file failed: "partly loaded"), and is then
// not loaded again while it exists.
#include <map>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GI/Enlighten/GISortedVector.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

// Answers whether the kit still holds a registered system for a hash.
class IGISystemRegistry
{
public:
    virtual bool IsSystemRegistered(const Hash128& hash) const = 0;

protected:
    ~IGISystemRegistry() = default;
};

class GIDataStore
{
public:
    GIDataStore() = default;
    // Entries' kit objects are not released here: the owner removes them first.
    ~GIDataStore() = default;
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);

    // Each reads one file of the folder and stores its object in the hash's entry (made when
    // absent). A file that cannot be read logs "Failed reading from: '<relative path>'.".
    bool LoadInputWorkspace(const core::string& folder, const Hash128& hash);
    bool LoadVisibilityData(const core::string& folder, const Hash128& hash);
    // The core, then the RGBX texture and the chart map; a failure of either of those removes
    // the whole entry. On success the hash joins the newly loaded systems.
    bool LoadSystemCore(const core::string& folder, const Hash128& hash);
    bool LoadMaterialData(const core::string& folder, const Hash128& hash);
    // The four loads above in order, all of them even when one fails; then, when any failed,
    // "Failed loading Enlighten system data for hash: 0x<32 hex digits>".
    bool LoadSystem(const core::string& folder, const Hash128& hash);
    // The probe-set core, then the positions; a failure of the positions removes the entry.
    bool LoadProbeSetData(const core::string& folder, const Hash128& hash);

    void RemoveSystemData(const Hash128& hash);
    void RemoveProbeSetData(const Hash128& hash);
    // Drops the data of every loaded hash the required set no longer holds.
    void SyncSystems(GISortedVector<Hash128>& required);
    void SyncProbeSets(GISortedVector<Hash128>& required);
    void MergeNewlyLoaded();
    // Releases every system whose hash the registry does not hold; probe sets stay.
    void ReleaseUnregisteredSystemData(const IGISystemRegistry& registry);
    void ReleaseAllDerivedBuffers();

    GISortedVector<Hash128>& LoadedSystems() { return m_LoadedSystems; }
    GISortedVector<Hash128>& NewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    GISortedVector<Hash128>& LoadedProbeSets() { return m_LoadedProbeSets; }
    GISortedVector<Hash128>& NewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }
    size_t SystemEntryCount() const { return m_SystemData.size(); }
    size_t ProbeSetEntryCount() const { return m_ProbeSetData.size(); }

private:
    RadiosityData& SystemEntry(const Hash128& hash) { return m_SystemData[hash]; }

    GISortedVector<Hash128> m_LoadedSystems{kMemDefault};
    GISortedVector<Hash128> m_NewlyLoadedSystems{kMemDefault};
    std::map<Hash128, RadiosityData> m_SystemData;
    GISortedVector<Hash128> m_LoadedProbeSets{kMemDefault};
    GISortedVector<Hash128> m_NewlyLoadedProbeSets{kMemDefault};
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};
