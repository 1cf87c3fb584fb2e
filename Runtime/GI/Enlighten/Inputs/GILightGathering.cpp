/*
 * Selects the lights and light probe groups that GI should see. GatherGILights does the work for
 * lights: it drops those that take no part, gets a bake mask for each of the others and keeps
 * those sharing a bit with the requested mask. The other light gatherers only fix its mask and
 * flags.
 */
#include "Runtime/GI/Enlighten/Inputs/GILightGathering.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Lightmaps/LightProbeGroup.h"
#include "Runtime/Objects/GameObject.h"

namespace
{

// Area lights count as baked whatever mask is stored for them.
uint32_t StoredBakeMask(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kGIBakeMaskBaked;
    const uint32_t stored = uint32_t(light.m_BakingOutput.lightmappingMask);
    return stored != 0 ? stored : uint32_t(kGIBakeMaskRealtime);
}

bool TakesPart(const Light& light, bool requireIntensity)
{
    if (light.IsPersistent() || !light.GetEnabled())
        return false;
    const GameObject* go = light.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    return !requireIntensity || light.GetLightData().m_Intensity > 0.0f;
}
}

// The low bits alone can produce a match: a mixed light in mode 0 has 0x20001, which shares bit 1
// with the realtime mask 0x10001 and so passes a realtime filter, while 0x20004 does not. An
// unknown mixed mode counts as realtime.
uint32_t ComputeLightBakeMask(const SharedLightData& light, int32_t mixedMode)
{
    if (light.m_Type == kLightArea || light.m_Lightmapping == kLightmappingBaked)
        return 0x20002;
    if (light.m_Lightmapping != kLightmappingMixed)
        return 0x10001;
    switch (mixedMode)
    {
        case 0: return 0x20001;
        case 1: return 0x20004;
        case 2: return light.m_Shadows.m_Type != 0 ? 0x20008 : 0x20001;
        default: return 0x10001;
    }
}

void RefreshLightDataForGI(Light& light)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr || !manager->IsLightTransformUpToDate(light))
        light.RefreshTransformData();
}

uint32_t ComputeLightBakeMaskRefreshed(Light& light, int32_t mixedMode)
{
    RefreshLightDataForGI(light);
    return ComputeLightBakeMask(light.GetLightData(), mixedMode);
}

// Appends without clearing, so the result counts only the lights added by this call. The mixed
// mode matters only when the mask is computed, and only that path refreshes the light's cached
// data.
int32_t GatherGILights(dynamic_array<Light*>& lights, uint32_t mask, bool computeMask, bool requireIntensity, int32_t mixedMode)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return 0;
    int32_t appended = 0;
    Light* const* list = manager->GetLightArray();
    const uint32_t count = manager->GetLightCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        Light* light = list[i];
        if (light == nullptr || !TakesPart(*light, requireIntensity))
            continue;
        const uint32_t bakeMask = computeMask ? ComputeLightBakeMaskRefreshed(*light, mixedMode) : StoredBakeMask(light->GetLightData());
        if ((bakeMask & mask) == 0)
            continue;
        lights.push_back(light);
        ++appended;
    }
    return appended;
}

int32_t GatherRealtimeGILights(dynamic_array<Light*>& lights, uint32_t mask)
{
    // A zero mask can match no light, so the walk is skipped.
    return mask != 0 ? GatherGILights(lights, mask, false, true, 0) : 0;
}

int32_t GatherBakedGILights(dynamic_array<Light*>& lights, uint32_t mask, int32_t mixedMode)
{
    return mask != 0 ? GatherGILights(lights, mask, true, true, mixedMode) : 0;
}

// The mask shares a bit with every value ComputeLightBakeMask returns, so realtime and dark lights
// are gathered too, and the mixed mode passed here makes no difference.
int32_t GatherAllBakedGILights(dynamic_array<Light*>& lights)
{
    return GatherGILights(lights, kGIBakeMaskAllBaked, true, false, 0);
}

void CollectActiveLightProbeGroups(dynamic_array<LightProbeGroup*>& groups)
{
    groups.clear();
    LightProbeGroupNode& head = GetLightProbeGroups();
    // The walk below ends on coming back to the head, so it needs a linked ring.
    if (!head.IsLinked())
        return;
    for (LightProbeGroupNode* node = head.next; node != &head; node = node->next)
    {
        LightProbeGroup* group = node->owner;
        const GameObject* go = group != nullptr ? group->GetGameObjectPtr() : nullptr;
        if (group != nullptr && group->GetEnabled() && go != nullptr && go->IsActive())
            groups.push_back(group);
    }
}
