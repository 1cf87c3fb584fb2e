#pragma once
// A sphere as centre and radius. Aligned so that the four-wide tests load it as one vector.
#include "Runtime/Math/Vector3f.h"

struct alignas(16) Sphere
{
    Vector3f center;
    float radius;

    constexpr Sphere() : center(), radius(0.0f) {}
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};
static_assert(sizeof(Sphere) == 16, "a sphere is read as one four-float vector");
