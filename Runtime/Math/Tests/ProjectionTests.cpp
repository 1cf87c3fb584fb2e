/*
 * Checks how projection matrices are built, taken apart again and given a new depth range.
 * Expected values come from hand-worked elements, or from a second matrix built directly with the
 * wanted planes. Exact comparison is used where the arithmetic leaves no rounding, and tolerances
 * elsewhere.
 */
#include "Runtime/Math/Projection.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using namespace mathtests;

TEST(Projection, Perspective)
{
    Matrix4x4f m;
    m.SetPerspective(90, 1, 1, 3);
    EXPECT_NEAR(m.Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-6f);
    // Near 1 and far 3 give -(3 + 1) / (3 - 1) = -2 here and -2 * 3 * 1 / (3 - 1) = -3 in the next
    // column.
    EXPECT_EQ(m.Get(2, 2), -2.0f);
    EXPECT_EQ(m.Get(2, 3), -3.0f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    EXPECT_FALSE(m.IsOrthographicProjection());
}

TEST(Projection, OrthoOfTheUnitBoxIsTheIdentityWithDepthFlipped)
{
    Matrix4x4f m, expected;
    m.SetOrtho(-1, 1, -1, 1, -1, 1);
    expected.SetScale(Vector3f(1, 1, -1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
}

TEST(Projection, DecomposeGivesBackTheExtents)
{
    const float inputs[6] = {-1, 2, -3, 4, 0.5f, 10};
    Matrix4x4f frustum, ortho;
    frustum.SetFrustum(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
    ortho.SetOrtho(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
    for (const Matrix4x4f* m : {&frustum, &ortho})
    {
        FrustumExtents e = DecomposeProjection(*m);
        const float got[6] = {e.left, e.right, e.bottom, e.top, e.zNear, e.zFar};
        // The tolerance scales with the input, so an input of 0 would demand an exact match.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], inputs[i], std::fabs(inputs[i]) * 1e-4f) << i;
    }
}

TEST(Projection, AdjustDepthRange)
{
    Matrix4x4f adjusted, expected;
    adjusted.SetPerspective(60, 1.5f, 0.3f, 1000);
    adjusted.AdjustDepthRange(0.3f, 2.0f, 50.0f);
    expected.SetPerspective(60, 1.5f, 2.0f, 50.0f);
    EXPECT_TRUE(CompareApproximatelyMatrix(adjusted, expected, 1e-4f));

    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 3, -1, 5, 0.1f, 10);
    Matrix4x4f before = ortho;
    // Only elements 10 and 14, the depth scale and offset, may change.
    ortho.AdjustDepthRange(0.1f, 1, 20);
    expected.SetOrtho(-2, 3, -1, 5, 1, 20);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ortho[i], (i == 10 || i == 14) ? expected[i] : before[i]) << i;
}
