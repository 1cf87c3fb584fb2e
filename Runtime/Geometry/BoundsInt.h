#pragma once
// An integer box: position and size; its far corner is position + size. Corners and points are
// four-int vectors (x, y, z, w) whose fourth component is 0 when written and ignored when read.
#include <cstdint>
#include "Runtime/Geometry/Vector3Int.h"

struct BoundsInt
{
    Vector3Int position;
    Vector3Int size;

    // Corner k adds size.x when bit 0 of k is set, size.y for bit 1, size.z for bit 2.
    void GetCorners(int32_t outCorners[8][4]) const;
    // position <= p <= position + size on all three axes, both ends included.
    bool Contains(const int32_t point[4]) const;
    // This box lies within other; shared faces allowed.
    bool IsInside(const BoundsInt& other) const;
};
