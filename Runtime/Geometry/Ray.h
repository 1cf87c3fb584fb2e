#pragma once
// A ray as origin and direction. The direction need not be unit length: distances t are in units
// of the direction (a point on the ray is origin + t * direction).
#include "Runtime/Math/Vector3f.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}

    constexpr Vector3f GetPoint(float t) const { return origin + direction * t; }
};
