#pragma once
// The arithmetic of mesh tangent generation. A caller sums, per vertex, the tangent and binormal
// that each of its triangles contributes (ComputeTriangleTangentContributions, in double
// precision), then turns each vertex's sums into the stored tangent with its handedness sign
// (ResolveVertexTangent). ComputeTangentBases is a simpler, unweighted generator of full bases.
#include <cstdint>

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Matrix3x3f;

// For corners 0, 1, 2 in order, six doubles each: tangent x, y, z, then binormal x, y, z. Each
// triangle direction is weighted by the corner angle and by |det| of the texture edges; texture
// coordinates with |det| < 1e-8 contribute zero.
void ComputeTriangleTangentContributions(const Vector3f positions[3], const Vector2f texCoords[3], double contributions[3][6]);

// Orthonormalises the summed tangent and binormal against the normal; when either is too short
// (1e-6) the frame comes from the coordinate axes least aligned with the normal. w is +1 when
// (normal x tangent) . binormal > 0, else -1.
void ResolveVertexTangent(const double accumulator[6], const Vector3f& normal, Vector4f& outTangent);

// One basis per vertex with columns tangent, binormal, normal; triangles with |det| < 1e-6 of the
// texture edges are skipped. `indices` holds triangleCount triples below vertexCount.
void ComputeTangentBases(const Vector3f* positions, const Vector2f* texCoords, const Vector3f* normals, Matrix3x3f* outBases,
                         int32_t vertexCount, const int32_t* indices, int32_t triangleCount);
