/*
 * Checks the tangent frame code from single triangles up to whole meshes. Per-triangle
 * contributions hold six doubles per corner, tangent in 0 to 2 and binormal in 3 to 5; a vertex's
 * accumulator has the same layout and is resolved with its normal into a tangent whose w is a
 * sign. The last test runs an indexed mesh and reads the resulting 3x3 bases.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/TangentFrame.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

// Positions and texture coordinates coincide, so the tangent is x and the binormal y. Only the
// corner angle, 90, 45 and 45 degrees, scales them.
TEST(TangentFrame, RightIsoscelesTriangleWeighsCornersByAngle)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    double contributions[3][6];
    ComputeTriangleTangentContributions(positions, uvs, contributions);
    const double expectedAngles[3] = {M_PI / 2, M_PI / 4, M_PI / 4};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(contributions[k][0], expectedAngles[k], 1e-12) << k;  // tangent along x, |det| = 1
        EXPECT_NEAR(contributions[k][4], expectedAngles[k], 1e-12) << k;  // binormal along y
        EXPECT_EQ(contributions[k][1], 0.0);
    }
}

TEST(TangentFrame, CollinearTextureCoordinatesContributeNothing)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // The texture edges (1, 1) and (2, 2) give the determinant 1 * 2 - 2 * 1 = 0, so no tangent
    // direction exists. Small whole numbers make that zero exact, hence the exact comparisons.
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)};
    double contributions[3][6];
    ComputeTriangleTangentContributions(positions, uvs, contributions);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(contributions[k][i], 0.0);
}

TEST(TangentFrame, ResolveCases)
{
    struct Case { double accumulator[6]; Vector3f normal; Vector4f expected; const char* what; };
    // The expected w is the side of N x T on which the binormal lies. In the mirrored case N x T =
    // (0, -1, 0) opposes the binormal (0, 3, 0), which gives -1.
    const Case cases[] = {
        {{2, 0, 0, 0, 3, 0}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1), "plain frame"},
        {{-2, 0, 0, 0, 3, 0}, Vector3f(0, 0, 1), Vector4f(-1, 0, 0, -1), "mirrored u"},
        {{0, 5, 0, 0, 0, 0}, Vector3f(0, 1, 0), Vector4f(1, 0, 0, -1), "tangent parallel to the normal: axes"},
        {{0, 0, 0, 0, 0, 0}, Vector3f(0, 0, 0), Vector4f(1, 0, 0, -1), "nothing at all"},
        {{1, 0, 0, 1, 1, 0}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1), "skewed binormal is projected"},
    };
    for (const Case& c : cases)
    {
        Vector4f tangent;
        ResolveVertexTangent(c.accumulator, c.normal, tangent);
        EXPECT_NEAR(tangent.x, c.expected.x, 1e-6) << c.what;
        EXPECT_NEAR(tangent.y, c.expected.y, 1e-6) << c.what;
        EXPECT_NEAR(tangent.z, c.expected.z, 1e-6) << c.what;
        EXPECT_EQ(tangent.w, c.expected.w) << c.what;
    }
}

TEST(TangentFrame, TangentBasesOfAnUnusedVertexComeFromTheNormal)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(5, 5, 5)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(0, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    // Vertex 3 belongs to no triangle and so accumulates nothing.
    const int32_t indices[3] = {0, 1, 2};
    Matrix3x3f bases[4];
    ComputeTangentBases(positions, uvs, normals, bases, 4, indices, 1);
    EXPECT_NEAR(bases[0].Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(bases[0].Get(1, 1), 1.0f, 1e-6f);
    // B = (0, 1, 0); T = B x N = (1, 0, 0).
    EXPECT_NEAR(bases[3].Get(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(bases[3].Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(bases[3].Get(2, 2), 1.0f, 1e-6f);
}
