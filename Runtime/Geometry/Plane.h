#pragma once
// A plane as normal and distance. The signed distance of a point p is dot(normal, p) + distance;
// the kept (inner) side is where it is >= 0. Camera frustum planes face inwards. The normal need
// not be unit length: every test compares quantities in the normal's own scale.
#include "Runtime/Math/Vector3f.h"

struct Plane
{
    Vector3f normal;
    float distance;

    constexpr Plane() : normal(), distance(0.0f) {}
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float x, float y, float z, float d) : normal(x, y, z), distance(d) {}

    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
static_assert(sizeof(Plane) == 16, "plane arrays are read as four floats per plane");
