/*
 * Packs three floats into one RGB9E5 word: the channels are capped first, then the largest picks
 * the exponent that all three share.
 */
#include "Runtime/Image/SharedExponent.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kMaxRGB9E5 = 65408.0f;
}

float ClampRGB9E5(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > kMaxRGB9E5 ? kMaxRGB9E5 : value;
}

void PackRGB9E5(float r, float g, float b, uint32_t& destination)
{
    float rc = ClampRGB9E5(r), gc = ClampRGB9E5(g), bc = ClampRGB9E5(b);
    float maxc = std::max({rc, gc, bc});
    uint32_t bits;
    std::memcpy(&bits, &maxc, sizeof(bits));
    int exponent = std::max(int((bits >> 23) & 0xFF) - 127, -16);
    double d = std::ldexp(1.0, exponent - 8);
    int biased = exponent + 16;
    // Rounding can carry the largest mantissa to 512, one more than 9 bits hold: 0.9999 / 2^-9
    // rounds to 512, so the step doubles and the mantissa becomes 256.
    if (std::floor(maxc / d + 0.5) == 512.0)
    {
        d *= 2.0;
        biased = exponent + 17;
    }
    auto mantissa = [d](float c) { return uint32_t(std::floor(c / d + 0.5)) & 0x1FF; };
    destination = mantissa(rc) | mantissa(gc) << 9 | mantissa(bc) << 18 | uint32_t(biased) << 27;
}
