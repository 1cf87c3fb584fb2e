#pragma once
// The player's graphics device is the engine's: once the player has chosen its renderer, engine
// graphics initialisation creates the device that the command line and the build settings choose
// (the null device under "-nographics") and the frame stages call it directly.
//
// Start-up order: ParseCommandLine; SelectGraphicsApiFromCommandLine(); SetForcedGfxRenderer(4)
// when "nographics" was given; InstallEngineGfxDevice(); open the window; unless in no-graphics
// mode, PrepareGraphicsContextAtStart(...) (exit status 1 on failure); then
// InitializeEngineGraphics, which creates the device.
// Threads: main thread only.
#include <cstdint>

class GfxDevice;

// From now on engine graphics initialisation creates the selected device, and the device layer's
// graphics-jobs query answers the player settings' "graphicsJobs".
void InstallEngineGfxDevice();

// Creates the selected device and the window code's view of it when InstallEngineGfxDevice ran
// and no device exists yet; a device already set (a test's own) is used as it is. False when the
// selected device could not be created.
[[nodiscard]] bool CreateEngineGfxDevice();
// Destroys only the device CreateEngineGfxDevice made.
void DestroyEngineGfxDevice();

// The main thread's device, or null before one exists.
GfxDevice* GetPlayerGfxDevice();
// The renderer of that device; the null renderer (4) without one.
int32_t GetPlayerGfxRenderer();

// How many refreshes the device can be counted on to wait per present: the capabilities'
// maximum swap interval, which the window found its context to accept; 0 without a device. A vsync
// count up to it is the hardware's to keep, a higher one the software frame limiter's.
int32_t GetPlayerMaxSwapInterval();

// Makes the back buffer the render target: through the window layer's hook when one is
// installed, else the device's own back-buffer surfaces.
void ActivateBackBuffer(GfxDevice& device);
// Presents the frame; a lower-resolution back buffer is blitted by the window layer as part of
// the present.
void PresentGfxDeviceFrame(GfxDevice& device);
