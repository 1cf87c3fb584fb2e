#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Player/FramePresentation.h"
#include "Platform/LinuxWindow/MouseCursor.h"
#include "Runtime/Camera/GUI/SoftwareCursor.h"
#include "Runtime/Camera/RenderManagerRegistration.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Modules/VR/VRPlayerCalls.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/DisplayActivation.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"

// The last rendered frame has ended and has not been presented yet.
static bool s_PresentPending = true;
// Present at the end of this frame even when the device presents at the start of the next.
static bool s_PresentAtEndOfFrame = true;

static const int32_t kPresentAtNextFrameStart = 0;
static const int32_t kPresentAtFrameEnd = 1;

bool IsPresentPending()
{
    return s_PresentPending;
}

void ResetFramePresentationState()
{
    s_PresentPending = true;
    s_PresentAtEndOfFrame = true;
}

int32_t LowerResBlitForPresent()
{
    const GraphicsCaps* caps = GetGraphicsCapsPtr();
    return caps != nullptr && caps->blitsLowerResBackBufferAtPresent ? SetupLowerResBlit() : -1;
}

// The lower-resolution blit is set up before the present, which draws it.
static void PresentLowerResFrame(GfxDevice& device)
{
    (void)LowerResBlitForPresent();
    PresentGfxDeviceFrame(device);
}

void PresentFrameIfNeeded()
{
    GfxDevice* device = GetPlayerGfxDevice();
    if (device == nullptr)
        return;
    // A VR device that presents the frame itself leaves the window's present out.
    if (!VRDevicePresentsFrames())
        PresentLowerResFrame(*device);
    s_PresentPending = false;
}

void EndFrameAndPresent(bool presentNow)
{
    GfxDevice* device = GetPlayerGfxDevice();
    if (device == nullptr)
        return;
    // The render jobs the device recorded must have written their commands before the frame
    // ends; the GPU itself is never waited for here: a read-back, a capture or the device's own
    // frame fences wait where they need to, so the next frame overlaps this one's rasterising.
    device->FinishPendingJobs();
    ActivateBackBuffer(*device);
    s_PresentPending = true;
    if (!presentNow)
        return;
    device->EndFrame();
    device->SetInvertProjectionMatrix(false);
    // A VR device that presents the frame itself leaves the window's present out.
    if (!VRDevicePresentsFrames())
        PresentLowerResFrame(*device);
    s_PresentPending = false;
}

void PresentPreviousFrameStage()
{
    if (IsPlayerLoopBatchMode())
        return;
    GfxDevice* device = GetPlayerGfxDevice();
    if (device != nullptr && device->GetPresentTiming() == kPresentAtNextFrameStart && s_PresentPending)
        PresentFrameIfNeeded();
}

static void RenderDisplayOverlay(GfxDevice& device, int32_t display)
{
    bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokeDisplayOverlayHook(display);
    DrawSplashScreenOverFrame();
    // A cursor set in software mode is the window system's to remember and ours to draw.
    Object* cursor = GetSoftwareCursorTexture();
    DrawSoftwareCursor(display, cursor != nullptr && cursor->Is<Texture>() ? static_cast<Texture*>(cursor) : nullptr, GetCursorHotspot());
    device.SetSRGBWrite(sRGBWrite);
}

static void RenderDisplay(GfxDevice& device, ScreenManager* screen, int32_t display)
{
    if (screen != nullptr)
        screen->SetRenderingDisplay(display);
    device.SetDisplayTarget(display);
    RenderOnscreenCamerasOfDisplay(display);
    InvokeDisplayCamerasRenderedHook(display);
    if (screen != nullptr && screen->IsStereoscopic())
    {
        RenderDisplayOverlay(device, display);
        device.SetStereoTarget(1);
        RenderDisplayOverlay(device, display);
        device.SetStereoTarget(0);
    }
    else
        RenderDisplayOverlay(device, display);
}

void RenderFrameStage()
{
    if (!IsRenderingStageEnabled() || IsPlayerLoopBatchMode())
        return;
    GfxDevice* device = GetPlayerGfxDevice();
    if (device == nullptr)
        return;
    // One recovery attempt per frame: a recovery that reports success while the device stays
    // unusable would otherwise hold the frame forever.
    if (!device->IsValidState() && (!device->HandleInvalidState() || !device->IsValidState()))
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }

    RenderOffscreenCamerasForFrame();
    ActivateBackBuffer(*device);
    if (!device->IsInsideFrame())
        device->BeginFrame();

    ScreenManager* screen = GetScreenManagerPtr();
    int32_t displayCount = GetRenderedDisplayCount();
    for (int32_t display = 0; display < displayCount; ++display)
    {
        if (!IsDisplayRendered(display))
            continue;
        RenderDisplay(*device, screen, display);
    }
    EndFrameAndPresent(false);
    if (screen != nullptr)
        screen->SetRenderingDisplay(0);
}

void EndOfFrameStage()
{
    if (!IsRenderingStageEnabled() || IsPlayerLoopBatchMode())
        return;
    GfxDevice* device = GetPlayerGfxDevice();
    if (device == nullptr)
        return;
    if (device->IsInsideFrame())
        device->EndFrame();
    int32_t mode = device->GetPresentTiming();
    if (mode == kPresentAtFrameEnd || (mode == kPresentAtNextFrameStart && s_PresentAtEndOfFrame))
        PresentFrameIfNeeded();
    s_PresentAtEndOfFrame = false;
}

void ApplyPendingResolutionStage()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->ApplyPendingResolution())
    {
        s_PresentPending = false;
        s_PresentAtEndOfFrame = true;
    }
}
