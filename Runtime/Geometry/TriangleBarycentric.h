#pragma once
// Barycentric coordinates of a point against a triangle in 3D, computed in the coordinate plane
// that drops the axis of the largest component of the triangle's normal. The point's distance
// from the triangle's plane does not matter.
struct Vector3f;

// Writes the weights of a, b and c, in that order; they sum to 1. A degenerate triangle (a zero
// normal) has no such coordinates: it gives (1/3, 1/3, 1/3), so that callers blending by the
// weights get the corners' mean instead of NaN.
void CalculateTriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p, float out[3]);
