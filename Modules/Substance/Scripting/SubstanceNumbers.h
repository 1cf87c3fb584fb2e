#pragma once
// Float-to-integer conversions for values that come from scripts, presets and stored inputs.
// Converting NaN or a value outside the 32-bit range with a plain cast is undefined behaviour,
// and inputs carry the lowest and highest float as their default bounds, so every conversion of
// such a value goes through here: NaN gives 0, values beyond the range give its limit.
#include <cstdint>
#include <limits>

inline int32_t SaturatingFloatToInt32(double value)
{
    if (value != value)
        return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

inline uint32_t SaturatingFloatToUInt32(double value)
{
    if (value != value || value <= 0.0)
        return 0;
    if (value >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(value);
}
