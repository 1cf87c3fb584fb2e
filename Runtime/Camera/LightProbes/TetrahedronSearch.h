#pragma once
// The steps of the walk through a probe mesh (LightProbeData::FindTetrahedron), exposed so that
// each can be checked on its own.
#include <cstdint>

struct LightProbeData;
struct Tetrahedron;
struct Vector3f;
struct Vector4f;

// Real roots of the monic cubic x^3 + a x^2 + b x + c = 0 in double precision: returns 1 or 3
// and writes that many roots. A triple root gives -a/3 three times.
int SolveCubic(double a, double b, double c, double roots[3]);

// The ray parameter t at which an outer cell's hull triangle, moved along its rays, passes
// through the point. Cubic cells take the smallest root at least 0 (else the largest). Quadratic
// cells (a t^2 + b t + c = 0, single precision) take (sqrt(b^2 - 4ac) - b) / 2a; a near-zero a
// makes the equation linear, and no root at all (or no equation) gives t = 0.
float SolveCubicRayParameter(float a, float b, float c);
float SolveQuadraticRayParameter(float a, float b, float c);

// The weights of p in an outer cell whose hull triangle is h[0..2] with rays r[0..2]: (0, 0, 0, -1)
// when p lies on the inner side of the triangle, else its barycentric coordinates in the moved
// triangle and 0. `rayParameter` receives the orientation value or t.
void GetOuterCellWeights(const Tetrahedron& cell, const Vector3f h[3], const Vector3f r[3], const Vector3f& p, Vector4f& weights, float& rayParameter);

// LightProbeData::FindTetrahedron, answering how many moves the walk made.
int32_t WalkProbeMesh(const LightProbeData& data, const Vector3f& position, int32_t& tetrahedronIndex, Vector4f& weights, float& rayParameter);

// Which face the walk leaves by: the vertex with the smallest weight, ties going to the later one.
int SelectExitFace(const Vector4f& weights);
