#pragma once
// Conversions between 32-bit floats and 16-bit half floats. HalfToFloat is exact; FloatToHalf
// rounds to nearest with ties away from zero through the core's exponent table, overflows to
// infinity, flushes below the subnormal range to a signed zero and keeps NaN a NaN.
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Math/HalfConversionTable.h"

inline uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const HalfConversionEntry& entry = HalfConversionTable[exponent];
    uint32_t v = entry.base | (mantissa >> entry.shift);
    if (exponent == 255 && mantissa != 0)
        return uint16_t(sign | ((v | 0x200) >> 1));
    return uint16_t(sign | ((v + 1) >> 1));
}

inline float HalfToFloat(uint16_t half)
{
    uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0)
    {
        // Zero or a subnormal: mantissa x 2^-24 is exact in single precision.
        float magnitude = float(mantissa) * (1.0f / 16777216.0f);
        std::memcpy(&bits, &magnitude, sizeof(bits));
        bits |= sign;
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}
