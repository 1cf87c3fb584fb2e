/*
 * Loads the precomputed GI files of a hash into the entries of two maps and drops them again. A
 * load goes from the hash to a relative path, through a stream over the opened file, into a
 * reader, and the finished object is stored in the hash's entry. Complete systems and probe sets
 * are noted as newly loaded and join the loaded sets in MergeNewlyLoaded; SyncSystems and
 * SyncProbeSets compare with the loaded sets, so they drop a hash only after that merge.
 */
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include <algorithm>
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"

namespace
{
// The data variant this build reads, appended to three kinds' extensions.
const char kFlavourSuffix[] = "sse";

// Turns "iws" into "iws.sse". The writer spells the same extensions out as literals, so a change
// of suffix has to be made in both places.
core::string FlavouredExtension(const char* base)
{
    core::string extension(base);
    extension += ".";
    extension += kFlavourSuffix;
    return extension;
}

// Opens the hash's file of the given kind, hands the stream and the file's size to read, and
// reports a failed read. read answers whether an object resulted.
template<class ReadFunction>
bool ReadGIFile(const core::string& folder, const Hash128& hash, const core::string& extension, ReadFunction read)
{
    core::string relative = GetGIFilePath(hash, extension);
    File file;
    // OpenGIFile is called with quiet false and has logged the failure itself, so no second
    // message follows.
    if (!OpenGIFile(file, folder, relative, false))
        return false;
    bool ok;
    {
        // The inner block ends the stream before file.Close(), because its destructor still
        // flushes through the file.
        GIFileStream stream(file);
        const uint64_t size = file.GetSize();
        // One file read for the whole file rather than one per page of the kit's small reads.
        (void)stream.Preload(size);
        ok = read(stream, size);
    }
    if (!ok)
        ErrorStringFormat("Failed reading from: '%s'.\n", relative.c_str());
    file.Close();
    return ok;
}

// Adapts a reader that returns a pointer to ReadGIFile's yes-or-no answer, with null as failure.
// The caller takes over the object.
template<class Object, class Reader>
Object* ReadKitObject(const core::string& folder, const Hash128& hash, const core::string& extension, Reader reader)
{
    Object* object = nullptr;
    ReadGIFile(folder, hash, extension, [&](GIFileStream& stream, uint64_t size) {
        object = reader(stream, size);
        return object != nullptr;
    });
    return object;
}
}  // namespace

RadiosityData* GIDataStore::FindSystemData(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    return found != m_SystemData.end() ? &found->second : nullptr;
}

ProbeSetData* GIDataStore::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    return found != m_ProbeSetData.end() ? &found->second : nullptr;
}

// The file is read before SystemEntry is called, so a failed read neither makes an empty entry nor
// touches an object stored earlier. On a reload the old workspace is freed, then replaced. The
// visibility and material loads keep the same order.
bool GIDataStore::LoadInputWorkspace(const core::string& folder, const Hash128& hash)
{
    Enlighten::InputWorkspace* workspace = ReadKitObject<Enlighten::InputWorkspace>(folder, hash, FlavouredExtension("iws"), &Enlighten::ReadInputWorkspace);
    if (workspace == nullptr)
        return false;
    RadiosityData& entry = SystemEntry(hash);
    Enlighten::FreeInputWorkspace(entry.inputWorkspace);
    entry.inputWorkspace = workspace;
    return true;
}

bool GIDataStore::LoadVisibilityData(const core::string& folder, const Hash128& hash)
{
    void* visibility = ReadKitObject<void>(folder, hash, core::string("vis"), &Enlighten::ReadVisibilityData);
    if (visibility == nullptr)
        return false;
    RadiosityData& entry = SystemEntry(hash);
    Enlighten::FreeVisibilityData(entry.visibilityData);
    entry.visibilityData = visibility;
    return true;
}

bool GIDataStore::LoadMaterialData(const core::string& folder, const Hash128& hash)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material =
        ReadKitObject<Enlighten::ClusterAlbedoWorkspaceMaterialData>(folder, hash, core::string("caw"), &Enlighten::ReadClusterAlbedoWorkspaceMaterialData);
    if (material == nullptr)
        return false;
    RadiosityData& entry = SystemEntry(hash);
    Enlighten::FreeClusterAlbedoWorkspaceMaterialData(entry.materialData);
    entry.materialData = material;
    return true;
}

// The core goes into the entry at once, while the texture and chart map stay in locals until both
// are read. The hash is appended last, so a newly loaded system has all three.
bool GIDataStore::LoadSystemCore(const core::string& folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = ReadKitObject<Enlighten::RadSystemCore>(folder, hash, FlavouredExtension("rsc"), &Enlighten::ReadRadSystemCore);
    if (core == nullptr)
        return false;
    RadiosityData& entry = SystemEntry(hash);
    Enlighten::FreeRadSystemCore(entry.systemCore);
    entry.systemCore = core;

    Geo::GeoRGBXTexture* texture = Geo::GeoNew<Geo::GeoRGBXTexture>(8);
    bool textureOk = texture != nullptr && ReadGIFile(folder, hash, core::string("rgb"), [&](GIFileStream& stream, uint64_t size) {
        return texture->Load(stream, size);
    });
    GIChartMap* chartMap = textureOk ? CreateGIChartMap(0, 0) : nullptr;
    bool chartOk = chartMap != nullptr && ReadGIFile(folder, hash, core::string("ecm"), [&](GIFileStream& stream, uint64_t size) {
        return ReadGIChartMap(*chartMap, stream, size);
    });
    if (!textureOk || !chartOk)
    {
        // The locals are not in the entry yet, so they are let go here. RemoveSystemData then
        // releases what the entry held, including a workspace or visibility data from earlier
        // loads, and the entry reference is invalid from there on.
        if (texture != nullptr)
            texture->Release();
        DestroyGIChartMap(chartMap);
        RemoveSystemData(hash);
        return false;
    }
    if (entry.rgbxTexture != nullptr)
        entry.rgbxTexture->Release();
    DestroyGIChartMap(entry.chartMap);
    entry.rgbxTexture = texture;
    entry.chartMap = chartMap;
    m_NewlyLoadedSystems.Append(hash);
    return true;
}

bool GIDataStore::LoadSystem(const core::string& folder, const Hash128& hash)
{
    // Each call stands to the left of && ok, so it runs whatever the earlier ones gave. If only
    // the core file is missing, the result is false, but the other three objects stay in an entry
    // that no set lists.
    bool ok = LoadInputWorkspace(folder, hash);
    ok = LoadVisibilityData(folder, hash) && ok;
    ok = LoadSystemCore(folder, hash) && ok;
    ok = LoadMaterialData(folder, hash) && ok;
    if (!ok)
        ErrorStringFormat("Failed loading Enlighten system data for hash: 0x%s", Hash128ToString(hash).c_str());
    return ok;
}

bool GIDataStore::LoadProbeSetData(const core::string& folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = ReadKitObject<Enlighten::RadProbeSetCore>(folder, hash, FlavouredExtension("rpc"), &Enlighten::ReadRadProbeSetCore);
    if (core == nullptr)
        return false;
    ProbeSetData& entry = m_ProbeSetData[hash];
    Enlighten::FreeRadProbeSetCore(entry.probeSetCore);
    entry.probeSetCore = core;
    ProbeSetPositions* positions = ProbeSetPositions::Create();
    bool ok = positions != nullptr && ReadGIFile(folder, hash, core::string("pos"), [&](GIFileStream& stream, uint64_t size) {
        return positions->Read(stream, size);
    });
    if (!ok)
    {
        if (positions != nullptr)
            positions->Release();
        RemoveProbeSetData(hash);
        return false;
    }
    if (entry.positions != nullptr)
        entry.positions->Release();
    entry.positions = positions;
    m_NewlyLoadedProbeSets.Append(hash);
    return true;
}

// The hash is used again after the map entry is erased, so it must not be a reference to the map's
// own key or to an element of either set. A hash without an entry is still taken out of both sets.
void GIDataStore::RemoveSystemData(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    if (found != m_SystemData.end())
    {
        found->second.Release();
        m_SystemData.erase(found);
    }
    m_LoadedSystems.Erase(hash);
    m_NewlyLoadedSystems.Erase(hash);
}

void GIDataStore::RemoveProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    if (found != m_ProbeSetData.end())
    {
        found->second.Release();
        m_ProbeSetData.erase(found);
    }
    m_LoadedProbeSets.Erase(hash);
    m_NewlyLoadedProbeSets.Erase(hash);
}

void GIDataStore::SyncSystems(GISortedVector<Hash128>& required)
{
    dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
    // Only the loaded set is compared, so hashes still waiting in the newly loaded set are not
    // dropped. The removals are a list of their own, which lets RemoveSystemData change
    // m_LoadedSystems during the loop.
    CompareRegistration(required, m_LoadedSystems, additions, removals);
    for (const Hash128& hash : removals)
        RemoveSystemData(hash);
}

void GIDataStore::SyncProbeSets(GISortedVector<Hash128>& required)
{
    dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
    CompareRegistration(required, m_LoadedProbeSets, additions, removals);
    for (const Hash128& hash : removals)
        RemoveProbeSetData(hash);
}

void GIDataStore::MergeNewlyLoaded()
{
    m_NewlyLoadedSystems.Sort();
    m_LoadedSystems.AppendAll(m_NewlyLoadedSystems);
    m_NewlyLoadedSystems.FreeStorage();
    m_NewlyLoadedProbeSets.Sort();
    m_LoadedProbeSets.AppendAll(m_NewlyLoadedProbeSets);
    m_NewlyLoadedProbeSets.FreeStorage();
}

void GIDataStore::ReleaseUnregisteredSystemData(const IGISystemRegistry& registry)
{
    // Hashes are collected first because erasing an entry while walking the map would invalidate
    // the loop's iterator. Walking the map rather than the loaded set also reaches entries that
    // belong to no set.
    dynamic_array<Hash128> unregistered(kMemTempAlloc);
    for (const auto& entry : m_SystemData)
        if (!registry.IsSystemRegistered(entry.first))
            unregistered.push_back(entry.first);
    // The map iterates in key order, so the list is sorted and free of duplicates already.
    for (const Hash128& hash : unregistered)
        RemoveSystemData(hash);
}

void GIDataStore::ReleaseAllDerivedBuffers()
{
    for (auto& entry : m_SystemData)
        entry.second.ReleaseDerivedBuffers();
}
