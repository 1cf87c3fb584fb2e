#pragma once
// The "OpenVR" device: head-mounted displays driven by the OpenVR runtime through its client
// library. Registration hands the definition to the VR plug-in interface; the definition's
// initialise function starts the runtime, opens its interfaces and fills the device's record.
// Threads: main thread, except the render-thread events (submission, viewport scale, shutdown).
#include <cstdint>
#include "Modules/VR/TovanVRDeviceRecords.h"

// Registers the definition; returns the device name.
const char* RegisterOpenVRDevice();

bool OpenVRInitialize(VRDeviceCallbacks* callbacks, bool enable);
bool OpenVRIsHmdPresent();
void* OpenVRPrepareGraphicsDevice(int32_t renderer);
