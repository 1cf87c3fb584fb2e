#pragma once
// Modules give vectors (velocities, forces) in the system's local space or in world space while
// the system simulates in one of the two. One matrix per update brings a module's vectors into
// the simulation space, so the per-particle loops only multiply.
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

// localToWorld, worldToLocal and scale are the system state's; only their rotation-and-scale
// parts are used.
void CalculateModuleToSimulationMatrix(Matrix3x3f& out, bool systemInWorldSpace, bool moduleInWorldSpace,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& scale);
