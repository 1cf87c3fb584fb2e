/*
 * Adds the script call blocks of reflection probes and proxy volumes to the engine's binding
 * registration, and removes them by the same function pointer.
 */
#include "Runtime/Camera/Probes/ProbesWiring.h"
#include "Runtime/Camera/Probes/ProbeBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

namespace
{
void RegisterProbeBindings()
{
    RegisterReflectionProbeBindings();
    RegisterLightProbeProxyVolumeBindings();
}
}

void InstallProbesWiring()
{
    AddBindingBlockRegistration(&RegisterProbeBindings);
}

void RemoveProbesWiring()
{
    RemoveBindingBlockRegistration(&RegisterProbeBindings);
}
