#pragma once
// The provider's state while the OpenVR device lives, shared by its start-up, events and tracking.
#include <cstdint>
#include "Modules/VR/Providers/OpenVR/OpenVRApi.h"
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

const int32_t kOpenVRNodeSlots = 20;
const uint32_t kOpenVRNodeIdSeed = 0x8F37154Bu;

struct OpenVRProviderState
{
    uint64_t leftControllerId = 0;
    uint64_t rightControllerId = 0;
    uint64_t deviceId = 0;
    int32_t leftControllerIndex = -1;
    int32_t rightControllerIndex = -1;
    int32_t leftMapping[4] = {-1, -1, -1, -1};
    int32_t rightMapping[4] = {-1, -1, -1, -1};
    VRDeviceCallbacks* record = nullptr;
    OpenVRApi api;
    int32_t eyeTextureLayout = 0;
    void* eyeTextures[2] = {nullptr, nullptr};
    core::string trackingSystemName{kMemString};
    core::string modelNumber{kMemString};
    core::string manufacturerName{kMemString};
    core::string serialNumber{kMemString};
    float viewportScale = 1.0f;
    TovanVRTrackedObjectInfo currentNodes[kOpenVRNodeSlots];
    TovanVRTrackedObjectInfo renderNodes[kOpenVRNodeSlots];
    TovanVRTrackedObjectInfo gameNodes[kOpenVRNodeSlots];
    Mutex lock;
};

// The provider's state; null while no OpenVR device lives.
OpenVRProviderState* GetOpenVRProviderState();
uint64_t OpenVRNodeId(const char* text, size_t length);

// Both node tables from the compositor's poses (render thread, and once at start-up).
void OpenVRUpdateTracking(OpenVRProviderState& state);
// The two eyes' hidden-area meshes, asked of the runtime once the device starts.
void BuildOpenVRHiddenAreaMeshes(OpenVRProviderState& state);
// Frees them with the provider's state (no mesh is asked for without a device).
void ReleaseOpenVRHiddenAreaMeshes();
// The tracking, boundary, presence, haptics and hidden-area entries of the device's record.
void FillOpenVRTrackingRecord(VRDeviceCallbacks& record);
