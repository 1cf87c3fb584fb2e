// The UI module's registration. Its three classes come with their own records; the canvas class's
// initialiser makes the canvas manager. Start-up puts the manager's frame operations into the
// player loop's canvas slots and hooks, the explicit-render handler into the camera callbacks and
// the manager into the module registry; shut-down takes them out again.
#include "Modules/UI/CanvasDrawing.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/Scripting/UIScriptBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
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
    // Scripts hear of the coming render first, so that what they change is rebuilt this frame.
    InvokeSendWillRenderCanvases(nullptr);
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
    const int32_t slots[] = {kEarlyCanvasSlot, kLateCanvasSlot, kCanvasBatchHookSlot, kCanvasBatchFinishHookSlot,
        kCanvasRenderHookSlot, kCanvasRenderFinishHookSlot, kDisplayCamerasRenderedHookSlot};
    if (!fill)
    {
        for (int32_t slot : slots)
            ClearPlayerLoopSlot(slot);
        return;
    }
    (void)INSTALL_PLAYER_LOOP_SLOT(kEarlyCanvasSlot, &DriveRectTransforms, "UI");
    (void)INSTALL_PLAYER_LOOP_SLOT(kLateCanvasSlot, &DriveRectTransforms, "UI");
    (void)INSTALL_PLAYER_LOOP_SLOT(kCanvasBatchHookSlot, &AlignCameraCanvases, "UI");
    (void)INSTALL_PLAYER_LOOP_SLOT(kCanvasBatchFinishHookSlot, &WillRenderCanvases, "UI");
    // The render hooks run 120 first: the off-screen cameras get their canvases first.
    (void)INSTALL_PLAYER_LOOP_SLOT(kCanvasRenderHookSlot, &EmitToOffscreenCameras, "UI");
    (void)INSTALL_PLAYER_LOOP_SLOT(kCanvasRenderFinishHookSlot, &EmitToOnscreenCameras, "UI");
    (void)INSTALL_PLAYER_LOOP_DISPLAY_HOOK(kDisplayCamerasRenderedHookSlot, &DrawOverlayCanvases, "UI");
}

void StartUIModule()
{
    SetUISlots(true);
    // Only a camera's explicit render raises this array, never each camera's own render. A full
    // array logs its own error.
    (void)GetGlobalCallbacks().beforeCameraCull.Register(&EmitForCamera);
}

void ShutdownUIModule()
{
    GetGlobalCallbacks().beforeCameraCull.Unregister(&EmitForCamera);
    SetUISlots(false);
}
} // namespace

DEFINE_ENGINE_MODULE(UI, RegisterUIBindings, StartUIModule, ShutdownUIModule)
