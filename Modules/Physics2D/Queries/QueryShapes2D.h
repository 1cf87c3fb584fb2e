#pragma once
// The primitive shapes that casts and overlaps sweep or test.
#include "External/Physics2DKit/CapsuleShape.h"
#include "Runtime/Math/Vector2f.h"

namespace physics2dqueries
{
// A capsule of the given size: the smaller side is its diameter, the core at least 1e-4 long,
// along local y (direction 0) or x (direction 1), centred on the centre and turned by the angle.
void SetQueryCapsule(Physics2DKit::b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int32_t direction, float angleRadians);
} // namespace physics2dqueries
