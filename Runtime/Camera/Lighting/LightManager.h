#pragma once
// The one registry of enabled lights. Lights are kept in the order in which they were enabled:
// every walk (culling, the main light, halos and flares, script queries) follows that order, so
// it decides ties wherever the first of equals wins. The manager also watches the lights'
// transforms through the transform-change system, so a light learns with one bit test whether
// its cached world data is stale, and it owns the cache that shares one falloff table per
// distinct curve.
//
// Main thread only. A light's list link lives in the light itself (Light::m_ListPrevious and
// m_ListNext): the list is circular and both links are null exactly while the light is unlisted.
#include <cstdint>
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightFalloffTableCache.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Light;
class SharedFalloffTable;

class LightManager
{
public:
    // Creates the manager, registers its transform-change system (position, rotation and scale)
    // and installs itself as the lights' manager hooks.
    static void InitializeClass();
    // Releases every cached falloff table, removes the hooks, unregisters the change system and
    // deletes the manager.
    static void CleanupClass();

    // Appends the light (moving it to the end when it is listed already) and watches its transform.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    // False for an unlisted light; otherwise whether its transform has no change pending.
    bool IsLightTransformUpToDate(const Light& light) const;
    // Lets every light whose transform changed refresh its world data; one batch for all lights.
    void ApplyTransformChanges();

    // The lights of the type whose culling mask has bit (layer & 31) set, in list order. The
    // mask keeps the shift defined for negative layers from scripts.
    dynamic_array<Light*> GetLights(int32_t type, int32_t layer) const;

    // The shared table of 13 samples, with one reference added for the caller; null when the
    // samples name the realtime-GI default and no GI runtime is present.
    SharedFalloffTable* GetOrCreateFalloffTable(const float* samples);
    LightFalloffTableCache& GetFalloffTableCache() { return m_FalloffTables; }

    // List walking: null at the end.
    Light* GetFirstLight() const { return m_First; }
    Light* GetNextLight(const Light& light) const;
    uint32_t GetLightCount() const { return m_Count; }
    // The same lights in the same order, as one array (GetLightCount entries): walks that read
    // every light's data can ask for it several lights ahead, which the links cannot.
    Light* const* GetLightArray() const
    {
        CloseGaps();
        return m_Ordered.data();
    }

    // What a cull reads of each listed light, GetLightCount records parallel to GetLightArray.
    // Call UpdateCullingRecords after ApplyTransformChanges: it rewrites the records of lights
    // whose data was written since. The array stays as it is while no light is added or removed.
    const LightCullingRecord* GetCullingRecords() const
    {
        CloseGaps();
        return m_CullingRecords.data();
    }
    const LightVolume* GetLightVolumes() const
    {
        CloseGaps();
        return m_LightVolumes.data();
    }
    void UpdateCullingRecords();
    // The light's data is about to be written: its record is rewritten by the next update.
    void MarkLightDataWritten(Light& light);

    int32_t GetTransformSystem() const { return m_TransformSystem; }

    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

private:
    void Unlink(Light& light);
    void FillCullingData(size_t slot);
    // A removed light leaves a gap in the arrays (a null entry); the gaps are closed, keeping the
    // order, before the arrays are next read, so that taking many lights away costs each one a
    // constant time instead of a shift of all that follow it.
    void CloseGaps() const
    {
        if (m_Gaps != 0)
            CloseGapsNow();
    }
    void CloseGapsNow() const;

    Light* m_First;
    uint32_t m_Count;
    mutable uint32_t m_Gaps = 0;
    mutable dynamic_array<Light*> m_Ordered{kMemRenderer};
    mutable dynamic_array<LightCullingRecord> m_CullingRecords{kMemRenderer};
    mutable dynamic_array<LightVolume> m_LightVolumes{kMemRenderer};
    // Records marked stale since the last update.
    uint32_t m_StaleRecords;
    int32_t m_TransformSystem;
    LightFalloffTableCache m_FalloffTables;
};

// Null before InitializeClass and after CleanupClass.
LightManager* GetLightManager();

// Gives every listed light, in list order, the inverse-squared or the legacy falloff curve.
void SetAllLightsFalloffToInverseSquared();
void SetAllLightsFalloffToLegacy();
extern const float kInverseSquaredFalloff[13];
extern const float kLegacyFalloff[13];
