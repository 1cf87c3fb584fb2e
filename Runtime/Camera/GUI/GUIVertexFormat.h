#pragma once
// The GUI vertex layout as the device sees it, and the nine-slice grid that GUI textures and GUI
// elements share: 16 vertices (4 columns by 4 rows, vertex 4r + c) and 18 triangles, the cells in
// row-major order, each cell (v, v+4, v+1) and (v+1, v+4, v+5).
#include "Runtime/Camera/GUI/GUITextureDrawing.h"

class GfxDevice;

void* GetGUIVertexDeclaration(GfxDevice& device);
void WriteNineSliceGrid(GUIVertex* vertices, uint16_t* indices, const float columns[4], const float rows[4], const float us[4], const float vs[4], uint32_t color);
