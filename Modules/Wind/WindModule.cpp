// The wind module's registration. WindZone registers through its own class record; the module
// creates the zones' manager at start-up, hands its list to the particle system's external
// forces, and takes both back at clean-up.
#include "Modules/ParticleSystem/Modules/WindZoneList.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZoneBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void StartWindModule()
{
    CreateWindManager();
    SetWindZoneList(GetWindManagerPtr());
}

void ShutdownWindModule()
{
    SetWindZoneList(nullptr);
    DestroyWindManager();
}
} // namespace

DEFINE_ENGINE_MODULE(Wind, RegisterWindZoneInternalCalls, StartWindModule, ShutdownWindModule)
