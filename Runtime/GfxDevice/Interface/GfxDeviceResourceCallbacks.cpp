/*
 * Shares one creation array and one release array process-wide by reference, so registrations made
 * anywhere reach the device code that invokes them.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceResourceCallbacks.h"

// Constant-initialised: usable from any static initialiser, never destroyed.
static constinit GfxDeviceResourceCallbacks s_CreationCallbacks;
static constinit GfxDeviceResourceCallbacks s_ReleaseCallbacks;

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCreationCallbacks()
{
    return s_CreationCallbacks;
}

GfxDeviceResourceCallbacks& GetGfxDeviceResourceReleaseCallbacks()
{
    return s_ReleaseCallbacks;
}
