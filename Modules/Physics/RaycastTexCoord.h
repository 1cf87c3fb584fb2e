#pragma once
// The texture coordinate under a ray hit on a collider: the hit triangle's UVs blended by the
// hit's barycentric coordinates, or, on a terrain, the hit point's place across it. Main thread.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class Collider;

// Mesh colliders: their mesh's second UV set when channel is 1 and the mesh has one, else the
// first; a missing mesh or UV set, a UV set that is not float pairs or more, a triangle outside
// the mesh or one naming a vertex outside it answers (0, 0). A collider with a texture-coordinate
// scale (a terrain): the hit point's x and z offsets from the collider's transform position times
// that scale. Any other collider answers (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t triangle, int32_t channel);
