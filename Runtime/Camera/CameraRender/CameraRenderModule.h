#pragma once
// Installs the camera render code into the render manager's stack hooks, the camera's stack
// texture and state hooks, and the command buffers' blit hooks (the player does it at start).
void InstallCameraRenderHooks();
void UninstallCameraRenderHooks();
