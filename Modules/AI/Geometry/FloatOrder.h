#pragma once
// One ordering for every float sort of the navigation code. The built-in < is not a strict weak
// order once a NaN is in the list, and std::sort may then read outside the range; comparing the
// IEEE bit patterns as ordered integers is a total order (-0 before +0, NaNs after +infinity).
#include <cstdint>
#include <cstring>
#include "Runtime/Math/Vector2f.h"

namespace Tovan
{
inline uint32_t FloatOrderKey(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

inline bool FloatTotalLess(float a, float b) { return FloatOrderKey(a) < FloatOrderKey(b); }

// a < b when a.x < b.x, or when the x are equal and a.y < b.y.
inline bool Vector2fLess(const Vector2f& a, const Vector2f& b)
{
    const uint32_t ax = FloatOrderKey(a.x), bx = FloatOrderKey(b.x);
    return ax < bx || (ax == bx && FloatOrderKey(a.y) < FloatOrderKey(b.y));
}
} // namespace Tovan
