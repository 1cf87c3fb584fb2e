#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include <cmath>

namespace
{
RenderTextureCameraHooks s_RenderTextureCameraHooks;
RenderTextureCaps s_RenderTextureCaps;

int32_t RoundToPixel(float value) { return int32_t(std::floor(value + 0.5f)); }
}

RenderTextureCameraHooks& GetRenderTextureCameraHooks() { return s_RenderTextureCameraHooks; }
RenderTextureCaps& GetRenderTextureCaps() { return s_RenderTextureCaps; }

RectInt RectToPixelRect(const Rectf& rect)
{
    RectInt pixels;
    pixels.x = RoundToPixel(rect.x);
    pixels.y = RoundToPixel(rect.y);
    pixels.width = RoundToPixel(rect.x + rect.width) - pixels.x;
    pixels.height = RoundToPixel(rect.y + rect.height) - pixels.y;
    return pixels;
}
