#pragma once
// Engine math records to the kit's plain ones, at the boundary.
#include "External/PhysicsKit/KitMath.h"
#include "Runtime/Math/Vector3f.h"

inline pk::Vec3 ToKit(const Vector3f& v) { return pk::Vec3(v.x, v.y, v.z); }
#include "Runtime/Math/Quaternionf.h"

inline pk::Quat ToKit(const Quaternionf& q) { return pk::Quat(q.x, q.y, q.z, q.w); }
inline Vector3f FromKit(const pk::Vec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const pk::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
