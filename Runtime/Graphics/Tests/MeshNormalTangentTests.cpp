/*
 * Checks vertex normals, tangents and transformed surface area on shapes small enough to solve by
 * hand, mostly a unit quad in the z = 0 plane. The normal and tangent routines take strided views,
 * so they can be run on plain arrays as well as on byte buffers with an odd stride. The area
 * function writes the transformed positions back into the array it is given, so in its test the
 * outcome of one call is the input of the next.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/NormalTangentGeneration.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

namespace
{
const Vector3f kFlatQuad[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
// Both triangles wind counter-clockwise seen from +z. For the first, (1, 0, 0) x (1, 1, 0) = (0,
// 0, 1), which is the normal the tests expect.
const uint32_t kFlatQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

}

TEST(MeshNormalGeneration, FlatQuadAndIsolatedVertex)
{
    Vector3f positions[5] = {kFlatQuad[0], kFlatQuad[1], kFlatQuad[2], kFlatQuad[3], Vector3f(9, 9, 9)};
    Vector3f normals[5];
    // The counts are vertices, then triangles. No index names vertex 4, so it gathers no face
    // normal and has to come out as zero rather than as NaN from a division by zero length.
    ComputeVertexNormals(PackedStridedView(positions), kFlatQuadTriangles, 5, 2, PackedStridedView(normals));
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(normals[v], Vector3f(0, 0, 1)) << v;
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
}

// A stored layout may pack a float channel behind a one-byte colour, at an odd stride: every
// element then sits off its natural alignment and must be copied, not referenced.
TEST(MeshNormalGeneration, ReadsAndWritesChannelsAtOddOffsets)
{
    // One byte plus the 12 bytes of a Vector3f. The elements start at 1, 14, 27 and 40, and the
    // last ends at 52, inside the 53 bytes allocated.
    const uint32_t kStride = 13;
    alignas(16) uint8_t positions[4 * kStride + 1] = {};
    alignas(16) uint8_t normals[4 * kStride + 1] = {};
    for (int v = 0; v < 4; ++v)
        std::memcpy(positions + 1 + v * kStride, &kFlatQuad[v], sizeof(Vector3f));
    ComputeVertexNormals({positions + 1, kStride}, kFlatQuadTriangles, 4, 2, {normals + 1, kStride});
    for (int v = 0; v < 4; ++v)
    {
        Vector3f normal;
        std::memcpy(&normal, normals + 1 + v * kStride, sizeof(normal));
        EXPECT_EQ(normal, Vector3f(0, 0, 1)) << v;
    }
}

TEST(MeshTangentGeneration, MirroredUFlipsHandedness)
{
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector2f straight[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Here u = 1 - x, so the tangent points along -x while v still grows along +y. With n = (0, 0,
    // 1), n x t = (0, -1, 0) opposes the direction of v, hence w = -1.
    const Vector2f mirrored[4] = {Vector2f(1, 0), Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1)};
    Vector4f tangents[4];
    // The counts here are indices, then vertices, unlike the vertices and triangles of
    // ComputeVertexNormals.
    ComputeVertexTangents(PackedStridedView(kFlatQuad), PackedStridedView(normals), PackedStridedView(straight), kFlatQuadTriangles, 6, 4, PackedStridedView(tangents));
    for (const Vector4f& t : tangents)
    {
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_EQ(t.w, 1.0f);
    }
    ComputeVertexTangents(PackedStridedView(kFlatQuad), PackedStridedView(normals), PackedStridedView(mirrored), kFlatQuadTriangles, 6, 4, PackedStridedView(tangents));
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
    const Vector2f uv[1] = {Vector2f(0, 0)};
    Vector4f tangent;
    // With an index count of zero the index pointer may be null. A zero normal and no triangle
    // leave no direction to work from, so a fixed tangent is expected.
    ComputeVertexTangents(PackedStridedView(positions), PackedStridedView(normals), PackedStridedView(uv), nullptr, 0, 1, PackedStridedView(&tangent));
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
    // Doubles x and adds 4 to y: (1, 0, 0) becomes (2, 4, 0) and the area 0.5 * 2 * 1 = 1. The
    // identity call before it left the positions as they were.
    m.Get(1, 3) = 4.0f;
    EXPECT_EQ(ComputeTransformedSurfaceArea(m, triangle, 3, positions, 3), 1.0f);
    EXPECT_EQ(positions[1], Vector3f(2, 4, 0));
    // Two indices make no whole triangle, so the area is 0, yet (2, 4, 0) from the last call is
    // transformed again to (4, 8, 0).
    EXPECT_EQ(ComputeTransformedSurfaceArea(m, triangle, 2, positions, 3), 0.0f);
    EXPECT_EQ(positions[1], Vector3f(4, 8, 0)) << "positions move even without a whole triangle";
}
