// The UI module's registration. Its three classes come with their own records; the canvas class's
// initialiser makes the canvas manager. Start-up puts the manager's frame operations into the
// player loop's canvas slots and hooks, the explicit-render handler into the camera callbacks and
// the manager into the module registry; shut-down takes them out again.
#include "Modules/UI/CanvasDrawing.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// The stage slots of the position table: early in the frame, and after the late update.
const int32_t kEarlyCanvasSlot = 25;
const int32_t kLateCanvasSlot = 77;

void DriveRectTransforms()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->DriveRectTransforms();
}

void AlignCameraCanvases()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->AlignCameraCanvases();
}

void WillRenderCanvases()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->WillRenderCanvases();
}

void EmitToOffscreenCameras()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->EmitToCameras(kEmitOffscreenCameras);
}

void EmitToOnscreenCameras()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->EmitToCameras(kEmitOnscreenCameras);
}

void DrawOverlayCanvases(int32_t display)
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->DrawOverlayCanvases(display);
}

void EmitForCamera(Camera& camera)
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->EmitForCamera(camera);
}

void SetUISlots(bool fill)
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.slots[kEarlyCanvasSlot] = fill ? &DriveRectTransforms : nullptr;
    callbacks.slots[kLateCanvasSlot] = fill ? &DriveRectTransforms : nullptr;
    callbacks.slots[kCanvasBatchHookSlot] = fill ? &AlignCameraCanvases : nullptr;
    callbacks.slots[kCanvasBatchFinishHookSlot] = fill ? &WillRenderCanvases : nullptr;
    // The render hooks run 120 first: the off-screen cameras get their canvases first.
    callbacks.slots[kCanvasRenderHookSlot] = fill ? &EmitToOffscreenCameras : nullptr;
    callbacks.slots[kCanvasRenderFinishHookSlot] = fill ? &EmitToOnscreenCameras : nullptr;
    callbacks.SetDisplayHook(kDisplayCamerasRenderedHookSlot, fill ? &DrawOverlayCanvases : nullptr);
}

void UIRegisterInternalCalls() {}

void StartUIModule()
{
    SetUISlots(true);
    // Only a camera's explicit render raises this array, never each camera's own render. A full
    // array logs its own error.
    (void)GetGlobalCallbacks().beforeCameraCull.Register(&EmitForCamera);
    SetCanvasInterface(GetCanvasManager());
}

void ShutdownUIModule()
{
    SetCanvasInterface(nullptr);
    GetGlobalCallbacks().beforeCameraCull.Unregister(&EmitForCamera);
    SetUISlots(false);
}
} // namespace

DEFINE_ENGINE_MODULE(UI, UIRegisterInternalCalls, StartUIModule, ShutdownUIModule)
