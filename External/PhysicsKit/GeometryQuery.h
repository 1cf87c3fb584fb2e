#pragma once
// Questions about primitives at world poses, without a scene: bounds, where a ray or a swept
// primitive first meets one, overlap, penetration and the closest point. Every call only reads
// its inputs, so any thread may ask.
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

// Hit data a query may be asked for.
enum HitFlag : uint32_t
{
    kHitPosition = 1,
    kHitNormal = 2,
    kHitDistance = 4,
    kHitUv = 8,
    kHitMeshBothSides = 0x80,
    kHitMtd = 0x200,
};

// The first point along the ray within maxDistance; the direction must be unit length. A ray that
// starts inside a primitive answers a hit at distance 0 with the normal against the direction.
// A triangle mesh answers the source triangle as the face index and is hit from behind only with
// kHitMeshBothSides. False (hit untouched) on a miss or when an input is not finite.
bool raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Transform& pose, float maxDistance,
             RaycastHit& hit, uint32_t hitFlags = 0);

struct SweepHit
{
    Vec3 position;  // on the surface of the geometry hit
    Vec3 normal;    // from the geometry hit towards the swept one
    float distance = 0.0f;
};

// Moves geometry0 from pose0 along the unit direction up to distance and reports where it first
// touches geometry1 at pose1. Geometry that overlaps at the start answers distance 0 and the
// normal against the direction; with kHitMtd it answers the negated penetration depth and the
// direction that separates geometry0 instead. False (hit untouched) on a miss, for an invalid
// geometry or pose, or for a distance that is negative or not finite.
bool sweep(const Vec3& unitDirection, float distance, const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1,
           const Transform& pose1, uint32_t hitFlags, SweepHit& hit);

// Whether the two posed geometries touch or overlap; false for invalid input.
bool overlap(const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1, const Transform& pose1);

// When the geometries overlap: true, the direction to move geometry0 along by depth to separate
// them. Otherwise false with direction zero and depth 0.
bool computePenetration(Vec3& direction, float& depth, const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1,
                        const Transform& pose1);

// The squared distance from the point to the posed geometry (0 inside or on it) and, when
// outside, the closest point of its surface. -1 for invalid input.
float pointDistance(const Vec3& point, const Geometry& geometry, const Transform& pose, Vec3* closestPoint = nullptr);
} // namespace pk
