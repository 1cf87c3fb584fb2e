#pragma once
// The decisions of the camera's script calls that stand apart from the binding glue, for tests.
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

// Rays from the camera shorter than this, or with a shorter direction, query nothing.
const float kMinCameraRayDistance = 1.1920929e-7f;
const float kMinCameraRayDirectionLength = 1e-5f;

// Whether a ray query goes ahead: a distance of at least the minimum (NaN fails) and a direction
// longer than the minimum.
bool IsCameraRayQueryAccepted(const Vector3f& direction, float distance);
// The unit axis, or (0, 0, 1) for one of length 1e-5 or less.
Vector3f NormalizeTransparencySortAxis(const Vector3f& axis);
// The projection with its near plane replaced by the camera-space clip plane (x, y, z, w).
Matrix4x4f CalculateObliqueProjection(const Matrix4x4f& projection, const float clipPlane[4]);
