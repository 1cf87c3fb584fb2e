#pragma once
// The window code's view of the engine's graphics device (ScreenGraphicsDevice over the device
// that GetGfxDevice answers on the main thread): installed once the device exists and removed
// before it goes, so that the window code behaves as without a device around that life.
// Threads: main thread only.

void InstallEngineScreenGraphicsDevice();
void RemoveEngineScreenGraphicsDevice();
