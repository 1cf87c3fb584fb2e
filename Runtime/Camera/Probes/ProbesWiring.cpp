#include "Runtime/Camera/Probes/ProbesWiring.h"
#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Camera/Environment/EnvironmentHooks.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ProbeBindings.h"
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
void CreateProbeManagers()
{
    ReflectionProbes::Create();
    LightProbeProxyVolumeManager::Create();
}

void DestroyProbeManagers()
{
    LightProbeProxyVolumeManager::Destroy();
    ReflectionProbes::Destroy();
}

void SetDefaultReflection(InstanceID cubemap, float intensity)
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->SetDefaultReflection(cubemap, intensity);
}

void CopyReflectionProbes(ReflectionProbesContext& out)
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        out.CopyFrom(manager->GetContext());
}

void CopyProxyVolumeData(CullResultsSharedData& shared)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    if (manager == nullptr)
        return;
    const dynamic_array<ProbeVolumeData>& records = manager->GetRenderDataArray();
    shared.proxyVolumeRenderData.resize_uninitialized(records.size() * sizeof(ProbeVolumeData));
    if (!records.empty())
        std::memcpy(shared.proxyVolumeRenderData.data(), records.data(), records.size() * sizeof(ProbeVolumeData));
}

int32_t GetProxyVolumeIndex(const BaseRenderer& renderer)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr();
    return manager != nullptr ? manager->GetRenderDataIndex(renderer) : -1;
}

// Runs in node-fill jobs: the anchor is taken only when it is in memory.
void FindOwnProbe(const BaseRenderer&, int32_t anchorInstanceID, const AABB& worldBounds, AABB& queryBounds, int16_t& ownSlot, int16_t& ownImportance)
{
    Object* object = anchorInstanceID != kInstanceIDNone ? FindObjectInIdMap(anchorInstanceID) : nullptr;
    Transform* anchor = object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
    (void)FindOwnProbeAndBounds(anchor, worldBounds, queryBounds, ownSlot, ownImportance);
}

void FindProbes(const ReflectionProbesContext& context, const AABB& queryBounds, int16_t ownSlot, int16_t ownImportance, uint8_t usage,
                const ReflectionProbeBlend&, ReflectionProbeBlend& out)
{
    FindProbesForRenderer(context, queryBounds, ownSlot, ownImportance, usage, out);
}

void RegisterProbeBindings()
{
    RegisterReflectionProbeBindings();
    RegisterLightProbeProxyVolumeBindings();
}
}

void InstallProbesWiring()
{
    EnvironmentHooks& environment = GetEnvironmentHooks();
    InstallHook(environment.createEnvironmentManagers, &CreateProbeManagers);
    InstallHook(environment.destroyEnvironmentManagers, &DestroyProbeManagers);
    InstallHook(environment.setDefaultReflection, &SetDefaultReflection);
    CullResultsHooks& cull = GetCullResultsHooks();
    InstallHook(cull.copyReflectionProbes, &CopyReflectionProbes);
    InstallHook(cull.copyProxyVolumeData, &CopyProxyVolumeData);
    RenderNodeFillHooks& fill = GetRenderNodeFillHooks();
    InstallHook(fill.getProxyVolumeIndex, &GetProxyVolumeIndex);
    InstallHook(fill.findOwnProbeAndBounds, &FindOwnProbe);
    SetFindReflectionProbesHook(&FindProbes);
    AddBindingBlockRegistration(&RegisterProbeBindings);
}

void RemoveProbesWiring()
{
    RemoveBindingBlockRegistration(&RegisterProbeBindings);
    SetFindReflectionProbesHook(nullptr);
    RenderNodeFillHooks& fill = GetRenderNodeFillHooks();
    ClearHook(fill.findOwnProbeAndBounds);
    ClearHook(fill.getProxyVolumeIndex);
    CullResultsHooks& cull = GetCullResultsHooks();
    ClearHook(cull.copyProxyVolumeData);
    ClearHook(cull.copyReflectionProbes);
    EnvironmentHooks& environment = GetEnvironmentHooks();
    ClearHook(environment.setDefaultReflection);
    ClearHook(environment.destroyEnvironmentManagers);
    ClearHook(environment.createEnvironmentManagers);
}
