#pragma once
// Clipping of convex 3D polygons by planes. Polygon lists keep the vertices of all polygons back
// to back with a parallel list of 8-bit vertex counts; polygons are closed. Pure functions on
// fixed working storage: nothing is allocated.
#include <cstdint>
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/Plane.h"

struct Matrix4x4f;

// Cuts one convex polygon by the plane, keeping the side where the signed distance is >= 0. The
// output starts with the successor of vertex 0 and keeps the winding; every crossing point is
// also appended to the cap list (capCount is in/out). Returns outCount > 0.
// out needs room for count + 1 vertices and cap for two more points. Fewer than three vertices
// give an empty polygon. The 8-bit counts never wrap: a result that would pass 255 vertices or
// cap points is refused (an assertion; outCount 0, false, the cap list unchanged).
bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out, uint8_t& capCount, Vector3f* cap);

// Clips a light volume's faces by the plane (the camera's near plane), projects what remains by
// the view-projection matrix and grows rect (initialised by the caller) by it; x and y end up
// clamped to [-1, 1]. Working storage holds 64 polygons and 128 clipped vertices: larger input is
// refused (an assertion) and rect is left unchanged.
void ComputeProjectedPolygonsRect(const Vector3f* vertices, const uint8_t* counts, uint8_t polygonCount, const Plane& plane, const Matrix4x4f& viewProjection, MinMaxAABB& rect);
