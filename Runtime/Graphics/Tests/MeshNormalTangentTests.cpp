#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/Mesh/NormalTangentGeneration.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

namespace
{
const Vector3f kFlatQuad[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
const uint32_t kFlatQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

StridedView<const Vector3f> PackedView(const Vector3f* v) { return {v, sizeof(Vector3f)}; }
}

TEST(MeshNormalGeneration, FlatQuadAndIsolatedVertex)
{
    Vector3f positions[5] = {kFlatQuad[0], kFlatQuad[1], kFlatQuad[2], kFlatQuad[3], Vector3f(9, 9, 9)};
    Vector3f normals[5];
    ComputeVertexNormals(PackedView(positions), kFlatQuadTriangles, 5, 2, {normals, sizeof(Vector3f)});
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(normals[v], Vector3f(0, 0, 1)) << v;
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
}

TEST(MeshTangentGeneration, MirroredUFlipsHandedness)
{
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const float straight[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const float mirrored[8] = {1, 0, 0, 0, 0, 1, 1, 1};
    Vector4f tangents[4];
    ComputeVertexTangents(PackedView(kFlatQuad), PackedView(normals), {straight, 8}, kFlatQuadTriangles, 6, 4, {&tangents[0].x, sizeof(Vector4f)});
    for (const Vector4f& t : tangents)
    {
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_EQ(t.w, 1.0f);
    }
    ComputeVertexTangents(PackedView(kFlatQuad), PackedView(normals), {mirrored, 8}, kFlatQuadTriangles, 6, 4, {&tangents[0].x, sizeof(Vector4f)});
    for (const Vector4f& t : tangents)
    {
        EXPECT_NEAR(t.x, -1.0f, 1e-6f);
        EXPECT_EQ(t.w, -1.0f);
    }
}

TEST(MeshTangentGeneration, IsolatedVertexWithZeroNormalFallsBackToAxes)
{
    const Vector3f positions[1] = {Vector3f(1, 2, 3)};
    const Vector3f normals[1] = {Vector3f(0, 0, 0)};
    const float uv[2] = {0, 0};
    Vector4f tangent;
    ComputeVertexTangents(PackedView(positions), PackedView(normals), {uv, 8}, nullptr, 0, 1, {&tangent.x, sizeof(Vector4f)});
    EXPECT_EQ(tangent, Vector4f(1, 0, 0, -1));
}

TEST(MeshSurfaceArea, TransformsThenSums)
{
    const uint32_t triangle[3] = {0, 1, 2};
    Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    Matrix4x4f m;
    m.SetIdentity();
    EXPECT_EQ(ComputeTransformedSurfaceArea(m, triangle, 3, positions, 3), 0.5f);
    m.Get(0, 0) = 2.0f;
    m.Get(1, 3) = 4.0f;
    EXPECT_EQ(ComputeTransformedSurfaceArea(m, triangle, 3, positions, 3), 1.0f);
    EXPECT_EQ(positions[1], Vector3f(2, 4, 0));
    EXPECT_EQ(ComputeTransformedSurfaceArea(m, triangle, 2, positions, 3), 0.0f);
    EXPECT_EQ(positions[1], Vector3f(4, 8, 0)) << "positions move even without a whole triangle";
}
