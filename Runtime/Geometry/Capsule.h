#pragma once
// A capsule: the points within radius of the segment p0-p1.
#include "Runtime/Math/Vector3f.h"

struct Capsule
{
    Vector3f p0;
    Vector3f p1;
    float radius;

    constexpr Capsule() : p0(), p1(), radius(0.0f) {}
    constexpr Capsule(const Vector3f& inP0, const Vector3f& inP1, float inRadius) : p0(inP0), p1(inP1), radius(inRadius) {}
};
