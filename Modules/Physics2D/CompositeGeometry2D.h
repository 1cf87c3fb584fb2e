#pragma once
// Conversions between float outlines and the integer form the composite merges in, and the
// merge of outlines into non-overlapping paths.
#include <cstdint>
#include "Modules/Physics2D/IntPaths2D.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"

class Polygon2D;

const float kNoDistanceLimit = 3.4028235e38f;

// trunc(v * 10,000,000) with the product in single precision. False, writing nothing, for a value
// that is not finite or farther out than kMaxIntPathCoordinate.
bool ToIntCoordinate(float value, int64_t& out);

// Appends one integer path per path, each point p taken as m * (p + offset). A path with a point
// that cannot be converted is left out whole. Answers how many paths were appended.
int32_t Polygon2DToClipperPaths(const Polygon2D& paths, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset);
// The same for a list of float paths; a path with a mapped point farther than the square root of
// maxSquaredDistance from the origin is left out too.
int32_t FloatPathsToClipperPaths(const dynamic_array<dynamic_array<Vector2f>>& paths, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset,
    float maxSquaredDistance = kNoDistanceLimit);
// Replaces target's paths by the integer paths times scale.
void ClipperPathsToPolygon2D(Polygon2D& target, const IntPaths& paths, float scale);
// Unites every input path (non-zero fill) into output and cleans it (distance 1.415 units).
bool UnionClipperPaths(const IntPaths& input, IntPaths& output);
// False when a stored point lies outside what the clipper can take.
bool AreUsableIntPaths(const IntPaths& paths);
