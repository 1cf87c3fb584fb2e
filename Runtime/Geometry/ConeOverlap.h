#pragma once
// Overlap tests of solid spheres and solid finite cones. Volumes that share a point, touching
// ones included, always count as overlapping: a caller that separates what they say is apart
// (lights placed in one occlusion channel) must never separate volumes that meet.
#include "Runtime/Geometry/Sphere.h"

struct Matrix4x4f;

// A solid cone: its apex, the unit axis from the apex to the centre of its base, its length
// along the axis and the radius of its base.
struct Cone
{
    Vector3f apex;
    Vector3f axis;
    float length;
    float baseRadius;
};

// Exact: true when the spheres share a point.
bool SpheresOverlap(const Sphere& a, const Sphere& b);
// Exact: true when the cone and the sphere share a point.
bool ConeOverlapsSphere(const Cone& cone, const Sphere& sphere);
// Conservative: false only when the cones are certainly apart, that is when either cone misses
// the other's bounding sphere; cones that come close without meeting may still answer true.
bool ConesOverlap(const Cone& a, const Sphere& aBounds, const Cone& b, const Sphere& bBounds);
