#pragma once
// The hit record of ray and sweep queries, answered by the physics module. Scripts read it in
// this field order and with these widths, so neither may change.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

class Collider;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The hit triangle of a mesh, or -1.
    int32_t faceID = -1;
    float distance = 0.0f;
    // Barycentric coordinates of a ray hit.
    float u = 0.0f, v = 0.0f;
    Collider* collider = nullptr;
};
