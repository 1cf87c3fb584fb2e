#pragma once
// Questions about one primitive at a world pose, without a scene: its bounds and where a ray
// first meets it.
#include <cstdint>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
struct Bounds3
{
    Vec3 minimum;
    Vec3 maximum;
};

struct RaycastHit
{
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
    int32_t faceIndex = -1;
};

// Where the shape is in the world: its actor's pose times its local pose; identity when it is on
// no actor.
Transform getShapeGlobalPose(const Shape& shape);

// The world box around the geometry, its half sizes scaled by inflation about the centre.
Bounds3 getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation = 1.0f);

// The first point along the ray within maxDistance; the direction must be unit length. A ray that
// starts inside answers a hit at distance 0 with the normal against the direction. False (hit
// untouched) on a miss or when an input is not finite.
bool raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Transform& pose, float maxDistance,
             RaycastHit& hit);
} // namespace pk
