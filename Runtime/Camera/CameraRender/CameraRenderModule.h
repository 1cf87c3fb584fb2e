#pragma once
// Installs the camera render code into the render manager's stack hooks, the camera's stack
// texture and state hooks, the command buffers' blit hooks, the forward loop's opaque image
// effects, and the render textures' release hooks (the player does it at start).
void InstallCameraRenderHooks();
void UninstallCameraRenderHooks();
