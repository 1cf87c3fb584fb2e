// The runtime manager's probe sets: their data loaded within a budget, registered with the kit
// so that it writes their probes' coefficients into the probe output at the probes' place in the
// scene's light-probe set, and removed again.
#include <algorithm>
#include "External/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/GIGuid.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Inputs/GIDeferredCalls.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Builds the key of m_ProbeSets and the value stored in m_RegisteredProbeSets: a goes into word 0
// and b into word 1, the same layout AddSystems uses for a system's GUID.
Hash128 HashOfGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    hash.SetWord64(0, guid.a);
    hash.SetWord64(1, guid.b);
    return hash;
}
}

// AddProbeSet hands the kit raw pointers into this array and a resize may move it, so registered
// probe sets have to be removed first, as FitProbeOutput does.
void EnlightenRuntimeManager::ResizeProbeOutput(int32_t probeCount)
{
    // The kit's threads write into the array.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // A negative count gives an empty array. The new records hold leftover memory until the loop
    // below clears them, so a probe no set writes to still reads as cleared.
    m_ProbeOutput.resize_uninitialized(static_cast<size_t>(std::max(probeCount, 0)));
    for (SphericalHarmonicsL2& probe : m_ProbeOutput)
        probe.Clear();
}

// Needs an update manager and a non-null probeSetCore, both checked by SyncRegisteredProbeSets.
// Fills m_ProbeSets only; the caller appends the registration record once this answers true.
bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, const ProbeSetData& data, const ProbeSetHashMap& table)
{
    const int32_t first = table.FindOffset(hash);
    if (first < 0)
        return false;
    // With 100 records, 20 probes from probe 80 end exactly at 100 and fit; from probe 81 they
    // would end at 101 and are refused. The sum is taken in 64 bits so that it cannot overflow.
    const int32_t probeCount = data.probeSetCore->m_ProbeCount;
    // The kit writes probe count records from the first probe on: they must lie in the output.
    if (static_cast<int64_t>(first) + probeCount > static_cast<int64_t>(m_ProbeOutput.size()))
    {
        ErrorStringFormat("Error adding Enlighten probe set: probe set %s writes %d probes from probe %d beyond the %d light probes.",
                          Hash128ToString(hash).c_str(), probeCount, first, static_cast<int32_t>(m_ProbeOutput.size()));
        return false;
    }
    Enlighten::ProbeSet* probeSet = m_UpdateManager->AllocateProbeSet(data.probeSetCore, m_ProbeOutput[static_cast<size_t>(first)].sh);
    if (probeSet == nullptr)
    {
        ErrorStringFormat("Error adding Enlighten probe set: Failed to allocate probe set %s.", Hash128ToString(hash).c_str());
        return false;
    }
    const Geo::GeoGuid guid = probeSet->GetGuid();
    m_UpdateManager->EnqueueAddProbeSet(probeSet);
    // Queued behind the add because the call finds its probe set by GUID.
    EnqueueProbeSetCall(*m_UpdateManager, guid, &SetProbeSetEnvironment, m_EnvironmentId.a, m_EnvironmentId.b);
    // A new map entry is zero-initialised, so lastUpdateCount starts at 0 and the first nonzero
    // counter ProbeCountersChanged reads counts as a change.
    KitProbeSet& entry = m_ProbeSets[HashOfGuid(guid)];
    entry.probeSet = probeSet;
    return true;
}

void EnlightenRuntimeManager::SyncRegisteredProbeSets(GISortedVector<Hash128>& required, bool releaseData, const ProbeSetHashMap& table)
{
    dynamic_array<Hash128> additions(kMemTempAlloc);
    dynamic_array<Hash128> removals(kMemTempAlloc);
    CompareRegistration(required, m_RegisteredProbeSets, additions, removals);
    if (additions.empty() && removals.empty())
        return;
    for (const Hash128& removal : removals)
    {
        const GIHashedPair* record = m_RegisteredProbeSets.Find(removal);
        if (record == nullptr)
            continue;
        // Copied because record points into the vector that Erase changes below.
        const Hash128 guid = record->value;
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueRemoveProbeSet(GuidOf(guid));
        m_ProbeSets.erase(guid);
        m_RegisteredProbeSets.Erase(removal);
    }
    if (!additions.empty() && GetUpdateManager() != nullptr)
    {
        for (const Hash128& hash : additions)
        {
            ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
            if (data == nullptr || data->probeSetCore == nullptr)
            {
                ErrorStringFormat("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(hash).c_str());
                continue;
            }
            // The record's GUID comes from the core data while AddProbeSet keys m_ProbeSets by the
            // kit's GetGuid; removal goes from one to the other, so the two must agree.
            if (AddProbeSet(hash, *data, table))
                m_RegisteredProbeSets.Append(GIHashedPair{hash, HashOfGuid(data->probeSetCore->m_ProbeSetId)});
        }
    }
    if (m_UpdateManager != nullptr)
        m_UpdateManager->RefreshAllSystems();
    // The queued removals must have run before the data goes, since the kit's probe sets were
    // allocated over its probeSetCore.
    if (releaseData && !removals.empty())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        for (const Hash128& removal : removals)
            m_DataStore.RemoveProbeSetData(removal);
    }
}

bool EnlightenRuntimeManager::ProbeCountersChanged()
{
    bool changed = false;
    for (auto& entry : m_ProbeSets)
    {
        const uint32_t count = entry.second.probeSet->GetUpdateCounter();
        // The short circuit skips the comparison, not the store below: stopping at the first
        // change would leave later sets with stale counts that report a change again next frame.
        changed = changed || count != entry.second.lastUpdateCount;
        entry.second.lastUpdateCount = count;
    }
    return changed;
}

LightProbes* EnlightenRuntimeManager::ProbeOutputOwner() const
{
    // Looked up by instance id instead of a kept pointer, so an owner that has since been
    // destroyed gives null.
    Object* object = m_ProbeOutputOwner != 0 ? FindObjectInIdMap(m_ProbeOutputOwner) : nullptr;
    return object != nullptr && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

void EnlightenRuntimeManager::SyncProbeSetsWithOwner(GISortedVector<Hash128>& required, bool releaseData)
{
    // Without an owner the table stays empty: removals still go through, but additions find no
    // first probe and are not registered.
    ProbeSetHashMap table;
    if (LightProbes* probes = ProbeOutputOwner())
        probes->GetData().BuildProbeSetHashMap(table);
    SyncRegisteredProbeSets(required, releaseData, table);
}
