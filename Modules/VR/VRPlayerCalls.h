#pragma once
// What the frame driver asks of the loaded VR device. With no device loaded (the module not
// started, or "None" chosen) each answers as a player without VR: pause changes are allowed, the
// notices go nowhere, and the device neither paces, presents, runs in the background nor shows a
// splash. Main thread only.
#include <cstdint>

bool VRDeviceAllowsPauseChange(int32_t currentState, int32_t requestedState);
void NotifyVRDevicePaused(bool paused);
void NotifyVRDeviceFocus(bool focused);
bool VRDeviceRunsInBackground();
bool VRDevicePacesFrames();
bool VRDevicePresentsFrames();
bool VRDeviceShowsSplash();
// Shows the device's start-up splash; does nothing without a device.
void ShowVRDeviceSplash();
