#include "Runtime/Camera/LightProbes/LightmapSettingsProbes.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
Object* ResolveProbeSet(InstanceID id)
{
    return PPtr<LightProbes>::FromInstanceID(id).Get();
}

int32_t ProbeCount(Object& set) { return static_cast<LightProbes&>(set).GetCount(); }
int32_t TetrahedronCount(Object& set) { return static_cast<LightProbes&>(set).GetCellCount(); }

LightProbes* ActiveSettingsProbeSet()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    return settings != nullptr ? static_cast<LightProbes*>(settings->GetLightProbes()) : nullptr;
}
}

void InstallLightmapSettingsProbes()
{
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    services.resolveLightProbes = &ResolveProbeSet;
    services.lightProbeCount = &ProbeCount;
    services.lightProbeTetrahedronCount = &TetrahedronCount;
    SetCurrentLightProbesQuery(&ActiveSettingsProbeSet);
}

void RemoveLightmapSettingsProbes()
{
    ForgetCurrentLightProbesQuery();
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    services.resolveLightProbes = nullptr;
    services.lightProbeCount = nullptr;
    services.lightProbeTetrahedronCount = nullptr;
}
