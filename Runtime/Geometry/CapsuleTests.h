#pragma once
// Overlap tests of capsules against points, spheres and capsules. Pure functions.
#include "Runtime/Geometry/Capsule.h"
#include "Runtime/Geometry/Sphere.h"

// Strict: a point on the surface is outside.
bool IntersectCapsulePoint(const Capsule& capsule, const Vector3f& p);
// Touching counts.
bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere);
bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b);
