#pragma once
// Size arithmetic the texture classes share.
#include <algorithm>
#include "Runtime/Image/ImageReference.h"

inline bool IsPowerOfTwoSize(int value) { return value > 0 && (value & (value - 1)) == 0; }

inline int NextPowerOfTwoSize(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Levels from the given size down to 1 x 1.
inline int FullMipChainCount(int width, int height) { return CalculateMipMapCount3D(std::max(width, 1), std::max(height, 1), 1); }
