#pragma once
// Gives the screen capture the cameras and the frame rendering that a capture at a multiple of
// the screen size re-renders, tile by tile. A row of the engine's wiring list.
void InstallScreenCaptureRendering();
void RemoveScreenCaptureRendering();
