#pragma once
// The record of every 2D ray, line and shape cast hit; other areas hold one to ask the 2D module
// for its nearest hit.
#include "Runtime/Math/Vector2f.h"

class Collider2D;

struct RaycastHit2D
{
    // Ray and line casts: the hit point; shape casts: the cast shape's origin at the first touch.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(RaycastHit2D) == 40, "the script side shares this layout");
