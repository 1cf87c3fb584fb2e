#pragma once
// Snapping UI points and rects to whole screen pixels of their canvas, and testing whether a
// screen point falls inside a RectTransform. Main thread only.
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

// point is in the element's local space; the snapped point comes back in the same space. The point
// is returned unchanged without a canvas or element, on a world-space or not pixel-perfect canvas,
// with scale factor 0, or when the snapping canvas has no RectTransform.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
// The RectTransform's rect snapped, in its own local space; (0, 0, 0, 0) without one.
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
// camera may be null (overlay canvases: world units are pixels). A point on an edge is inside.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rectTransform, Camera* camera);
// The distance from point to the segment a-b, in three dimensions.
float PointToSegmentDistance(const Vector3f& point, const Vector3f& a, const Vector3f& b);
