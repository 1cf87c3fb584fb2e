#pragma once
// Per-vertex normals and tangents from positions and a triangle list. The kernels know nothing of
// meshes: they read and write strided channel views (first element, byte stride).
#include <cstdint>
#include "Runtime/Graphics/Mesh/StridedView.h"

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Matrix4x4f;

// Area-weighted normals: each face normal (unnormalised) is added to its corners, then every sum
// is normalised; a vertex no triangle touches gets (0, 0, 0). Every index is below vertexCount.
void ComputeVertexNormals(StridedView<const Vector3f> positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount, StridedView<Vector3f> normals);

// Angle- and area-weighted tangents with handedness in w. Texture coordinates are read as their
// first two floats. The accumulator is one temporary block of 48 bytes per vertex.
void ComputeVertexTangents(StridedView<const Vector3f> positions, StridedView<const Vector3f> normals, StridedView<const Vector2f> texCoords,
                           const uint32_t* triangles, uint32_t indexCount, uint32_t vertexCount, StridedView<Vector4f> tangents);

// Moves the positions by the affine part of the matrix (in place) and returns the summed area of
// the listed triangles.
float ComputeTransformedSurfaceArea(const Matrix4x4f& matrix, const uint32_t* triangles, size_t indexCount, Vector3f* positions, size_t positionCount);
