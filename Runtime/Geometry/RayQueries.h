#pragma once
// Intersections of rays and segments with boxes, spheres, triangles and planes, and a 2D
// segment-line intersection. Pure functions; results go to caller storage.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"

// Slab test. Writes the entry and exit distances; the entry is negative when the origin lies
// inside the box. A box entirely behind the origin gives false.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry, float& outExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry);
bool IntersectRayAABB(const Ray& ray, const AABB& box);

// Grazing counts. The distances are geometric only for a unit direction.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& outT0, float& outT1);

// Two-sided; edges, vertices and t = 0 count as hits. A ray in the triangle's plane misses.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float& outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2);

// Writes t whenever the ray is not parallel to the plane, also when it is negative; true for t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
// As IntersectRayPlane, but a plane whose normal points along the ray is missed and t not written.
bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float& outT);
// The nearest facing plane hit: returns its t and writes its index, or returns -1 with index -1.
// Among equal distances the first plane wins.
float FindNearestFacingPlaneHit(const Ray& ray, const Plane* planes, int32_t count, int32_t& outIndex);

// Both end points count; a segment parallel to the plane within 1e-6 misses.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint);
// The segment a-b against the unbounded line through c and d; the segment's parameter may
// overshoot either end by 1e-5.
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& outPoint);
