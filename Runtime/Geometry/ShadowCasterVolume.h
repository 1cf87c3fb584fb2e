#pragma once
// The shadow caster volume of one cascade: the faces of a frustum slice clipped by the shadow
// casters' bounds, every remaining corner followed by the point where it leaves those bounds
// moving towards the light.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"

// corners in the FrustumCorners.h order; L the light's forward axis (any length: the extrusion
// runs along -L). Appends to outPoints, reserving once; a volume entirely outside the box appends
// nothing. Working storage holds 256 vertices and 128 polygons per clipping pass and 256 cap
// points: degenerate input that outgrows it is refused (an assertion) and appends nothing.
void ClipHexahedronToBoxAndExtrude(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& box, dynamic_array<Vector3f>& outPoints);
