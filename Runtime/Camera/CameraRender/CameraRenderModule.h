#pragma once
// Installs the camera render code's opaque image effects into the forward loop (the player does
// it at start).
void InstallCameraRenderHooks();
void UninstallCameraRenderHooks();
