#pragma once
// Spheres around frusta, four points, light cones and point sets. Pure functions.
#include <cstdint>
#include "Runtime/Geometry/Sphere.h"

struct Matrix4x4f;

// Bounds a frustum slice (corners in the FrustumCorners.h order) by the far-face diagonal, the
// near-face diagonal, or the sphere through corners 0, 3, 5 and 7, whichever holds those four.
void ComputeFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
// The sphere through four points. Coplanar points give non-finite results, returned as such.
void ComputeTetrahedronCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
// The sphere through a cone's apex (the matrix's translation) and the rim of its base at depth d
// along the matrix's third column, base radius d / k.
void ComputeConeBoundingSphere(const Matrix4x4f& coneToWorld, Sphere& outSphere, float d, float k);
// Centre (0, 0, 0); radius the largest length among the points (0 for none).
void BoundingSphereAroundOrigin(Sphere& outSphere, const Vector3f* points, uint32_t count);
