// Start-up and shut-down of lighting in the frame: the light manager and the light animation
// bindings.
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void InitializeLighting(void*)
{
    LightManager::InitializeClass();
    RegisterLightAnimationBindings();
}

void CleanupLighting(void*)
{
    UnregisterLightAnimationBindings();
    LightManager::CleanupClass();
}

RegisterRuntimeInitializeAndCleanup s_LightingRegistration(InitializeLighting, CleanupLighting, 0);
}
