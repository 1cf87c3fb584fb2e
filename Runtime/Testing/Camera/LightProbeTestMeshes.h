#pragma once
// Probe meshes made in code for the walk's tests and benchmark: a box grid of probes one unit
// apart, each grid cube cut into six tetrahedra along its main diagonal, with outer cells on
// every hull triangle. Hull rays point out of the box (diagonally at its edges and corners).
#include "Runtime/Camera/LightProbes/LightProbeData.h"

namespace lightprobetest
{
// nx x ny x nz probes from the origin, unit spacing.
void BuildGridProbeMesh(int nx, int ny, int nz, LightProbeData& out);

// The weights of p in an inner tetrahedron, computed from the corners alone (not the matrix).
void BarycentricInTetrahedron(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, float out[4]);
}
