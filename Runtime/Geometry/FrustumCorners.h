#pragma once
// Explicit frustum geometry from matrices and light parameters. Corner order everywhere: the near
// face (z = -1 of the clip cube) first, then the far face; on each face (x, y) = (-1, -1),
// (+1, -1), (+1, +1), (-1, +1). Corner i + 4 lies behind corner i. Pure functions.
#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;

// Unprojects the clip cube's corners through m (the inverse of projection x view, or of the
// projection alone for view-space corners). A corner whose w is within 1e-7 of 0 becomes (0, 0, 0).
void ComputeFrustumCorners(const Matrix4x4f& m, Vector3f outCorners[8]);
// A depth slice at the fractions t0 (near) and t1 (far) of the frustum's depth; keeps the order.
void SliceFrustumCorners(const Vector3f corners[8], Vector3f outCorners[8], float t0, float t1);
// A spot light's pyramid: the apex (the matrix's translation), then the base corners at depth d
// with half size d / k: (-h, -h, d), (h, -h, d), (h, h, d), (-h, h, d), moved by the matrix.
void ComputeSpotPyramidPoints(const Matrix4x4f& lightToWorld, Vector3f outPoints[5], float d, float k);
