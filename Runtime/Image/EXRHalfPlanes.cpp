#include "Runtime/Image/EXRHalfPlanes.h"

#include <cstring>
#include <immintrin.h>
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

uint16_t FloatToEXRHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0)
        return sign;
    if (exponent == 255)
        return uint16_t(sign | (mantissa != 0 ? 0x7E00 : 0x7C00));
    const int halfExponent = int(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return uint16_t(sign | 0x7C00);
    if (halfExponent <= 0)
    {
        // A half subnormal counts units of 2^-24: the significand with its leading bit, shifted
        // down, plus the first bit shifted out. A carry into the exponent gives the least normal.
        const int shift = 14 - halfExponent;
        if (shift > 24)
            return sign;
        const uint32_t significand = mantissa | 0x800000;
        return uint16_t(sign | ((significand >> shift) + ((significand >> (shift - 1)) & 1)));
    }
    // A carry out of the mantissa moves to the next exponent, and past the largest half to infinity.
    return uint16_t(sign | ((uint32_t(halfExponent) << 10 | mantissa >> 13) + ((mantissa >> 12) & 1)));
}

namespace
{
void SplitPixelsOneByOne(const float* row, int first, int end, int sourceChannels, int channels, const int* sourceChannelOf,
                        uint16_t* const* planes, size_t index)
{
    for (int x = first; x < end; ++x)
        for (int c = 0; c < channels; ++c)
            planes[c][index + size_t(x)] = FloatToEXRHalf(row[x * sourceChannels + sourceChannelOf[c]]);
}

// Four RGBA pixels at a time: transposed into one vector per channel, each rounded with one F16C
// conversion. Adding half of the 13 dropped mantissa bits and truncating rounds ties away from
// zero wherever the result is a normal half or zero; a group holding any other value (half
// subnormals, overflow, infinity, NaN, float subnormals) goes through the scalar rounding.
__attribute__((target("f16c,sse4.1"))) void SplitRGBAPixelsF16C(const float* row, int width, int channels, const int* sourceChannelOf,
                                                              uint16_t* const* planes, size_t index)
{
    const __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i belowLeastNormal = _mm_set1_epi32(0x38800000 - 1);  // 2^-14, the least normal half
    const __m128i roundsToInfinity = _mm_set1_epi32(0x477FF000);      // 65520
    const __m128i halfDropped = _mm_set1_epi32(0x1000);
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        __m128 channel[4] = {_mm_loadu_ps(row + 4 * x), _mm_loadu_ps(row + 4 * x + 4), _mm_loadu_ps(row + 4 * x + 8),
                             _mm_loadu_ps(row + 4 * x + 12)};
        _MM_TRANSPOSE4_PS(channel[0], channel[1], channel[2], channel[3]);
        __m128i usable = _mm_set1_epi32(-1);
        for (int c = 0; c < channels; ++c)
        {
            const __m128i magnitude = _mm_and_si128(_mm_castps_si128(channel[sourceChannelOf[c]]), magnitudeMask);
            const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(magnitude, belowLeastNormal), _mm_cmplt_epi32(magnitude, roundsToInfinity));
            usable = _mm_and_si128(usable, _mm_or_si128(normal, _mm_cmpeq_epi32(magnitude, _mm_setzero_si128())));
        }
        if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(usable)) != 0xF, 0))
        {
            SplitPixelsOneByOne(row, x, x + 4, 4, channels, sourceChannelOf, planes, index);
            continue;
        }
        for (int c = 0; c < channels; ++c)
        {
            const __m128 rounded = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(channel[sourceChannelOf[c]]), halfDropped));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(planes[c] + index + size_t(x)),
                             _mm_cvtps_ph(rounded, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
        }
    }
    SplitPixelsOneByOne(row, x, width, 4, channels, sourceChannelOf, planes, index);
}

bool CanUseF16C()
{
    const ProcessorFeatureFlags& features = GetProcessorFeatureFlags();
    return features.f16c && features.sse41;
}
}

void SplitRowIntoHalfPlanes(const float* row, int width, int sourceChannels, int channels, const int* sourceChannelOf,
                            uint16_t* const* planes, size_t index)
{
    static const bool s_F16C = CanUseF16C();
    if (sourceChannels == 4 && s_F16C)
        SplitRGBAPixelsF16C(row, width, channels, sourceChannelOf, planes, index);
    else
        SplitPixelsOneByOne(row, 0, width, sourceChannels, channels, sourceChannelOf, planes, index);
}
