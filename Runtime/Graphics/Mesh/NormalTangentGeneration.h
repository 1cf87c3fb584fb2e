#pragma once
// Per-vertex normals and tangents from positions and a triangle list. The kernels know nothing of
// meshes: they read and write strided channel views (first element, byte stride).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Core/Utilities/UnalignedAccess.h"

struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Matrix4x4f;

// Elements of a stored vertex layout may sit at any byte (an odd stride, a channel after a byte
// colour), so a view copies each element in and out instead of handing out references.
template<class T>
struct StridedView
{
    using Value = std::remove_const_t<T>;
    using Bytes = std::conditional_t<std::is_const_v<T>, const uint8_t*, uint8_t*>;

    Bytes first;
    uint32_t stride;

    Value Get(size_t i) const { return LoadUnaligned<Value>(first + i * stride); }
    void Set(size_t i, const Value& value) const
        requires(!std::is_const_v<T>)
    {
        StoreUnaligned(first + i * stride, value);
    }
    // A writable view serves where a read-only one is asked for.
    operator StridedView<const Value>() const
        requires(!std::is_const_v<T>)
    {
        return {first, stride};
    }
};

// A view of a plain array of values.
template<class T>
StridedView<T> PackedStridedView(T* values)
{
    return {reinterpret_cast<typename StridedView<T>::Bytes>(values), uint32_t(sizeof(T))};
}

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
