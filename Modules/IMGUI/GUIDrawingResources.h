#pragma once
// The GUI's process-wide drawing resources: the clip texture that masks everything outside the
// GUI clip rect and the four materials every style, painter and script draw shares. Each is made
// on first use and kept for the life of the process; a missing built-in shader leaves its
// material null (nothing is drawn with it). Main thread only.
#include <cstdint>
#include "Runtime/Shaders/FastPropertyName.h"

class Material;
class Texture;
class Texture2D;
struct ColorRGBAf;
struct Rectf;

// Makes "TovanGUIClip" (16 × 16 Alpha 8: 0 on the border ring, 255 inside) and binds it as the
// global "_GUIClipTexture"; later calls, and calls without a graphics device, do nothing.
void InitializeGUIClipTexture();
Texture2D* GetGUIClipTexture();

Material* GetGUITextureClipMaterial();
Material* GetGUITextureClipTextMaterial();
Material* GetGUIRoundedRectMaterial();
Material* GetGUIBlitMaterial();

// "_Color" and "_GUIClipTexture", interned by a static initialiser (settled whenever the property
// registry is made again).
struct GUIDrawingPropertyNames
{
    FastPropertyName color, clipTexture;
};
const GUIDrawingPropertyNames& GetGUIDrawingPropertyNames();

// Float colour to packed 8-bit channels: clamped to [0, 1], × 255, + 0.5, truncated.
uint32_t GUIColorToPacked(const ColorRGBAf& color);

// The whole texture over the rect with nine-slice borders (truncated to whole texels), through the
// clip material and all its passes. A null texture draws nothing.
void DrawTextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top, float bottom);
