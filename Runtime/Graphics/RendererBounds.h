#pragma once
// The bounding box of a game object's renderer (its first component deriving from Renderer) in
// the form a caller needs. With no renderer, or bounds whose extent is exactly zero, the answer is
// the zero box (centre and extent 0). Main thread; results go to caller storage.
#include <cstdint>
#include "Runtime/Math/AABB.h"

class GameObject;
struct Matrix4x4f;
struct Vector3f;

// The renderer's bounds in the space of the Transform its mesh lives in (its own, or the static
// batch root's). False with the zero box without a renderer or bounds.
bool GetRendererLocalAABB(const GameObject& gameObject, AABB& out);
// The renderer's world bounds. False with the zero box without a renderer or bounds.
bool TryGetRendererWorldAABB(const GameObject& gameObject, AABB& out);
AABB& GetRendererWorldAABBOrZero(AABB& out, const GameObject& gameObject);
// The eight corners of the renderer's box: a skinned renderer's world box, else the local box
// moved into the world as an oriented box. Without a renderer: false, corners untouched. With
// empty bounds: false, the corners written anyway.
bool GetRendererBoundsCorners(const GameObject& gameObject, Vector3f outCorners[8]);
// The box of count points moved by matrix (skipped when it is the identity within 1e-5). No
// points: centre 0 and an infinite extent.
AABB& CalculatePointsBounds(AABB& out, const Matrix4x4f& matrix, const Vector3f* points, uint32_t count);
