#pragma once
// Light probe sets the builder writes: the probes, their inner cells (tetrahedra given by the
// caller) with the outer cells across every hull face made here, black coefficients and
// unoccluded probes.
struct Vector3f;
class LightProbes;

namespace databuilder
{
// inner: innerCount tetrahedra of probe indices that fill the probes' convex hull.
void FillProbeSet(LightProbes& probes, const Vector3f* positions, int count, const int (*inner)[4], int innerCount);
// Four probes, the tetrahedron they span and its four outer cells.
void FillFourProbeSet(LightProbes& probes);
}
