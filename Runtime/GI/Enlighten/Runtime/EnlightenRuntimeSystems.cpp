// The runtime manager's systems: loading their data within a budget, registering them with the
// kit with their output rectangles inside the atlas textures, removing them again, and issuing
// their albedo and emission.
#include <algorithm>
#include "External/GIKit/EnlightenData.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Inputs/GIDeferredCalls.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIGuid.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/GI/Enlighten/TovanGPUTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
// The answer points into the mapping's own array, so it is good only while that mapping lives
// unchanged.
const EnlightenSystemInformation* FindSystemInformation(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash)
{
    const int32_t index = mapping.FindSystemIndex(inputSystemHash);
    return index >= 0 ? &mapping.GetSystems()[static_cast<size_t>(index)] : nullptr;
}

// Runs where kit commands run: the buffers the next solve reads.
void SetSystemAlbedoEmissive(Enlighten::CpuSystem& system, const uint64_t* arguments)
{
    // The slots must match the array IssueSystemAlbedo fills: 0 albedo, 1 emission, 2 dynamic
    // materials, 3 input workspace, 4 cluster materials. They are bare addresses, so the system's
    // data has to stay alive until this has run.
    system.SetAlbedoEmissive(reinterpret_cast<const Enlighten::AlbedoBuffer*>(arguments[0]), reinterpret_cast<const Enlighten::EmissiveBuffer*>(arguments[1]),
                             reinterpret_cast<const Enlighten::DynamicMaterialWorkspace*>(arguments[2]),
                             reinterpret_cast<const Enlighten::InputWorkspace*>(arguments[3]),
                             reinterpret_cast<const Enlighten::ClusterAlbedoWorkspaceMaterialData*>(arguments[4]));
}
}

// The clock is checked after a load, so even a budget of 0 loads one missing item per call, and
// repeated calls move forward. Items already in the store are skipped without a check. A failed
// load does not end the loop. With a budget of 10, loads ending at 4 and 7 ms answer 3, while one
// ending at 11 ms answers -1.
int32_t EnlightenRuntimeManager::LoadRequiredData(const core::string& folder, GISortedVector<Hash128>& required, int32_t budgetMs, bool probeSets)
{
    const uint64_t start = m_Inputs.NowNanoseconds();
    uint64_t elapsedMs = 0;
    for (const Hash128& hash : required)
    {
        // The store logs a failed file itself, with the hash.
        if (probeSets && m_DataStore.FindProbeSetData(hash) == nullptr)
            (void)m_DataStore.LoadProbeSetData(folder, hash);
        else if (!probeSets && m_DataStore.FindSystemData(hash) == nullptr)
            (void)m_DataStore.LoadSystem(folder, hash);
        else
            continue;
        elapsedMs = (m_Inputs.NowNanoseconds() - start) / 1000000;
        if (elapsedMs >= static_cast<uint64_t>(std::max(budgetMs, 0)))
            return -1;
    }
    elapsedMs = (m_Inputs.NowNanoseconds() - start) / 1000000;
    // The elapsed time is capped before it is narrowed, so the cast cannot wrap. The result may
    // still be 0 when the last millisecond passed after the final check; LoadSystemsTimeSliced
    // takes anything below 1 as out of time.
    return budgetMs - static_cast<int32_t>(std::min<uint64_t>(elapsedMs, INT32_MAX));
}

AtlasedSystem* EnlightenRuntimeManager::FindKitSystem(const Hash128& inputSystemHash) const
{
    auto found = m_KitSystems.find(inputSystemHash);
    return found != m_KitSystems.end() ? found->second : nullptr;
}

// Takes radiosity hashes and translates each through m_RegisteredSystems into the input hash that
// keys the kit and the other containers. All of them are cleared together, so m_KitSystems keeps
// no pointer to a system the kit is about to drop. A hash that is not registered is skipped.
void EnlightenRuntimeManager::RemoveSystems(const dynamic_array<Hash128>& removals, bool releaseData)
{
    for (const Hash128& radiosityHash : removals)
    {
        const GIHashedPair* record = m_RegisteredSystems.Find(radiosityHash);
        if (record == nullptr)
            continue;
        // Copied because record points into m_RegisteredSystems, which is erased from below.
        const Hash128 inputHash = record->value;
        // The kit system owns its solution space and gives its atlas uses back as it goes.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueRemoveSystem(GuidOf(inputHash));
        m_SystemMap.erase(inputHash);
        m_KitSystems.erase(inputHash);
        m_RegisteredSystems.Erase(radiosityHash);
        m_PendingApply.Remove(inputHash);
        m_PendingRender.Remove(inputHash);
        m_IssueFailures.erase(inputHash);
    }
    // The kit systems were allocated over pointers into this data, so the removals queued above
    // must have run before it is freed. One flush serves the whole batch.
    if (releaseData && !removals.empty())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        for (const Hash128& radiosityHash : removals)
            m_DataStore.RemoveSystemData(radiosityHash);
    }
}

// Needs an update manager, which SyncRegisteredSystems checks. A system that fails at any step is
// logged and skipped while the rest carry on, and as the records are written last, a failed system
// leaves none behind.
void EnlightenRuntimeManager::AddSystems(const dynamic_array<Hash128>& additions, const EnlightenSceneMapping& mapping)
{
    const bool rgb9e5 = GetGIOutputFormat() == kGIOutputFormatRGB9e5;
    for (const Hash128& radiosityHash : additions)
    {
        RadiosityData* data = m_DataStore.FindSystemData(radiosityHash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten system data: %s. RadiosityData is missing.", Hash128ToString(radiosityHash).c_str());
            continue;
        }
        // The kit system is built over these pointers, not over the RadiosityData itself, so the
        // store must keep the data for as long as the system is registered.
        Enlighten::SystemData systemData;
        systemData.inputWorkspace = data->inputWorkspace;
        systemData.systemCore = data->systemCore;
        systemData.visibilityData = data->visibilityData;
        // A missing input workspace skips the allocation and ends in the same error as a failed
        // one.
        AtlasedSystem* system = data->inputWorkspace != nullptr ? static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(systemData)) : nullptr;
        if (system == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten system %s: Failed to allocate system.", Hash128ToString(radiosityHash).c_str());
            continue;
        }
        Hash128 inputHash;
        inputHash.SetWord64(0, data->systemCore->m_SystemId.a);
        inputHash.SetWord64(1, data->systemCore->m_SystemId.b);

        const int32_t width = data->systemCore->m_OutputWidth;
        const int32_t height = data->systemCore->m_OutputHeight;
        const EnlightenSystemInformation* information = FindSystemInformation(mapping, inputHash);
        const EnlightenSystemAtlasInformation* atlas = information != nullptr ? mapping.GetSystemAtlas(information) : nullptr;
        // The width of the whole atlas, needed for the row pitch below; 0 when the mapping does
        // not know the system.
        const int32_t atlasSize = atlas != nullptr ? atlas->atlasSize : 0;
        void* irradiancePixels = GetSystemOutputPointer(inputHash, *system, 0, mapping);
        void* directionalityPixels = GetSystemOutputPointer(inputHash, *system, 1, mapping);
        Enlighten::IGpuTexture* irradiance = nullptr;
        Enlighten::IGpuTexture* directionality = nullptr;
        // Both outputs are needed: with one pointer missing no texture is made, and the system
        // fails at the solution space check below.
        if (irradiancePixels != nullptr && directionalityPixels != nullptr)
        {
            // The pitch is that of an atlas row, not of the system's rectangle: in an atlas 512
            // texels wide at 4 bytes a texel, rows lie 2048 bytes apart even when the system is 64
            // texels wide.
            irradiance = CreateTovanGPUTexture(CreateTovanGPUTextureUpdater(
                rgb9e5 ? Enlighten::kTextureFormatRGB9E5 : Enlighten::kTextureFormatRGBM,
                GetRowBytesFromWidthAndFormat(atlasSize, TextureFormat(GetGIOutputFormat())), irradiancePixels, width, height, 0, 0));
            directionality = CreateTovanGPUTexture(CreateTovanGPUTextureUpdater(Enlighten::kTextureFormatRGBM, GetRowBytesFromWidthAndFormat(atlasSize, TextureFormat(4)),
                                                                                directionalityPixels, width, height, 0, 1));
        }
        Enlighten::SystemSolutionSpace* space =
            irradiance != nullptr && directionality != nullptr ? m_UpdateManager->AllocateSystemSolutionSpace(data->systemCore, irradiance, directionality) : nullptr;
        if (space == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten system %s: Failed to allocate system solution space.", Hash128ToString(radiosityHash).c_str());
            // No solution space took the textures over, so they are released here, each checked
            // because just one may have been created.
            if (irradiance != nullptr)
                irradiance->Release();
            if (directionality != nullptr)
                directionality->Release();
            // Never given to the kit: releasing the system gives back the atlas uses it took.
            system->Release();
            continue;
        }
        // Set before the add is queued, so that the kit never holds the system without its output
        // space.
        system->SetSystemSolutionSpace(space);
        m_UpdateManager->EnqueueAddSystem(system);
        // Queued after the add because it finds the system by GUID.
        EnqueueSystemCall(*m_UpdateManager, GuidOf(inputHash), &SetSystemEnvironment, m_EnvironmentId.a, m_EnvironmentId.b);

        // These three records stand for one registration and must change together; RemoveSystems
        // undoes all of them.
        m_RegisteredSystems.Append(GIHashedPair{radiosityHash, inputHash});
        m_KitSystems[inputHash] = system;
        m_SystemMap[inputHash] = radiosityHash;
        // The new system has no albedo or emission from this registration yet, so it joins the
        // render queue; one already waiting is not queued twice.
        m_PendingRender.InsertUnique(inputHash);
    }
}

// With A and B registered and B and C required, A is removed, C added and B left untouched;
// additions only would keep A as well. The mapping is used just for placing additions. A system
// that could not be added has no record, so a later call tries it again.
void EnlightenRuntimeManager::SyncRegisteredSystems(GISortedVector<Hash128>& required, bool releaseData, const EnlightenSceneMapping& mapping,
                                                    bool additionsOnly)
{
    // Both sides are keyed by the radiosity-system hash.
    dynamic_array<Hash128> additions(kMemTempAlloc);
    dynamic_array<Hash128> removals(kMemTempAlloc);
    CompareRegistration(required, m_RegisteredSystems, additions, removals);
    if (additionsOnly)
        removals.clear();
    if (additions.empty() && removals.empty())
        return;
    // Removals come before additions, so the records and pending work of systems going away are
    // cleared before new ones are entered.
    RemoveSystems(removals, releaseData);
    if (!additions.empty() && GetUpdateManager() != nullptr)
        AddSystems(additions, mapping);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->RefreshAllSystems();
}

void EnlightenRuntimeManager::RemoveAll(bool releaseData)
{
    // Requiring nothing turns each registration into a removal. With no additions the empty
    // mapping and table are never consulted.
    GISortedVector<Hash128> none{kMemTempAlloc};
    EnlightenSceneMapping empty;
    SyncRegisteredSystems(none, releaseData, empty);
    SyncRegisteredProbeSets(none, releaseData, ProbeSetHashMap());
}

// Meant to be called until it answers true. Data loaded by earlier calls is found in the store and
// skipped, and nothing is registered until a call gets through both loads with time left, so the
// scene's systems go in together.
bool EnlightenRuntimeManager::LoadSystemsTimeSliced(int32_t budgetMs, const core::string& folder, const EnlightenSceneMapping& mapping, int32_t loadMode,
                                                    LightProbes* probes)
{
    GISortedVector<Hash128> required{kMemTempAlloc};
    for (const EnlightenSystemInformation& system : mapping.GetSystems())
        required.Append(system.radiositySystemHash);
    GISortedVector<Hash128> requiredProbeSets{kMemTempAlloc};
    for (const Hash128& probeSet : mapping.GetProbesets())
        requiredProbeSets.Append(probeSet);
    // The probe sets get what the systems left over: of 5 ms with 3 used, they have 2. Less than 1
    // ms left answers false even if the last item was just loaded; the next call finds it present
    // and passes.
    const int32_t left = LoadRequiredSystemData(folder, required, budgetMs);
    if (left < 1 || LoadRequiredProbeSetData(folder, requiredProbeSets, left) < 1)
        return false;
    // A manager made now re-registers the data already merged, against the mapping in use: the
    // new scene's systems are added below with their own mapping.
    (void)GetUpdateManager();
    // Must come before the probe sets are synced, since AddProbeSet checks against the output's
    // size and hands out pointers into it.
    FitProbeOutput(probes);
    m_DataStore.MergeNewlyLoaded();
    if (GetUpdateManager() != nullptr)
    {
        // The merging load modes add the new scene's systems and keep the others.
        const bool merging = loadMode == 1 || loadMode == 5;
        // Merging both keeps the systems no longer required and leaves their data in the store;
        // otherwise they are removed together with their data.
        SyncRegisteredSystems(required, !merging, mapping, merging);
        SyncProbeSetsWithOwner(requiredProbeSets, !merging);
        if (probes != nullptr)
            probes->SetRealtimeCoefficients(&m_ProbeOutput);
        m_UpdateManager->CommitChanges();
        m_UpdateManager->UpdateTick();
        RefreshRealtimeTextureTable(mapping);
    }
    // Reached only once loading is complete, so the early return above leaves updates suspended.
    // It is also done when no update manager could be made. The release store pairs with the
    // acquire in IsSuspended.
    m_Suspended.store(false, std::memory_order_release);
    return true;
}

// Null probes empty the output and leave it without an owner. The new owner is not given the
// output here: callers do that with SetRealtimeCoefficients after syncing the probe sets.
void EnlightenRuntimeManager::FitProbeOutput(LightProbes* probes)
{
    const int32_t probeCount = probes != nullptr ? probes->GetCount() : 0;
    const int32_t probesID = probes != nullptr ? probes->GetInstanceID() : 0;
    // Same owner and same count: the array stays where it is, so the probe sets' pointers into it
    // remain valid and they stay registered.
    if (static_cast<size_t>(probeCount) == m_ProbeOutput.size() && probesID == m_ProbeOutputOwner)
        return;
    // The kit writes into the output: sets writing into the old one go first.
    GISortedVector<Hash128> none{kMemTempAlloc};
    // Data is kept, so the sets can be registered again against the new output without loading
    // from disk.
    SyncRegisteredProbeSets(none, false, ProbeSetHashMap());
    // Looked up before m_ProbeOutputOwner changes below; the old owner must let go of the array
    // before it is resized for another.
    if (LightProbes* previous = ProbeOutputOwner())
        previous->SetRealtimeCoefficients(nullptr);
    // This flushes the kit's queue first, which carries out the removals queued above before the
    // memory may move.
    ResizeProbeOutput(probeCount);
    m_ProbeOutputOwner = probesID;
}

void EnlightenRuntimeManager::LoadSceneRealtimeGI(int32_t sceneHandle, int32_t loadMode)
{
    ReloadRealtimeGIData(sceneHandle, loadMode == 1 || loadMode == 5, GetSceneGIFolder(m_Inputs.ScenePath(sceneHandle)), false);
}

void EnlightenRuntimeManager::ReloadRealtimeGIData(int32_t owner, bool perOwner, const core::string& folder, bool skipProbeSets)
{
    const EnlightenSceneMapping* current = m_Inputs.SceneMapping();
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (current == nullptr || settings == nullptr || !RealtimeLightmapsEnabled())
        return;
    const EnlightenSceneMapping& mapping = *current;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    GISortedVector<Hash128> required{kMemTempAlloc};
    // An owner with no range in the mapping gives -1, and then all of the mapping's systems are
    // required, as when not loading per owner.
    const int32_t range = perOwner ? mapping.FindSceneRange(owner) : -1;
    const size_t first = range >= 0 ? static_cast<size_t>(mapping.GetSceneRanges()[static_cast<size_t>(range)].first) : 0;
    const size_t end = range >= 0 ? first + static_cast<size_t>(mapping.GetSceneRanges()[static_cast<size_t>(range)].count) : mapping.GetSystems().size();
    // A range starting at 3 with 2 systems takes indices 3 and 4. The second condition keeps a
    // range that reaches past the array inside it.
    for (size_t i = first; i < end && i < mapping.GetSystems().size(); ++i)
        required.Append(mapping.GetSystems()[i].radiositySystemHash);
    GISortedVector<Hash128> requiredProbeSets{kMemTempAlloc};
    if (!skipProbeSets)
        for (const Hash128& probeSet : mapping.GetProbesets())
            requiredProbeSets.Append(probeSet);
    (void)LoadRequiredSystemData(folder, required, INT32_MAX);
    (void)LoadRequiredProbeSetData(folder, requiredProbeSets, INT32_MAX);

    Object* probesObject = settings->GetLightProbes();
    LightProbes* probes = probesObject != nullptr && probesObject->Is<LightProbes>() ? static_cast<LightProbes*>(probesObject) : nullptr;
    FitProbeOutput(probes);
    // The data loaded above stays in the store, but nothing is registered or merged without a
    // manager.
    if (GetUpdateManager() == nullptr)
        return;
    if (perOwner)
    {
        // Only this owner's systems are in the list, so a full sync would remove those of the
        // other scenes; additions only prevents that.
        SyncRegisteredSystems(required, false, mapping, true);
        SyncProbeSetsWithOwner(requiredProbeSets, false);
        m_DataStore.MergeNewlyLoaded();
    }
    else
    {
        SyncRegisteredSystems(required, true, mapping);
        SyncProbeSetsWithOwner(requiredProbeSets, true);
        m_DataStore.MergeNewlyLoaded();
        // Run after the syncs above have removed registrations that are no longer required, so
        // that data is not pruned from under a registered system.
        m_DataStore.SyncSystems(required);
        m_DataStore.SyncProbeSets(requiredProbeSets);
    }
    // Both branches end by matching the registrations to what the store holds, which also takes in
    // loaded data that the lists above did not name.
    SyncRegisteredSystems(m_DataStore.LoadedSystems(), true, mapping);
    SyncProbeSetsWithOwner(m_DataStore.LoadedProbeSets(), true);
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_ProbeOutput);
    RefreshRealtimeTextureTable(mapping);
}

// True means queued, not yet solved with. Each false comes before the enqueue, so a failure leaves
// the kit on the buffers it already had.
bool EnlightenRuntimeManager::IssueSystemAlbedo(const Hash128& inputSystemHash)
{
    auto found = m_SystemMap.find(inputSystemHash);
    if (found == m_SystemMap.end() || m_UpdateManager == nullptr)
        return false;
    // The store is keyed by the radiosity hash, so the input hash goes through m_SystemMap first.
    RadiosityData* data = m_DataStore.FindSystemData(found->second);
    if (data == nullptr)
        return false;
    Enlighten::ColourBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::ColourBuffer* emissive = data->GetEmissiveBuffer();
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint16_t* emissiveTexels = data->GetEmissiveTextureData();
    if (albedo == nullptr || emissive == nullptr || albedoTexels == nullptr || emissiveTexels == nullptr)
        return false;
    int32_t width = 0, height = 0;
    // One size serves both images: albedo and emission must have the same width and height.
    data->GetTextureSize(&width, &height);
    // The emission keeps the colours scripts gave the system's dynamic materials.
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(data->inputWorkspace, albedoTexels, width, height, albedo) ||
        !Enlighten::UpdateEmissiveBuffer(data->inputWorkspace, data->GetDynamicMaterialWorkspace(), emissiveTexels, width, height, emissive))
        return false;
    // The order is the one SetSystemAlbedoEmissive reads back; change both together. The last slot
    // is not read there.
    const uint64_t arguments[6] = {reinterpret_cast<uint64_t>(albedo), reinterpret_cast<uint64_t>(emissive),
                                   reinterpret_cast<uint64_t>(data->GetDynamicMaterialWorkspace()), reinterpret_cast<uint64_t>(data->inputWorkspace),
                                   reinterpret_cast<uint64_t>(data->materialData), 0};
    EnqueueSystemCall(*m_UpdateManager, GuidOf(inputSystemHash), &SetSystemAlbedoEmissive, arguments);
    return true;
}
