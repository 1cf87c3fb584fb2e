#pragma once
// The render manager's steps of the frame, called directly by the player's frame driver. Each does
// nothing (or answers false) before the camera library's wiring row has made the render manager.
// Threads: main thread only.
#include <cstdint>

void RenderOffscreenCamerasForFrame();
void RenderOnscreenCamerasOfDisplay(int32_t display);
// Batch mode renders no display: the cameras' per-frame renderer scenes are only cleared.
void ClearBatchModeCameras();
// Whether an enabled camera wants motion vectors; then the frame counter advances and every
// camera stores its previous view-projection.
bool AnyCameraWantsMotionVectors();
void StoreMotionVectorMatrices();
// The screen-resolution entry of the wiring row: cameras with an automatic aspect follow the new
// screen size.
void ResetCameraAspectsForResolution(uint32_t width, uint32_t height, bool fullscreen);
