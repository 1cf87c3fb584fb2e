#pragma once
// What canvas drawing offers besides the canvas and manager operations: the overlay set-up of a
// display, the clip keyword of a batch's material and the default UI materials.
#include <cstdint>
#include "Modules/UI/CanvasBatching.h"

class Material;

// Selector bits of CanvasManager::EmitToCameras.
enum CanvasEmitSelector : int32_t
{
    kEmitOnscreenCameras = 1,
    kEmitOffscreenCameras = 2,
};

// Clears the stencil, sets the display's viewport and screen parameters, and depth testing off for
// UI shaders ("tovan_GUIZTestMode" 8).
void PrepareOverlayRendering(int32_t display);
// "TOVAN_UI_CLIP_RECT" on the material exactly while some sub-batch of the batch clips.
void UpdateCanvasClipKeyword(const UI::CanvasBatchData& data, const UI::CanvasBatch& batch, Material& material);

// The render pipeline's material of the kind when it has one, else a material made once from the
// named shader (the error shader when it is missing).
Material* GetDefaultCanvasMaterial();
Material* GetOverdrawCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();
