#pragma once
// The two providers the player carries that need no VR runtime: "stereo", a stereo display whose
// eyes render straight into the window's eye back buffers, and "split", a mock head-mounted
// display with fixed optics so the stereo path runs without a headset. Both register through the
// VR interface exactly as a native plug-in would.
#include <cstdint>
#include "Modules/VR/TovanVRDeviceRecords.h"

// Each registers its definition and answers its name.
const char* RegisterStereoDisplay();
const char* RegisterMockHMD();

bool InitializeStereoDisplay(VRDeviceCallbacks* callbacks, bool enable);
bool InitializeMockHMD(VRDeviceCallbacks* callbacks, bool enable);

// The mock device's provider functions. Each does nothing (or answers false) while no mock state
// exists, which is the case after the shutdown event freed it.
void RefreshMockHMDInfo(VRDeviceCallbacks* callbacks);
bool GetMockHMDProjection(int32_t eye, float* outMatrix, float zNear, float zFar);
void GetMockHMDHiddenAreaMesh(int32_t eye, const float** vertices, const uint32_t** indices, uint32_t* count);
void OnMockHMDEvent(int32_t code, intptr_t value);
// Whether the mock state exists.
bool HasMockHMDState();
