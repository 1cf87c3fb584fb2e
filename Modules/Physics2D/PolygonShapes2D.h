#pragma once
// Decomposition of closed outlines into the world's convex polygons: the paths are mapped into
// body space, welded, and tessellated together under the odd winding rule (a path inside another
// makes a hole) into pieces of at most 8 vertices, each tested before it becomes a polygon shape.
#include <cstdint>
#include "Modules/Physics2D/Collider2D.h"

class Polygon2D;

// The polygon collider's weld distance, also the tile paths'.
const float kPolygonWeldDistance = 0.0025f;

// Writes the points of path (each p + offset through m) to out, dropping a point within the weld
// distance of the last one written, and answers how many were written. 0 for the whole path when
// a mapped point is not finite or farther than 1e6 from the origin. Coordinates below 1.1920929e-6
// in magnitude become 0. out holds room for count points.
int32_t TransformPolygonPath(const Vector2f* path, int32_t count, const Matrix4x4f& m, const Vector2f& offset, Vector2f* out, float squaredWeldDistance);

// Appends one polygon shape per accepted convex piece of the paths; true when it appended any.
// errorState becomes kColliderShapesDropped when a piece was refused; otherwise it is untouched.
bool CreatePolygonShapes(ShapeList2D& shapes, const Polygon2D& polygon, const Matrix4x4f& m, const Vector2f& offset, int32_t& errorState, float weldDistance);
bool CreatePolygonShapesFromPaths(ShapeList2D& shapes, const dynamic_array<dynamic_array<Vector2f>>& paths, const Matrix4x4f& m, const Vector2f& offset,
    int32_t& errorState, float weldDistance);
