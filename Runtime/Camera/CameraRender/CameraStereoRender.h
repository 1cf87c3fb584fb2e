#pragma once
// The render of a camera in stereo: one culling pass for both eyes (the device's combined view
// and projection) or one per eye, then each eye of the camera's target-eye mask rendered with the
// device's eye matrices through an eye callback, and the camera put back as it was, except that it
// ends with no target texture and an implicit aspect.
//
// Main thread only; the VR device's eye calls come from the same thread.
#include <cstdint>
#include "Runtime/Camera/Component/CameraVRDevice.h"

class Camera;
struct CullResults;

// The rendering-extension event the plug-ins get around the device's begin of each eye: argument
// 1 before, 0 after.
const int32_t kRenderingExtEventStereoEye = 1;
struct StereoEyeEventData
{
    int32_t argument;
    int32_t eye;
};

// Renders one eye with its culling result; the answer goes to the device's end of the eye.
typedef StereoEyeResult (*StereoEyeCallback)(Camera& camera, CullResults& results, uint32_t renderFlags, void* userData);

// Nothing without a callback or a VR device.
void StereoRenderCamera(Camera& camera, uint32_t eyeRenderFlags, uint32_t extraCullFlags, StereoEyeCallback renderEye, void* userData);
// True for a camera in stereo whose eye views are not plain explicit, with implicit eye
// projections, that may share one culling pass between its eyes.
bool CanCameraStereoSingleCull(Camera& camera);

// The render manager's stereo road: each eye through the guarded camera render.
void RenderStereoCameraForManager(Camera& camera, int32_t renderFlags);
bool VRDeviceRendersCamera(Camera& camera);
