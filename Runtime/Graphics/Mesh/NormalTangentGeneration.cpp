/*
 * Builds vertex normals and tangents from an indexed triangle list, and measures the surface area
 * of a transformed one. The normal and tangent passes share a scheme: clear a sum for each vertex,
 * add each triangle's share to its three corners, then turn the sums into final vectors. Normals
 * are summed in the output view itself, tangents in a separate block of doubles. The tangent pass
 * reads the normals in its last step, so they must be final before it runs.
 */
#include "Runtime/Graphics/Mesh/NormalTangentGeneration.h"
#include <cmath>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/TangentFrame.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

void ComputeVertexNormals(StridedView<const Vector3f> positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount, StridedView<Vector3f> normals)
{
    // The output doubles as the accumulator, so stale values left here would leak into the sums.
    for (uint32_t v = 0; v < vertexCount; ++v)
        normals.Set(v, Vector3f());
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
        const Vector3f p0 = positions.Get(i0);
        // Left unnormalised: its length is twice the area, so large faces weigh more.
        const Vector3f face = Cross(positions.Get(i1) - p0, positions.Get(i2) - p0);
        normals.Set(i0, normals.Get(i0) + face);
        normals.Set(i1, normals.Get(i1) + face);
        normals.Set(i2, normals.Get(i2) + face);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f sum = normals.Get(v);
        const float sqrLength = SqrMagnitude(sum);
        // The zero test avoids a division by zero. It also catches vertices whose faces are all
        // degenerate or cancel each other out.
        if (sqrLength != 0.0f)
            normals.Set(v, sum * (1.0f / std::sqrt(sqrLength)));
    }
}

void ComputeVertexTangents(StridedView<const Vector3f> positions, StridedView<const Vector3f> normals, StridedView<const Vector2f> texCoords,
                           const uint32_t* triangles, uint32_t indexCount, uint32_t vertexCount, StridedView<Vector4f> tangents)
{
    // Widening to size_t comes before the multiplication: in 32 bits the product would wrap from
    // 715,827,883 vertices on.
    dynamic_array<double> accumulators(size_t(vertexCount) * 6, 0.0, kMemTempAlloc);
    // An incomplete last triangle is ignored: 7 indices give two triangles.
    for (uint32_t i = 0; i + 2 < indexCount; i += 3)
    {
        const uint32_t corners[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = positions.Get(corners[k]);
            uv[k] = texCoords.Get(corners[k]);
        }
        double contributions[3][6];
        ComputeTriangleTangentContributions(p, uv, contributions);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 6; ++j)
                accumulators[size_t(corners[k]) * 6 + j] += contributions[k][j];
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Vector4f tangent;
        ResolveVertexTangent(&accumulators[size_t(v) * 6], normals.Get(v), tangent);
        tangents.Set(v, tangent);
    }
}

float ComputeTransformedSurfaceArea(const Matrix4x4f& m, const uint32_t* triangles, size_t indexCount, Vector3f* positions, size_t positionCount)
{
    // All positions move before any triangle is measured, because triangles share vertices. With a
    // uniform scale of 2, a right triangle with legs of 1 gets a cross product of length 4 and
    // adds an area of 2.
    for (size_t i = 0; i < positionCount; ++i)
    {
        const Vector3f p = positions[i];
        positions[i] = Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                                m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                                m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
    }
    float area = 0.0f;
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        const Vector3f& p0 = positions[triangles[t]];
        const Vector3f cross = Cross(positions[triangles[t + 1]] - p0, positions[triangles[t + 2]] - p0);
        area += 0.5f * std::sqrt(SqrMagnitude(cross));
    }
    return area;
}
