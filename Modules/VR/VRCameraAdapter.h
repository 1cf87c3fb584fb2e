#pragma once
// The cameras' view of the loaded VR device: their stereo code asks the camera VR interface,
// which this adapter answers from the device interface. It is set when a device is made and
// cleared when the device goes, so that the cameras see no device exactly while none is loaded.
// Main thread only.
#include <cstdint>

void InstallVRCameraAdapter();
void RemoveVRCameraAdapter();

// How many eye passes cameras began since the adapter was installed (one per eye of each stereo
// camera render).
uint64_t GetVREyePassCount();
