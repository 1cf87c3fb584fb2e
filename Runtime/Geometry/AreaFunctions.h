#pragma once
// Areas of triangles and boxes, plain and after a perspective projection, and the clipping of a
// convex polygon against a plane. A triangle record is three Vector3f in a row; a box is its
// eight corners, bit 0 of a corner's index selecting the side along the first axis, bit 1 the
// second, bit 2 the third. Stateless; callable from any thread.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Geometry/Plane.h"

float TriangleArea3D(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
// Positive for a clockwise triangle: (0, 0), (1, 0), (0, 1) gives -0.5.
float SignedTriangleArea2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2);
// The same on the x and y of a triangle record.
float SignedTriangleArea2D(const Vector3f triangle[3]);

// The summed absolute areas of the six faces of a projected box (x and y of the corners).
float ProjectedBoxArea(const Vector3f corners[8]);

// Areas after scaling each view-space point's x and y by 1 / (|p| a + b) * c, |p| its distance
// from the view origin. The field-of-view form derives a, b and c from the field of view (in
// degrees), the near and far distances and the screen scale.
float PerspectiveBoxScreenArea(const Vector3f corners[8], float fieldOfView, float nearDistance, float farDistance, float screenScale);
float PerspectiveBoxScreenArea(const Vector3f corners[8], float a, float b, float c);
float PerspectiveTriangleScreenArea(const Vector3f triangle[3], float fieldOfView, float nearDistance, float farDistance, float screenScale);
float PerspectiveTriangleScreenArea(const Vector3f triangle[3], float a, float b, float c);

// The area of a triangle as seen from a viewpoint, by its distance and its tilt to the view.
float TriangleViewedArea(const Vector3f triangle[3], const Vector3f& viewpoint, float fieldOfView, float b, float c);

// Keeps the side where the signed distance is positive; vertices within 0.001 of the plane count
// as on it, so a polygon with no vertex behind comes back whole. sides receives each vertex's side
// (1 front, -1 behind, 0 on the plane). out must hold 2 * count vertices; this is not checked.
// Returns the number of output vertices.
int ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int8_t* sides, Vector3f* out);
