/*
 * Forwards the engine wiring's VR set-up and teardown steps.
 */
#include "Modules/VR/VRWiring.h"

#include "Modules/VR/VRDeviceDefinitions.h"

void InstallVRWiring()
{
    RegisterVRInterface();
}

void RemoveVRWiring()
{
    ClearVRDeviceDefinitions();
}
