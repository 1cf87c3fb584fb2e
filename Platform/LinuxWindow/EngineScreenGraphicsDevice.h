#pragma once
// The window code's view of the engine's graphics device (ScreenGraphicsDevice over the device
// that GetGfxDevice answers on the main thread). Installed once at start: while no device exists
// it answers as the null device and does nothing, so it never needs removing around the device's
// life.
// Threads: main thread only.

void InstallEngineScreenGraphicsDevice();
