#include "Player/ScreenCaptureWiring.h"
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Player/PlayerGfxDevice.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
void CollectOnScreenCameras(dynamic_array<ScreenCaptureCamera, 16>& cameras)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    for (InstanceID id : manager->GetOnscreenCameras())
        if (Camera* camera = DerefCameraPPtr(id))
            cameras.push_back({id, camera->GetNormalizedViewportRect(), camera->GetTargetDisplay()});
}

bool GetCameraState(int32_t id, ScreenCaptureCameraState& state)
{
    Camera* camera = DerefCameraPPtr(id);
    if (camera == nullptr)
        return false;
    const Rectf pixels = camera->GetScreenViewportRect();
    state.projection = camera->GetProjectionMatrix();
    state.customProjection = !camera->IsImplicitProjectionMatrix();
    state.orthographic = camera->GetOrthographic();
    state.pixelWidth = int(pixels.width);
    state.pixelHeight = int(pixels.height);
    return true;
}

void SetCameraProjection(int32_t id, const Matrix4x4f& projection)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->SetProjectionMatrix(projection);
}

void ResetCameraProjection(int32_t id)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->ResetProjectionMatrix();
}

void SetCameraViewportRect(int32_t id, const Rectf& viewport)
{
    if (Camera* camera = DerefCameraPPtr(id))
        camera->SetNormalizedViewportRect(viewport);
}

// The frame leaves the device on the last display it rendered; a capture reads its own.
void SelectDisplay(int32_t display)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetRenderingDisplay(display);
    if (PlayerGfxDevice* device = GetPlayerGfxDevicePtr())
        device->SetCurrentDisplay(display);
}

// A tile holds what the captured display shows: its cameras, as the frame draws them.
void RenderDisplayCameras(int32_t display)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras(display);
}
} // namespace

void InstallScreenCaptureRendering()
{
    ScreenCaptureRenderHooks hooks;
    hooks.collectOnScreenCameras = &CollectOnScreenCameras;
    hooks.getCameraState = &GetCameraState;
    hooks.setCameraProjection = &SetCameraProjection;
    hooks.resetCameraProjection = &ResetCameraProjection;
    hooks.setCameraViewportRect = &SetCameraViewportRect;
    hooks.selectDisplay = &SelectDisplay;
    hooks.renderDisplayCameras = &RenderDisplayCameras;
    SetScreenCaptureRenderHooks(hooks);
}

void RemoveScreenCaptureRendering()
{
    SetScreenCaptureRenderHooks(ScreenCaptureRenderHooks());
}
