/*
 * Chooses a wind for each tree, advances the chosen winds in the per-frame step and packs them
 * into shader property sheets. A request through UpdateTreeWind samples the zones, marks the
 * shared or local wind it returns as wanted and brings the tree's phases forward; the next Update
 * steers and advances just the marked winds. SetSpeedTreeWindProperties copies a wind's table into
 * a sheet whose layout InitSpeedTreeWindProperties must have set up. InitializeSpeedTreeWind and
 * CleanupSpeedTreeWind control the single manager and the player loop slot that drives it.
 */
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
SpeedTreeWindManager* s_Manager = nullptr;
const int32_t kLocalWindsPerChunk = 20;
const int32_t kDirectionalZones = 0;
const int32_t kSphereZones = 1;

// The sum of the zones of one mode at a box; nothing when the wind module is not running.
Vector3f ComputeZoneWind(const AABB& bounds, int32_t mode)
{
    const WindManager* zones = GetWindManagerPtr();
    return zones != nullptr ? zones->ComputeMainWind(bounds, mode) : Vector3f(0.0f, 0.0f, 0.0f);
}

bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Kept in SpeedTreeWindShaderVector order, since a full sheet takes the whole shader table in one
// copy.
const char* const kShaderVectorNames[kWindShaderVectorCount] = {
    "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
};
// This order fixes the reduced sheet's places: switch at 0, wind vector at 1 to 4, global at 5 to
// 8, adherences at 9 to 12. The raw copies below rely on it.
const int kReducedVectors[] = {kWindVector, kWindGlobal, kWindBranchAdherences};
const size_t kFullValueCount = 1 + 4 * kWindShaderVectorCount;
const size_t kReducedValueCount = 1 + 4 * 3;
// Where the tree's ten phases go among the full sheet's values.
const int kPhaseValueIndices[kWindOscillatorCount] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};

// Interned in the order shaders list them: the fifteen vectors, the animation parameters (which
// no sheet here writes), then the switch.
struct WindPropertyNames
{
    FastPropertyName vectors[kWindShaderVectorCount];
    FastPropertyName animation;
    FastPropertyName enabled;

    WindPropertyNames()
    {
        for (int i = 0; i < kWindShaderVectorCount; ++i)
            vectors[i].Init(kShaderVectorNames[i]);
        animation.Init("_ST_WindAnimation");
        enabled.Init("_WindEnabled");
    }
};

const WindPropertyNames& PropertyNames()
{
    static const WindPropertyNames names;
    return names;
}

// The first hash word of a calm sheet of each kind, built once the property names can be.
struct CalmHashes
{
    bool built = false;
    uint32_t full = 0;
    uint32_t reduced = 0;
} s_CalmHashes;

// One sheet serves both kinds, since each initialization clears it. The hashes let
// SetSpeedTreeWindProperties recognise a sheet that is already calm.
void BuildCalmHashes()
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    InitSpeedTreeWindProperties(sheet, false);
    sheet.ComputeHash();
    s_CalmHashes.full = sheet.GetHash();
    InitSpeedTreeWindProperties(sheet, true);
    sheet.ComputeHash();
    s_CalmHashes.reduced = sheet.GetHash();
    s_CalmHashes.built = true;
}

// The sheet's values as floats when it has the wind layout's size, else null.
float* WindValues(ShaderPropertySheet& sheet, bool reduced)
{
    const size_t count = reduced ? kReducedValueCount : kFullValueCount;
    if (sheet.GetValueSize() != count * sizeof(float))
        return nullptr;
    return reinterpret_cast<float*>(sheet.GetValueDataForWriting());
}

} // namespace

SpeedTreeWindManager::SpeedTreeWindManager() : m_Winds(kMemTerrain)
{
    m_Pool = TOVAN_NEW(FixedBlockPool, kMemTerrain)(kMemTerrain, int32_t(sizeof(SpeedTreeLocalWind)),
        int32_t(sizeof(SpeedTreeLocalWind)) * kLocalWindsPerChunk, 16);
}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    m_LocalWinds.clear();
    // Frees the blocks without running the local winds' destructors; no tree may use its slot
    // pointer after this.
    m_Pool->DeallocateAll();
    TOVAN_DELETE(m_Pool, kMemTerrain);
}

size_t SpeedTreeWindManager::FindWind(const SpeedTreeWind& wind) const
{
    for (size_t i = 0; i < m_Winds.size(); ++i)
        if (m_Winds[i].wind == &wind)
            return i;
    return kNotListed;
}

bool SpeedTreeWindManager::NeedsUpdate(const SpeedTreeWind& wind) const
{
    const size_t index = FindWind(wind);
    return index != kNotListed && m_Winds[index].needsUpdate;
}

void SpeedTreeWindManager::AddWind(SpeedTreeWind& wind)
{
    if (FindWind(wind) != kNotListed)
        return;
    wind.Advance(false, double(m_Time));
    m_Winds.push_back(WindEntry{&wind, false});
}

void SpeedTreeWindManager::RemoveWind(SpeedTreeWind& wind)
{
    const size_t index = FindWind(wind);
    if (index != kNotListed)
        m_Winds.erase(m_Winds.begin() + index);
}

void SpeedTreeWindManager::SampleGlobalWindIfNeeded()
{
    // The flag is needed because both times start at 0, and the first request would otherwise look
    // already sampled.
    if (m_GlobalWindSampled && m_GlobalWindTime == m_Time)
        return;
    // Directional zones ignore the position, so any box will do.
    m_GlobalWind = ComputeZoneWind(AABB(), kDirectionalZones);
    m_GlobalWindTime = m_Time;
    m_GlobalWindSampled = true;
}

void SpeedTreeWindManager::Steer(SpeedTreeWind& wind, const Vector3f& target)
{
    const float length = Magnitude(target);
    // With almost no wind there is no usable direction, so the old one is kept while the strength
    // fades to 0. Otherwise (3, 0, 4) becomes direction (0.6, 0, 0.8) with strength 5.
    if (length <= 1e-6f)
        wind.SetWind(wind.GetTargetDirection(), 0.0f);
    else
        wind.SetWind(target / length, length);
}

void SpeedTreeWindManager::Update(float time)
{
    // m_Time is still the previous step's time here, so a global wind sampled when trees made
    // their requests is used again; the time moves on only at the end.
    SampleGlobalWindIfNeeded();
    for (WindEntry& entry : m_Winds)
    {
        // A wind nobody asked for still gets the time; otherwise its next advance would move the
        // phases by the whole pause.
        if (entry.needsUpdate)
        {
            Steer(*entry.wind, m_GlobalWind);
            entry.wind->Advance(true, double(time));
            entry.needsUpdate = false;
        }
        else
            entry.wind->SetTime(double(time));
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->needsUpdate)
        {
            Steer(local->wind, m_GlobalWind + ComputeZoneWind(local->bounds, kSphereZones));
            local->wind.Advance(true, double(time));
            local->needsUpdate = false;
        }
        else
            local->wind.SetTime(double(time));
    }
    m_Time = time;
}

SpeedTreeWind* SpeedTreeWindManager::GetLocalWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset)
{
    SampleGlobalWindIfNeeded();
    SpeedTreeWind* shared = nullptr;
    const size_t index = FindWind(asset.m_Wind);
    if (index != kNotListed)
    {
        const SpeedTreeWind& wind = asset.m_Wind;
        // A wind that is still fading out is not calm: it has to be advanced until it settles at
        // zero strength, or the trees would stop abruptly.
        const bool calm = wind.GetTargetStrength() == 0.0f && !wind.IsInTransition() && IsZero(m_GlobalWind);
        if (!calm)
        {
            m_Winds[index].needsUpdate = true;
            shared = &asset.m_Wind;
        }
    }

    const Vector3f local = ComputeZoneWind(bounds, kSphereZones);
    if (slot == nullptr)
    {
        if (IsZero(local))
            return shared;
        void* block = m_Pool->AllocateBlock();
        if (block == nullptr)
            return shared;
        std::memset(block, 0, sizeof(SpeedTreeLocalWind));
        SpeedTreeLocalWind* created = new (block) SpeedTreeLocalWind();
        slot = created;
        // Copying the shared wind with its running state lets the tree carry on from the motion it
        // has; without one, only the parameters are taken and the wind starts from rest.
        if (shared != nullptr)
            created->wind = *shared;
        else
        {
            created->wind.CopyParameters(asset.m_Wind);
            created->wind.Advance(true, double(m_Time));
        }
        // Steering comes after the copy or advance because SetWind times its responses from the
        // wind's last time.
        Steer(created->wind, m_GlobalWind + local);
        // The list stays sorted by address, which the binary search in ReleaseLocalWind depends
        // on.
        auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), created);
        if (at == m_LocalWinds.end() || *at != created)
            m_LocalWinds.insert(at, created);
    }

    SpeedTreeLocalWind& own = *slot;
    own.bounds = bounds;
    if (own.wind.IsInTransition())
    {
        own.needsUpdate = true;
        return &own.wind;
    }
    // A local wind is given up only once it has settled on the global wind alone, so that the
    // return to the shared wind does not jump. Global (2, 0, 0) against direction (1, 0, 0) with
    // strength 2 leaves zero, and the block is released.
    const Vector3f settled = m_GlobalWind - own.wind.GetTargetDirection() * own.wind.GetTargetStrength();
    if (SqrMagnitude(settled) <= 1e-5f * 1e-5f)
    {
        ReleaseLocalWind(&own);
        slot = nullptr;
        return shared;
    }
    own.needsUpdate = true;
    return &own.wind;
}

SpeedTreeWind* SpeedTreeWindManager::UpdateTreeWind(TreeWindData& tree, SpeedTreeLocalWind*& slot, const AABB& bounds, SpeedTreeWindAsset& asset)
{
    SpeedTreeWind* wind = GetLocalWind(bounds, slot, asset);
    if (wind == nullptr)
    {
        tree.Reset();
        return nullptr;
    }
    // Several requests at one manager time must add the phase step only once.
    if (tree.m_LastUpdateTime != m_Time)
    {
        tree.m_LastUpdateTime = m_Time;
        wind->UpdateTreePhases(tree);
    }
    return wind;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* local)
{
    if (local == nullptr)
        return;
    auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local);
    if (at != m_LocalWinds.end() && *at == local)
        m_LocalWinds.erase(at);
    // The caller's pointer is left dangling from here, so it must clear its slot, as GetLocalWind
    // does.
    local->~SpeedTreeLocalWind();
    m_Pool->Deallocate(local);
}

SpeedTreeWindManager* GetSpeedTreeWindManagerPtr() { return s_Manager; }

void SpeedTreeWindUpdateCallback()
{
    if (s_Manager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    s_Manager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

void InitializeSpeedTreeWind()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = TOVAN_NEW(SpeedTreeWindManager, kMemTerrain)();
    (void)INSTALL_PLAYER_LOOP_SLOT(kSpeedTreeWindPlayerLoopSlot, SpeedTreeWindUpdateCallback, "Terrain");
    // If the registry is not there yet, SetSpeedTreeWindProperties builds the hashes when it first
    // needs them.
    if (FastPropertyName::RegistryExists())
        BuildCalmHashes();
}

void CleanupSpeedTreeWind()
{
    if (s_Manager == nullptr)
        return;
    // The slot is emptied before the manager goes, and the pointer is then nulled so that assets
    // cleaned up later skip the removal.
    ClearPlayerLoopSlot(kSpeedTreeWindPlayerLoopSlot);
    TOVAN_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
}

void InitSpeedTreeWindProperties(ShaderPropertySheet& sheet, bool reduced)
{
    const WindPropertyNames& names = PropertyNames();
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    sheet.Clear(true);
    sheet.Reserve(reduced ? 4 : 16);
    // The order of these calls sets the packed layout that the raw copies assume, so the switch
    // must come first. All values are 0, the calm state, and no hash is computed here.
    sheet.SetFloat(names.enabled, 0.0f, kShaderPropFlagNone);
    if (reduced)
        for (int vector : kReducedVectors)
            sheet.SetVector(names.vectors[vector], &zero, kShaderPropFlagNone);
    else
        for (int i = 0; i < kWindShaderVectorCount; ++i)
            sheet.SetVector(names.vectors[i], &zero, kShaderPropFlagNone);
}

void SetSpeedTreeWindProperties(ShaderPropertySheet& sheet, bool reduced, const SpeedTreeWind* wind, const TreeWindData& tree)
{
    float* values = WindValues(sheet, reduced);
    if (values == nullptr)
        return;
    const size_t count = reduced ? kReducedValueCount : kFullValueCount;
    if (wind != nullptr)
    {
        const float* table = &wind->GetShaderTable()[0].x;
        values[0] = 1.0f;
        if (reduced)
        {
            // The first 8 floats are the wind and global vectors; the adherences start at float 4
            // × 6 = 24 of the table.
            std::memcpy(values + 1, table, 8 * sizeof(float));
            std::memcpy(values + 9, table + 4 * kWindBranchAdherences, 4 * sizeof(float));
            // This place holds the global phase, which a reduced sheet leaves at 0.
            values[5] = 0.0f;
        }
        else
        {
            // The table must go in before the tree's phases, which replace the wind's. Phase 5 is
            // component z of vector 10, so its place is 1 + 4 × 10 + 2 = 43.
            std::memcpy(values + 1, table, 4 * kWindShaderVectorCount * sizeof(float));
            for (int k = 0; k < kWindOscillatorCount; ++k)
                values[kPhaseValueIndices[k]] = tree.m_Phases[k];
        }
    }
    else
    {
        if (!s_CalmHashes.built && FastPropertyName::RegistryExists())
            BuildCalmHashes();
        const uint32_t calm = reduced ? s_CalmHashes.reduced : s_CalmHashes.full;
        // An already calm sheet needs no write or new hash. This relies on the sheet's hash having
        // been computed after its last change.
        if (s_CalmHashes.built && sheet.GetHash() == calm)
            return;
        std::memset(values, 0, count * sizeof(float));
    }
    sheet.ComputeHash();
}

void CopySpeedTreeWindPropertiesReduced(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    InitSpeedTreeWindProperties(destination, true);
    // A source without the full layout leaves the destination calm.
    if (source.GetValueSize() != kFullValueCount * sizeof(float))
        return;
    float* to = WindValues(destination, true);
    const float* from = reinterpret_cast<const float*>(source.GetValueData());
    if (to == nullptr)
        return;
    std::memcpy(to, from, 9 * sizeof(float));
    // In a full sheet the adherences begin at 1 + 4 × 6 = 25.
    std::memcpy(to + 9, from + 25, 4 * sizeof(float));
    to[5] = 0.0f;
}
