#pragma once
// Engine math records to the kit's plain ones, at the boundary.
#include "External/PhysicsKit/KitMath.h"
#include "Runtime/Math/Vector3f.h"

inline pk::Vec3 ToKit(const Vector3f& v) { return pk::Vec3(v.x, v.y, v.z); }
