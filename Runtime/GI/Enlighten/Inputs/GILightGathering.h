#pragma once
// Which of the scene's active lights take part in realtime GI: the light manager's lights in list
// order, without persistent, disabled, inactive and (when asked) dark ones, classified by a bake
// mask whose low bits say which kind of contribution and whose high bits whether the light is
// realtime (0x10000) or baked (0x20000).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Light;
class LightProbeGroup;
struct SharedLightData;

enum GILightBakeMask : uint32_t
{
    kGIBakeMaskRealtime = 0x10001,
    kGIBakeMaskBaked = 0x20002,
    kGIBakeMaskAllBaked = 0x3000F,
};

// Brings the light's cached world data up to date when its transform moved since (or when the
// light manager does not track it); a current light is left alone, so its shared record is not
// copied.
void RefreshLightDataForGI(Light& light);

// From the light's baking mode and the project's mixed-lighting mode.
uint32_t ComputeLightBakeMask(const SharedLightData& light, int32_t mixedMode);
// The same after bringing the light's cached data up to date.
uint32_t ComputeLightBakeMaskRefreshed(Light& light, int32_t mixedMode);

// Appends the lights whose bake mask shares a bit with mask and answers how many. Without
// computeMask the mask stored by the baking tools is used (0 counting as realtime).
int32_t GatherGILights(dynamic_array<Light*>& lights, uint32_t mask, bool computeMask, bool requireIntensity, int32_t mixedMode);
int32_t GatherRealtimeGILights(dynamic_array<Light*>& lights, uint32_t mask);
int32_t GatherBakedGILights(dynamic_array<Light*>& lights, uint32_t mask, int32_t mixedMode);
int32_t GatherAllBakedGILights(dynamic_array<Light*>& lights);

// Empties the list, then appends every enabled light probe group on an active game object, in the
// order the groups were last enabled.
void CollectActiveLightProbeGroups(dynamic_array<LightProbeGroup*>& groups);
