/*
 * Gives a multiplied screen capture its access to the on-screen cameras and to the display they
 * draw on. The capture collects the cameras first, reads each one's state, changes projections
 * between tiles, then restores projections and viewports. Nothing here keeps a camera pointer or
 * saved state: each call looks the instance id up again, and the caller holds the values to
 * restore.
 */
#include "Modules/ScreenCapture/CapturedCameras.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Settings/ScreenManager.h"

void CollectOnScreenCameras(dynamic_array<ScreenCaptureCamera, 16>& cameras)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (InstanceID id : manager->GetOnscreenCameras())
        if (Camera* camera = DerefCameraPPtr(id))
            cameras.push_back({id, camera->GetNormalizedViewportRect(), camera->GetTargetDisplay()});
}

bool GetCapturedCameraState(int32_t id, ScreenCaptureCameraState& state)
{
    Camera* camera = DerefCameraPPtr(id);
    if (camera == nullptr)
        return false;
    // The pixel size comes from the camera's own screen rectangle, not the whole screen, and its
    // fraction is dropped: a width of 960.5 gives 960.
    const Rectf pixels = camera->GetScreenViewportRect();
    state.projection = camera->GetProjectionMatrix();
    // Tells the caller how to undo its changes: set the saved matrix again, or reset to the
    // computed one.
    state.customProjection = !camera->IsImplicitProjectionMatrix();
    state.orthographic = camera->GetOrthographic();
    state.pixelWidth = int(pixels.width);
    state.pixelHeight = int(pixels.height);
    return true;
}

void SetCapturedCameraProjection(int32_t id, const Matrix4x4f& projection)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->SetProjectionMatrix(projection);
}

void ResetCapturedCameraProjection(int32_t id)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->ResetProjectionMatrix();
}

void SetCapturedCameraViewportRect(int32_t id, const Rectf& viewport)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->SetNormalizedViewportRect(viewport);
}

// The frame leaves the device on the last display it rendered; a capture reads its own.
void SelectCapturedDisplay(int32_t display)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetRenderingDisplay(display);
    GetGfxDevice().SetDisplayTarget(display);
}

// A tile holds what the captured display shows: its cameras, as the frame draws them.
void RenderCapturedDisplayCameras(int32_t display)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras(display);
}
