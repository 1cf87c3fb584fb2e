/*
 * Passes the frame driver's questions and notices on to the loaded VR device. Each call fetches
 * the device afresh and keeps no pointer, so a device that comes or goes between two calls is
 * picked up by the next one.
 */
#include "Modules/VR/VRPlayerCalls.h"

#include "Modules/VR/VRDevice.h"

bool VRDeviceAllowsPauseChange(int32_t currentState, int32_t requestedState)
{
    VRDevice* device = GetVRDevice();
    // The null test comes first and yields true, where the queries below yield false: a missing
    // device must not block a pause.
    return device == nullptr || device->CanChangePauseState(currentState, requestedState);
}

void NotifyVRDevicePaused(bool paused)
{
    if (VRDevice* device = GetVRDevice())
        device->NotifyPaused(paused);
}

void NotifyVRDeviceFocus(bool focused)
{
    if (VRDevice* device = GetVRDevice())
        device->NotifyFocus(focused);
}

bool VRDeviceRunsInBackground()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->GetRunInBackground();
}

bool VRDevicePacesFrames()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->PacesFrames();
}

bool VRDevicePresentsFrames()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->PresentsFrames();
}

bool VRDeviceShowsSplash()
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && device->ShouldShowSplash();
}

void ShowVRDeviceSplash()
{
    if (VRDevice* device = GetVRDevice())
        device->ShowSplash();
}
