/*
 * Converts mixer levels through approximate base-2 powers and logarithms. DecibelToLinear and
 * TimeToCoefficient go through FastPow, which multiplies a FastLog2 by the exponent and hands the
 * product to FastExp2.
 */
#include "Modules/Audio/mixer/MixerLevels.h"

#include <bit>
#include <cmath>

float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const float mantissa = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
    // The three coefficients sum to 1, so the curve meets the next exponent without a step; 8
    // gives exactly 3.
    return exponent + 1.4379071f * mantissa + (0.19438113f * mantissa - 0.6322882f) * mantissa * mantissa;
}

float FastExp2(float y)
{
    // NaN compares false and becomes the floor too, so the integer conversion below stays defined.
    if (!(y >= -127.0f))
        y = -127.0f;
    if (y > 128.0f)
        y = 128.0f;
    const float whole = std::floor(y);
    const float fraction = y - whole;
    int32_t biased = int32_t(whole) + 127;
    if (biased > 255)
        biased = 255;
    const float scale = std::bit_cast<float>(uint32_t(biased) << 23);
    return (1.0f + 0.6822701f * fraction + 0.31772992f * fraction * fraction) * scale;
}

float FastPow(float base, float exponent)
{
    return FastExp2(exponent * FastLog2(base));
}

float DecibelToLinear(float decibels)
{
    if (decibels <= kMixerSilenceDecibels)
        return 0.0f;
    return FastPow(10.0f, 0.05f * decibels);
}

float TimeToCoefficient(float fraction, float samples)
{
    if (!(samples > 0.0f))
        return 1.0f;
    // After n samples (1 - c)^n of the step remains; fraction 0.9 over 2 samples gives about 0.68.
    return 1.0f - FastPow(1.0f - fraction, 1.0f / samples);
}
