#pragma once
// Overlap tests between boxes and spheres. A plain name is strict (touching does not overlap);
// the same name ending in Inclusive counts touching as overlap. Pure functions: no allocation,
// no locks, no logging; culling and light-selection jobs call them on worker threads.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/Sphere.h"

struct Matrix4x4f;

// Per axis x, y, z: apart unless a.extent + b.extent > |b.center - a.center|. A NaN fails its axis.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);

// Touching counts; NaN comparisons never reject.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// As IntersectMinMaxAABB; on true writes the common box (zero thickness where the boxes touch),
// on false leaves out untouched.
bool GetIntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere);

// A renderer's local box and local-to-world matrix against a world-space sphere. transformType
// holds the renderer's transform flags: 0 no scale, bit 1 non-uniform scale, any other value a
// uniform scale (or a mirror). Conservative for sheared boxes.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, uint32_t transformType, const Sphere& sphere);
