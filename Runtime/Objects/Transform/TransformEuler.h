#pragma once
// Euler angles (radians; x about X, y about Y, z about Z whatever the order) to and from
// quaternions for the six rotation orders. For an order applying a, b, c in turn the rotation is
// q_c(γ)·q_b(β)·q_a(α).
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

// Not normalised (the Transform normalises before storing). An order outside 0 to 5 is treated as 0.
Quaternionf EulerToQuaternionFast(const Vector3f& euler, RotationOrder order);
// For a unit quaternion; the zero vector for an order outside 0 to 5. Near the poles of the
// middle axis (sine squared at least 0.99999595) the last angle is 0 and the first takes it over.
Vector3f QuaternionToEulerFast(const Quaternionf& q, RotationOrder order);
