#pragma once
// The particle renderer's own-space bounds: the particle system hands its box in world space, and
// the renderer keeps it also in the space of its transform. With scaling mode 0 (the full
// transform) that space is the inverse of the world matrix; with the other modes the hierarchy's
// scale does not enter, so the box is only moved and turned.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"

struct TransformHierarchy;

// G = the inverse of W. The zero matrix when W's axes are all (nearly) zero; for a nearly
// singular 3x3 part, the inverse of the nearest rotation scaled by W's mean axis length.
Matrix4x4f ComputeParticleWorldToLocal(const Matrix4x4f& world);
// The inverse of the hierarchy's composed rotation and position, without any scale; a negative
// scale of an ancestor mirrors the rotation as that scale would.
Matrix4x4f ComputeParticleWorldToLocalUnscaled(const TransformHierarchy& hierarchy, int32_t slot);
// The box (centre G c, extent |G| e).
AABB TransformParticleBounds(const Matrix4x4f& worldToLocal, const AABB& world);
