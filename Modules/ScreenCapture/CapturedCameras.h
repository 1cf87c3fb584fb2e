#pragma once
// The cameras that a capture at a multiple of the screen size re-renders, tile by tile, reached
// by instance id so that a camera destroyed between tiles is passed over. Main thread only.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"

template<class T, size_t Align> class dynamic_array;

struct ScreenCaptureCamera
{
    int32_t instanceID;
    Rectf viewport;   // normalized
    int32_t targetDisplay;
};

struct ScreenCaptureCameraState
{
    Matrix4x4f projection;
    bool customProjection;
    bool orthographic;
    int pixelWidth;
    int pixelHeight;
};

// The cameras that render to the screen, of every display, in render order.
void CollectOnScreenCameras(dynamic_array<ScreenCaptureCamera, 16>& cameras);
// False when the camera no longer exists.
bool GetCapturedCameraState(int32_t camera, ScreenCaptureCameraState& state);
// Sets a custom projection matrix.
void SetCapturedCameraProjection(int32_t camera, const Matrix4x4f& projection);
// Back to the projection the camera computes itself.
void ResetCapturedCameraProjection(int32_t camera);
void SetCapturedCameraViewportRect(int32_t camera, const Rectf& viewport);
// Makes the display the device's render target, so that what is drawn and read back is its.
void SelectCapturedDisplay(int32_t display);
// Renders the on-screen cameras of one display, as the frame renders that display.
void RenderCapturedDisplayCameras(int32_t display);
