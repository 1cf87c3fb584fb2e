#pragma once
// Routes the player's device creation through the engine's device selection: once installed,
// engine graphics initialisation creates the graphics device that the command line and the build
// settings choose (the null device under "-nographics"), and the frame stages drive it.
//
// Start-up order: ParseCommandLine; SelectGraphicsApiFromCommandLine(); SetForcedGfxRenderer(4)
// when "nographics" was given; InstallEngineGfxDevice(); open the window; unless in no-graphics
// mode, PrepareGraphicsContextAtStart(...) (exit status 1 on failure); then
// InitializeEngineGraphics, which creates the device.

// Installs the factory that creates and destroys the engine's graphics device, and the device
// layer's graphics-jobs query, which answers the player settings' "graphicsJobs" from then on.
void InstallEngineGfxDevice();
