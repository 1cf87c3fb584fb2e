/*
 * Turns script-supplied sizes, levels and coordinates into values that are defined for every
 * input, using pure functions without shared state.
 */
#include "Runtime/Graphics/TextureScripting/TexturePixelRules.h"
#include <cmath>

int32_t MipSide(int32_t side, int32_t mip, int32_t minimum)
{
    if (mip < 0 || mip > 31)
        return 0;
    // A side of 100 at mip 3 gives 12; at mip 7 it gives 0 and is raised to the minimum.
    const int32_t shifted = side >> mip;
    return shifted > minimum ? shifted : minimum;
}

int32_t MinimumMipSizeForFormat(int32_t format)
{
    if ((format >= 10 && format <= 12) || (format >= 24 && format <= 27) || (format >= 34 && format <= 36) || (format >= 41 && format <= 47))
        return 4;
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    return 1;
}

bool BlockFitsInArray(int32_t width, int32_t height, int32_t length)
{
    const int64_t area = int64_t(width) * int64_t(height);
    return area >= 0 && area <= INT32_MAX && area <= int64_t(length);
}

int32_t PixelCoordinateOf(float value)
{
    if (std::isnan(value))
        return 0;
    // As a float this constant is 2^31, so the comparison catches every value too large for the
    // cast.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
