#pragma once
// The render manager's steps of the frame, called directly by the player's frame driver. Each does
// nothing (or answers false) before the render manager is created with the runtime.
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
