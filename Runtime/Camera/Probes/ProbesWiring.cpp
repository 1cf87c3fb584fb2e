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
    CullResultsHooks& cull = GetCullResultsHooks();
    InstallHook(cull.copyReflectionProbes, &CopyReflectionProbes);
    InstallHook(cull.copyProxyVolumeData, &CopyProxyVolumeData);
    SetFindReflectionProbesHook(&FindProbes);
    AddBindingBlockRegistration(&RegisterProbeBindings);
}

void RemoveProbesWiring()
{
    RemoveBindingBlockRegistration(&RegisterProbeBindings);
    SetFindReflectionProbesHook(nullptr);
    CullResultsHooks& cull = GetCullResultsHooks();
    ClearHook(cull.copyProxyVolumeData);
    ClearHook(cull.copyReflectionProbes);
}
