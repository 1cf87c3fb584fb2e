// The output texel encoders.
#include "External/GIKit/EnlightenOutput.h"
#include <cmath>

namespace Enlighten
{
namespace
{
const int kMantissaBits = 9;
const int kExponentBias = 15;
const float kMaxRGB9E5 = 65408.0f;  // (2^9 - 1) / 2^9 x 2^16

// The upper clamp keeps the shared exponent within its five bits: 65408 gives code 31 and a
// mantissa of exactly 511, so rounding can't carry it to code 32.
float ClampChannel(float value)
{
    // NaN and negatives give 0.
    return value > 0.0f ? (value < kMaxRGB9E5 ? value : kMaxRGB9E5) : 0.0f;
}
}  // namespace

// The largest channel picks the exponent for all three, so a dim channel beside a bright one loses
// precision. A largest value of 1.0 gives code 16, scale 2^-8 and mantissa 256.
uint32_t EncodeRGB9E5(float r, float g, float b)
{
    float c[3] = {ClampChannel(r), ClampChannel(g), ClampChannel(b)};
    float largest = fmaxf(c[0], fmaxf(c[1], c[2]));
    // Zero skips the logarithm, whose minus infinity can't be cast to int, and takes -16, which
    // becomes code 0.
    int exponent = largest > 0.0f ? static_cast<int>(floorf(log2f(largest))) : -kExponentBias - 1;
    if (exponent < -kExponentBias - 1)
        exponent = -kExponentBias - 1;
    int shared = exponent + 1 + kExponentBias;
    float scale = ldexpf(1.0f, shared - kExponentBias - kMantissaBits);
    // A largest value that rounds up to 512 needs the next exponent.
    if (static_cast<int>(floorf(largest / scale + 0.5f)) == (1 << kMantissaBits))
    {
        // For example, 1.999 is 511.7 steps of 2^-8 and rounds to 512, one more than nine bits
        // hold; in steps of 2^-7 it is stored as 256.
        ++shared;
        scale *= 2.0f;
    }
    uint32_t texel = static_cast<uint32_t>(shared) << 27;
    for (int i = 0; i < 3; ++i)
    {
        uint32_t m = static_cast<uint32_t>(floorf(c[i] / scale + 0.5f));
        texel |= (m > 511u ? 511u : m) << (9 * i);
    }
    return texel;
}

void DecodeRGB9E5(uint32_t texel, float* rgb)
{
    int shared = static_cast<int>(texel >> 27);
    float scale = ldexpf(1.0f, shared - kExponentBias - kMantissaBits);
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>((texel >> (9 * i)) & 511u) * scale;
}

uint32_t EncodeRGBM(float r, float g, float b)
{
    float c[3] = {r > 0.0f ? r : 0.0f, g > 0.0f ? g : 0.0f, b > 0.0f ? b : 0.0f};
    float m = fmaxf(c[0], fmaxf(c[1], c[2])) / kRGBMRange;
    m = m < 1.0f ? m : 1.0f;
    // Rounding up keeps the multiplier from falling below the largest channel, for values up to
    // kRGBMRange. With 1.0, 0.125 becomes 32/255 and the channel byte 254.
    m = ceilf(m * 255.0f) / 255.0f;
    uint32_t alpha = static_cast<uint32_t>(m * 255.0f + 0.5f);
    uint32_t texel = alpha << 24;
    // Leaves before the loop, where m would be a zero divisor.
    if (alpha == 0)
        return texel;
    for (int i = 0; i < 3; ++i)
    {
        float v = c[i] / (m * kRGBMRange);
        v = v < 1.0f ? v : 1.0f;
        texel |= static_cast<uint32_t>(v * 255.0f + 0.5f) << (8 * i);
    }
    return texel;
}

void DecodeRGBM(uint32_t texel, float* rgb)
{
    float m = static_cast<float>(texel >> 24) / 255.0f * kRGBMRange;
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>((texel >> (8 * i)) & 255u) / 255.0f * m;
}
}  // namespace Enlighten
