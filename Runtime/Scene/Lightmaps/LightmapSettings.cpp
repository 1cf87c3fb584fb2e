/*
 * Keeps one scene's baked-lighting state and the resolved snapshot that render code reads. Changes
 * to the lightmap array end in UpdateRenderData, which turns texture references into GPU ids and
 * stores them in the snapshot. Writes to the snapshot go through UnshareRenderData first, so a
 * record held elsewhere keeps its contents while this manager moves on to a copy. The range list
 * runs beside the array and records which scene contributed which stretch, so appending and
 * removing must change both together. Textures and probe sets are reached through a table of
 * function pointers that start out null, so each use checks its slot first.
 */
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
LightmapSettingsServices s_LightmapSettingsServices;
// The renderer's and the camera library's rows fill these; without them (tools, tests of the
// settings alone) every caller gives the answer that applies without textures or probe sets.
const HookSlotName kLightmapSettingsServicesSlots[] = {
    HOOK_SLOT(LightmapSettingsServices, resolveTexture),
    HOOK_SLOT(LightmapSettingsServices, textureDecodeInputs),
    HOOK_SLOT(LightmapSettingsServices, resolveLightProbes),
    HOOK_SLOT(LightmapSettingsServices, lightProbeCount),
    HOOK_SLOT(LightmapSettingsServices, lightProbeTetrahedronCount),
};
RegisterHookTable s_LightmapSettingsServicesRegistration("LightmapSettingsServices", s_LightmapSettingsServices, kLightmapSettingsServicesSlots);
}

LightmapSettingsServices& GetLightmapSettingsServices()
{
    return s_LightmapSettingsServices;
}

// The new snapshot starts with a count of 1, which is this manager's own reference;
// ReleaseRenderData gives it back.
LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_RenderData(TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault)), m_Lightmaps(label), m_LightmapRanges(label)
{
}

LightmapSettings::~LightmapSettings()
{
    // Drops this manager's reference alone: a snapshot that render code still holds lives on until
    // its last holder releases it.
    ReleaseRenderData();
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading brings in instance ids, not GPU ids, so the snapshot has to be rebuilt once the
    // fields are in place.
    UpdateRenderData();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    m_GISettings.InitializeDefaults();
}

// ---- Snapshot --------------------------------------------------------------------------------

SharedLightmapData& LightmapSettings::UnshareRenderData()
{
    // The pointer is null after ReleaseRenderData. The new record then has default mode and empty
    // tables until UpdateRenderData fills them.
    if (m_RenderData == nullptr)
        m_RenderData = TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault);
    else if (m_RenderData->GetRefCount() != 1)
    {
        // Clone before releasing: the other holders may let go in the meantime, and then the
        // Release below frees the old record. With a count of 3, the copy starts at 1 and the old
        // record drops to 2.
        SharedLightmapData* copy = m_RenderData->Clone();
        m_RenderData->Release();
        m_RenderData = copy;
    }
    return *m_RenderData;
}

SharedLightmapData& LightmapSettings::AcquireRenderData()
{
    if (m_RenderData == nullptr)
        m_RenderData = TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault);
    // This reference belongs to the caller. While it is held the count is above 1, so the next
    // change made here goes to a clone.
    m_RenderData->AddRef();
    return *m_RenderData;
}

void LightmapSettings::ReleaseRenderData()
{
    if (m_RenderData != nullptr)
        m_RenderData->Release();
    // Null marks the snapshot as missing, so the next acquire or change creates a new one instead
    // of touching a released record.
    m_RenderData = nullptr;
}

bool LightmapSettings::UpdateRenderData()
{
    SharedLightmapData& data = UnshareRenderData();
    // Entries start at zero and stay so when no resolver is installed; the table still has one
    // entry per lightmap, so lightmap indices remain valid in it.
    dynamic_array<LightmapTextureIDs> ids(m_Lightmaps.size(), LightmapTextureIDs{0, 0, 0}, kMemTempAlloc);
    bool hasShadowMask = false;
    bool (*resolve)(InstanceID, uint32_t&) = GetLightmapSettingsServices().resolveTexture;
    if (resolve != nullptr)
    {
        for (size_t i = 0; i < m_Lightmaps.size(); ++i)
        {
            resolve(m_Lightmaps[i].m_Lightmap, ids[i].color);
            resolve(m_Lightmaps[i].m_DirLightmap, ids[i].directional);
            // The |= does not short-circuit, and must not: with || the first shadowmask found
            // would stop the later ones from being resolved, leaving their ids at zero.
            hasShadowMask |= resolve(m_Lightmaps[i].m_ShadowMask, ids[i].shadowMask);
        }
    }
    // The snapshot makes its own copy, so the temporary array may go at the end of this method.
    data.SetLightmapTextureIDs(ids.data(), ids.size());
    data.m_HasShadowMask = hasShadowMask;
    return hasShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count)
{
    UnshareRenderData().SetRealtimeLightmapTextureIDs(count != 0 ? ids : nullptr, count);
}

void LightmapSettings::GetLightmapDecodeValues(Vector4f& out) const
{
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    bool (*inputs)(InstanceID, int32_t&, int32_t&) = GetLightmapSettingsServices().textureDecodeInputs;
    // The first lightmap stands for all of them, as there is one decode vector for the whole set.
    // An empty list, a missing service or an unresolved texture falls through to the default
    // below.
    if (!m_Lightmaps.empty() && inputs != nullptr && inputs(m_Lightmaps[0].m_Lightmap, usageMode, colorSpace))
    {
        // The texture's own colour space matters only where shaders work in linear space.
        GetTextureHDRDecodeValues(out, usageMode, GetActiveColorSpace() == kLinearColorSpace && colorSpace != 0);
        return;
    }
    GetTextureHDRDecodeValues(out, 0, false);
}

void LightmapSettings::GetRealtimeLightmapDecodeValues(Vector4f& out)
{
    const float range = GetRealtimeGI().UsesHighRangeOutput() ? 1.0f : 5.0f;
    const float gamma = GetActiveColorSpace() != kGammaColorSpace ? 1.0f : 0.45454547f;
    out = Vector4f(range, gamma, 0.0f, 0.0f);
}

bool LightmapSettings::SetLightmapsMode(int32_t mode)
{
    if (mode < 0 || mode > kDirectionalLightmapsMode)
        return false;
    // Unsharing first means that a snapshot already handed out keeps the old mode.
    UnshareRenderData().m_LightmapsMode = mode;
    return true;
}

// ---- Lightmaps -------------------------------------------------------------------------------

void LightmapSettings::SetLightmaps(const LightmapData* lightmaps, size_t count)
{
    m_Lightmaps.assign(lightmaps, lightmaps + count);
    m_LightmapRanges.clear_dealloc();
    UpdateRenderData();
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const LightmapData* lightmaps, int32_t count)
{
    if (count <= 0)
        return true;
    // Summed in 64 bits so that a large count cannot overflow. With 65530 lightmaps present, 3
    // more reach the limit of 65533 and are accepted, while 4 are refused.
    if (int64_t(m_Lightmaps.size()) + count > kMaxLightmapCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", count, kMaxLightmapCount);
        return false;
    }
    const int32_t previous = int32_t(m_Lightmaps.size());
    // Grows once to the exact size, so the loop below does not reallocate.
    if (m_Lightmaps.capacity() < m_Lightmaps.size() + size_t(count))
        m_Lightmaps.reserve(m_Lightmaps.size() + size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_Lightmaps.push_back(lightmaps[i]);
    AppendRange(sceneHandle, previous, count, m_LightmapRanges);
    UpdateRenderData();
    return true;
}

uint64_t LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    const int32_t index = FindRange(m_LightmapRanges, sceneHandle);
    if (index < 0)
        return kNoIndexRemap;
    // Taken by value, because the erase of the range entry below would invalidate a reference to
    // it.
    const SceneIndexRange range = m_LightmapRanges[size_t(index)];
    m_Lightmaps.erase(m_Lightmaps.begin() + range.first, m_Lightmaps.begin() + range.first + range.count);
    m_LightmapRanges.erase(m_LightmapRanges.begin() + index);
    // Relies on ranges standing in the same order as their lightmaps, which appending at the end
    // keeps. With ranges (0, 2), (2, 3) and (5, 1), removing the second moves the third from first
    // index 5 to 2.
    for (size_t i = size_t(index); i < m_LightmapRanges.size(); ++i)
        m_LightmapRanges[i].first -= range.count;
    UpdateRenderData();
    // The removed range was the last one, so no scene's lightmaps stood behind it and no renderer
    // index has to move.
    if (size_t(index) == m_LightmapRanges.size())
        return kNoIndexRemap;
    // In the same example the threshold is 2 + 3 = 5 and the shift is -3, so a renderer's index 5
    // becomes 2 while 0 and 1 stay.
    return MakeIndexRemap(uint32_t(range.first + range.count), -range.count);
}

void LightmapSettings::ClearLightmaps()
{
    m_Lightmaps.clear_dealloc();
    m_LightmapRanges.clear_dealloc();
    UpdateRenderData();
    // UpdateRenderData rebuilds the baked table and leaves the realtime one alone, so that one is
    // emptied separately.
    SetRealtimeLightmapTextureIDs(nullptr, 0);
}

void LightmapSettings::InheritLightmapState(const LightmapSettings& from)
{
    m_LightProbes = from.m_LightProbes;
    // Skips copying the arrays onto themselves when a manager is given itself; the snapshot is
    // refreshed either way.
    if (&from != this)
    {
        m_Lightmaps = from.m_Lightmaps;
        m_LightmapRanges = from.m_LightmapRanges;
    }
    m_EnlightenSceneMapping = from.m_EnlightenSceneMapping;
    UpdateRenderData();
    // Read after UpdateRenderData, which may have replaced the snapshot when both managers are the
    // same one.
    const SharedLightmapData* source = from.m_RenderData;
    if (source != nullptr)
    {
        // Copied first: the source may be this manager's own snapshot, which the set replaces.
        dynamic_array<LightmapTextureIDs> realtime(kMemTempAlloc);
        realtime.assign(source->GetRealtimeLightmapTextureIDs(), source->GetRealtimeLightmapTextureIDs() + source->GetRealtimeLightmapCount());
        SetRealtimeLightmapTextureIDs(realtime.data(), realtime.size());
    }
}

// ---- Light probes ----------------------------------------------------------------------------

Object* LightmapSettings::GetLightProbes() const
{
    Object* (*resolve)(InstanceID) = GetLightmapSettingsServices().resolveLightProbes;
    return m_LightProbes != kInstanceIDNone && resolve != nullptr ? resolve(m_LightProbes) : nullptr;
}

bool LightmapSettings::HasLightProbes() const
{
    Object* set = GetLightProbes();
    int32_t (*count)(Object&) = GetLightmapSettingsServices().lightProbeCount;
    // No set, no installed service and an empty set all give the same answer: no probes.
    return set != nullptr && count != nullptr && count(*set) > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    Object* set = GetLightProbes();
    int32_t (*count)(Object&) = GetLightmapSettingsServices().lightProbeTetrahedronCount;
    return set != nullptr && count != nullptr && count(*set) > 0;
}

// ---- Access ----------------------------------------------------------------------------------

LightmapSettings* GetLightmapSettingsIfExists()
{
    Object* manager = GetManagerFromContext(kLightmapSettingsSlot);
    // The slot holds a plain Object, so its class is checked before the cast; an object of another
    // class counts as no manager.
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

LightmapSettings& GetLightmapSettings()
{
    return ManagerOrDefaults(GetLightmapSettingsIfExists(), "The lightmap settings were asked for before they were loaded; their defaults are used.");
}

IMPLEMENT_OBJECT_CLASS(LightmapSettings, {.persistentTypeID = 157})
