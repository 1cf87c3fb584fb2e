// Start-up and shut-down of the light animation bindings. The light manager lives as long as the
// render settings class (its class set-up creates and destroys it).
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void InitializeLighting(void*)
{
    RegisterLightAnimationBindings();
}

void CleanupLighting(void*)
{
    UnregisterLightAnimationBindings();
}

RegisterRuntimeInitializeAndCleanup s_LightingRegistration(InitializeLighting, CleanupLighting, 0);
}
