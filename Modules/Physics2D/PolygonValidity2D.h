#pragma once
// Whether points make a polygon the world can build: 3 to 8 points that, after welding points
// closer than the weld distance, wrap into a convex hull of at most 8 points with no tiny edge
// and a positive finite area. Colliders test their outlines with it before they ask the world
// for a polygon, which would turn a degenerate outline into a 2 x 2 box.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"

bool IsValidPolygonShape(const Vector2f* points, int32_t count, float squaredWeldDistance);
