/*
 * Forwards wiring installation and removal to the register and unregister calls for instancing
 * support.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceInterfaceWiring.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"

void InstallGfxDeviceInterfaceWiring()
{
    RegisterInstancingSupport();
}

void RemoveGfxDeviceInterfaceWiring()
{
    UnregisterInstancingSupport();
}
