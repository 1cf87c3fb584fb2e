/*
 * Plugs the probe set's resolving and counting functions into the service table of the lightmap
 * settings, and takes the same three out again, so install and remove must cover the same hooks.
 */
#include "Runtime/Camera/LightProbes/LightmapSettingsProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
Object* ResolveProbeSet(InstanceID id)
{
    return PPtr<LightProbes>::FromInstanceID(id).Get();
}

// Both counts cast without a check, so they must be given an object that ResolveProbeSet returned.
int32_t ProbeCount(Object& set) { return static_cast<LightProbes&>(set).GetCount(); }
int32_t TetrahedronCount(Object& set) { return static_cast<LightProbes&>(set).GetCellCount(); }
}

void InstallLightmapSettingsProbes()
{
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    InstallHook(services.resolveLightProbes, &ResolveProbeSet);
    InstallHook(services.lightProbeCount, &ProbeCount);
    InstallHook(services.lightProbeTetrahedronCount, &TetrahedronCount);
}

void RemoveLightmapSettingsProbes()
{
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    ClearHook(services.resolveLightProbes);
    ClearHook(services.lightProbeCount);
    ClearHook(services.lightProbeTetrahedronCount);
}
