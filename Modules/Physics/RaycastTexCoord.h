#pragma once
// The texture coordinate under a ray hit on a collider: the hit triangle's UVs blended by the
// hit's barycentric coordinates. Main thread.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"

class Collider;

// Mesh colliders only (their mesh's second UV set when channel is 1 and the mesh has one, else
// the first); any other collider, a missing mesh or UV set, a UV set that is not float pairs or
// more, a triangle outside the mesh or one naming a vertex outside it answers (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, uint32_t triangle, int32_t channel);
