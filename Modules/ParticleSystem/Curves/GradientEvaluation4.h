#pragma once
// Gradients evaluated for four particles at once into packed 8-bit colours (r, g, b, a per lane).
// Pure functions over the gradient data: they allocate nothing and write only their 16 result
// bytes, so particle jobs call them without locks.
#include <cstdint>
#include <immintrin.h>
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Math/ColorRGBA32.h"

// Four colours in lane order.
struct Color32x4
{
    ColorRGBA32 lanes[4];
};

// A float channel as a byte: clamped to [0, 1] (NaN as 0), scaled, rounded half up.
inline uint8_t ChannelToByte(float v)
{
    float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return uint8_t(int(c * 255.0f + 0.5f));
}
ColorRGBA32 ColorToRGBA8(const ColorRGBAf& color);

// A random factor in [0, 1] as the mixing weight 0..255 (NaN as 0).
inline int RandomToWeight(float r)
{
    float c = r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f;
    return int(c * 255.0f);
}
// a + floor(((b - a)·w + 128) / 256) per channel: exact, always between a and b, and one step
// short of b at w = 255 for large differences.
ColorRGBA32 Lerp8(ColorRGBA32 a, ColorRGBA32 b, int weight);

// One gradient at four normalized times; a NaN time reads as 0. Blend interpolates between the
// keys around each time, fixed takes the first key at or after it. Fewer than two colour (alpha)
// keys give white (opaque); key counts past eight are read as eight.
Color32x4* EvaluateGradientBlend4(Color32x4* out, const Gradient& gradient, __m128 times);
Color32x4* EvaluateGradientFixed4(Color32x4* out, const Gradient& gradient, __m128 times);
// By the gradient's own mode.
Color32x4* EvaluateGradient4(Color32x4* out, const Gradient& gradient, __m128 times);
// The same reads kept as floats, neither clamped nor rounded: channels[0..3] are r, g, b, a of
// the four lanes. `blend` picks the rule.
void EvaluateGradientChannels4(__m128 channels[4], const Gradient& gradient, __m128 times, bool blend);

// Per lane: both sides to bytes, then Lerp8 with the lane's random factor.
Color32x4* MixColors4(Color32x4* out, const Color32x4& min, const Color32x4& max, __m128 randoms);
