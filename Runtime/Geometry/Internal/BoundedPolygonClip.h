#pragma once
// The clipping step shared by the polygon functions, with explicit room for its output: the
// public forms keep 8-bit counts and fixed working storage, and nothing may run past either.
#include "Runtime/Geometry/Plane.h"

enum class PolygonClipResult
{
    kEmpty,     // nothing of the polygon lies in front of the plane
    kClipped,   // outCount vertices written
    kOverflow,  // the result would not fit: nothing is valid, the caller refuses the whole input
};

// Largest polygon the clipper takes: the per-vertex side flags live on the stack.
const int kMaxClippedPolygonVertices = 256;

// One Sutherland-Hodgman step keeping the side where dot(normal, v) + distance >= 0. Crossing
// points are also appended to cap (from capCount on) unless cap is null. On overflow neither
// count is changed.
PolygonClipResult ClipPolygonByPlaneBounded(const Vector3f* in, int count, const Plane& plane,
    Vector3f* out, int outCapacity, int& outCount,
    Vector3f* cap, int capCapacity, int& capCount);
