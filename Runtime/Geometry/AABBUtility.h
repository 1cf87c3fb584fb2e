#pragma once
// Free functions on axis-aligned boxes that the whole engine shares: moving a box into another
// space, the closest point of a box to a point, and squared distances. Stateless, allocation-free
// and callable from any thread. The corners and containment tests are members of AABB and
// MinMaxAABB.
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/MinMaxAABB.h"

struct Matrix4x4f;
struct Quaternionf;

// The cheap form: the centre moved affinely, each new half size the sum of the absolute products
// of the upper-left 3x3 block with the extent. The bottom row is never read.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
// The eight corners moved affinely and bounded; equal to TransformAABB up to rounding.
AABB TransformAABBCorners(const AABB& box, const Matrix4x4f& m);
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m);

// The box rotated, then offset by position.
AABB TransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// The box brought into the local space of that position and (unit) rotation.
AABB InverseTransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);

// Writes the point of the box closest to p and the squared distance to it. A point inside or on
// the surface comes back as that very point with distance 0.
void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);

// Squared distance from p to the infinite line origin + t * direction.
float SqrDistancePointLine(const Vector3f& origin, const Vector3f& direction, const Vector3f& p);
