#pragma once
// The figures the GI debug overlay draws by: where the texture and its border go on the screen,
// and the properties of the texture and layout materials.
#include <cstdint>

struct GIOverlayRects
{
    int32_t x, y, width, height;                    // the texture
    int32_t borderX, borderY, borderWidth, borderHeight;
};

// The corner overlay of a width x height texture at a share of the screen (scale above 0), or at
// its own size; the border is one pixel around it.
GIOverlayRects ComputeGIOverlayRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight, float scale);

// The UV-layout wireframes' colour, (125, 176, 250, 95) / 255.
void GetGILayoutColour(float out[4]);
// "_Decode_HDR" of the texture overlay for a texture kind: (-1, 1, 0, 0), but (5, 1, 0, 0) for the
// irradiance of a device without shared-exponent textures and the given values for baked maps.
void GetGIOverlayDecode(int32_t kind, bool rgb9e5Supported, const float baked[4], float out[4]);
// "_StaticUV1": the baked kinds use the static lightmap UVs.
bool GIKindUsesStaticLightmapUVs(int32_t kind);
// "_ConvertToLinearSpace": emission and irradiance shown in a gamma-space project.
bool GIKindConvertsToLinear(int32_t kind, int32_t activeColourSpace);
