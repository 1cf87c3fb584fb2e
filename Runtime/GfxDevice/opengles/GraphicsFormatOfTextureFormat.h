#pragma once
// The graphics formats behind the texture formats (64) and the render-texture formats (28): the
// linear one and the sRGB one (0 when the format has no sRGB form). Derived from the graphics
// format table's own texture and render-texture columns, so the two can never disagree.
#include <cstdint>

struct GraphicsFormatPair
{
    int32_t linear;
    int32_t sRGB;
};

// A format outside the range gives {0, 0}.
GraphicsFormatPair GetTextureFormatGraphicsFormats(int32_t textureFormat);
GraphicsFormatPair GetRenderTextureFormatGraphicsFormats(int32_t renderTextureFormat);
