/*
 * Pure calculations for the debug overlay: they take plain numbers, touch no device and keep no
 * state, so the drawing code can ask for placement, colour and material values in any order.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include <algorithm>

// A 200 x 100 texture on a 1010 x 610 screen at scale 0.5 has aspect 0.5, so byHeight is 300 and
// byWidth is 500 * 0.5 = 250. The smaller wins, giving 500 x 250 and a border of 502 x 252.
GIOverlayRects ComputeGIOverlayRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight, float scale)
{
    int32_t width = textureWidth;
    int32_t height = textureHeight;
    if (scale > 0.0f && textureWidth > 0)
    {
        const float aspect = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
        const int32_t byHeight = static_cast<int32_t>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
        const int32_t byWidth = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale)) * aspect);
        height = std::min(byHeight, byWidth);
        // A texture of height 0 has aspect 0; the test avoids dividing by it.
        width = aspect > 0.0f ? static_cast<int32_t>(static_cast<float>(height) / aspect) : 0;
    }
    return {5, 5, width, height, 4, 4, width + 2, height + 2};
}

void GetGILayoutColour(float out[4])
{
    out[0] = 125.0f / 255.0f;
    out[1] = 176.0f / 255.0f;
    out[2] = 250.0f / 255.0f;
    out[3] = 95.0f / 255.0f;
}

// The baked values count for kind 5 alone.
void GetGIOverlayDecode(int32_t kind, bool rgb9e5Supported, const float baked[4], float out[4])
{
    const float standard[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
    const float rgbm[4] = {5.0f, 1.0f, 0.0f, 0.0f};
    const float* chosen = kind == 3 && !rgb9e5Supported ? rgbm : kind == 5 ? baked : standard;
    for (int32_t i = 0; i < 4; ++i)
        out[i] = chosen[i];
}

bool GIKindUsesStaticLightmapUVs(int32_t kind)
{
    return kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 12;
}

bool GIKindConvertsToLinear(int32_t kind, int32_t activeColourSpace)
{
    return (kind == 2 || kind == 3) && activeColourSpace == 0;
}
