#pragma once
// Floats from files, scripts and animation that become whole numbers go through here: a
// float-to-integer conversion of NaN or of an out-of-range value is undefined behaviour.
#include <cstdint>

// Truncated toward zero. NaN and values outside the 64-bit range give false and leave `out` alone.
inline bool TruncateToInt64(float value, int64_t& out)
{
    if (!(value > -9.2233715e18f && value < 9.2233715e18f))
        return false;
    out = int64_t(value);
    return true;
}

// Truncated toward zero into the 32-bit signed range; false (nothing written) otherwise.
inline bool TruncateToInt32(float value, int32_t& out)
{
    int64_t wide = 0;
    if (!TruncateToInt64(value, wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    out = int32_t(wide);
    return true;
}
