/*
 * Computes corners of integer boxes and tests points and boxes for containment. The tests compare
 * widened far edges, while written corners stay 32-bit and may wrap.
 */
#include "Runtime/Geometry/BoundsInt.h"

// Far corners are formed in 64 bits: position + size may pass the 32-bit range.
namespace
{
int64_t FarEdge(const BoundsInt& b, int axis) { return int64_t(b.position[axis]) + int64_t(b.size[axis]); }
}

void BoundsInt::GetCorners(int32_t out[8][4]) const
{
    for (int k = 0; k < 8; ++k)
    {
        // Unsigned addition makes overflow wrap instead of being undefined: position 2147483647
        // with size 1 gives -2147483648.
        out[k][0] = int32_t(uint32_t(position.x) + ((k & 1) != 0 ? uint32_t(size.x) : 0u));
        out[k][1] = int32_t(uint32_t(position.y) + ((k & 2) != 0 ? uint32_t(size.y) : 0u));
        out[k][2] = int32_t(uint32_t(position.z) + ((k & 4) != 0 ? uint32_t(size.z) : 0u));
        out[k][3] = 0;
    }
}

bool BoundsInt::Contains(const int32_t p[4]) const
{
    // A negative size on any axis leaves no valid range, so such a box contains no point.
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < position[axis] || int64_t(p[axis]) > FarEdge(*this, axis))
            return false;
    return true;
}

bool BoundsInt::IsInside(const BoundsInt& other) const
{
    for (int axis = 0; axis < 3; ++axis)
        if (other.position[axis] > position[axis] || FarEdge(*this, axis) > FarEdge(other, axis))
            return false;
    return true;
}
