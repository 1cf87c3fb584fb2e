#pragma once
// The "Vuforia" device: stereo rendering for a phone-in-headset viewer whose optics, eye offsets
// and distortion come from the "VuforiaWrapper" plug-in. Nothing in the player's start-up
// registers it; a caller that wants the device registers it next to the built-in ones.
// Threads: main thread.
#include "Modules/VR/TovanVRDeviceRecords.h"

// Registers the definition; returns the device name.
const char* RegisterVuforiaDevice();

bool VuforiaInitialize(VRDeviceCallbacks* callbacks, bool enable);
bool VuforiaIsDeviceConnected();
