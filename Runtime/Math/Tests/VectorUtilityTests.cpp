/*
 * Checks the helpers that step, turn, blend and orthonormalise vectors. Each test starts with a
 * plain case that can be worked out by hand, then moves on to input that has no direct answer,
 * such as zero, parallel or opposite vectors, where a fixed fallback is expected.
 */
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using namespace mathtests;

TEST(VectorUtility, MoveTowards)
{
    EXPECT_EQ(MoveTowards(Vector3f(), Vector3f(10, 0, 0), 3), Vector3f(3, 0, 0));
    EXPECT_EQ(MoveTowards(Vector3f(), Vector3f(10, 0, 0), 20), Vector3f(10, 0, 0));
    // A NaN step makes the distance comparison false, which ends at the target.
    EXPECT_EQ(MoveTowards(Vector3f(), Vector3f(10, 0, 0), std::nanf("")), Vector3f(10, 0, 0));
}

TEST(VectorUtility, RotateTowards)
{
    // Angle and length change separately: 45 of the 90 degrees, and 1 + 0.5 of the way to length
    // 2.
    Vector3f v = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPi / 4, 0.5f);
    EXPECT_NEAR(Magnitude(v), 1.5f, 1e-6f);
    EXPECT_NEAR(std::atan2(v.y, v.x), kPi / 4, 1e-6f);

    // Exactly opposite: turns by the full angle about OrthoNormalVector of the start.
    Vector3f start(0, 0, 1);
    Vector3f turned = RotateTowards(start, Vector3f(0, 0, -1), kPi / 2, 0);
    EXPECT_NEAR(Dot(turned, start), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(turned, OrthoNormalVector(start)), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(turned), 1.0f, 1e-6f);
}

TEST(VectorUtility, Slerp)
{
    ExpectVectorNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0.5f), Vector3f(0.7071068f, 0.7071068f, 0), 1e-6f);
    // t is not clamped, so 2 doubles the quarter turn into a half turn.
    ExpectVectorNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f), Vector3f(-1, 0, 0), 1e-6f);
    // A zero vector has no direction, so the blend is a straight line.
    EXPECT_EQ(Vector3Slerp(Vector3f(), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    // The length is the mean of 2 and 4, and half of the half turn leaves nothing along x.
    Vector3f half = Vector3Slerp(Vector3f(2, 0, 0), Vector3f(-4, 0, 0), 0.5f);
    EXPECT_NEAR(Magnitude(half), 3.0f, 1e-5f);
    EXPECT_NEAR(half.x, 0.0f, 1e-5f);
}

TEST(VectorUtility, OrthoNormalize)
{
    Vector3f a, b(0, 1, 0), c(0, 0, 1);
    OrthoNormalize(a, b, c);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));
    EXPECT_EQ(c, Vector3f(0, 0, 1));

    a = Vector3f(0, 0, 3);
    // b is parallel to a, so nothing remains after a's part is removed and the fallback
    // perpendicular is used.
    b = Vector3f(0, 0, 5);
    OrthoNormalize(a, b);
    EXPECT_EQ(a, Vector3f(0, 0, 1));
    EXPECT_EQ(b, OrthoNormalVector(a));

    a = Vector3f(1, 2, 3);
    b = Vector3f(-1, 0.5f, 2);
    c = Vector3f(2, 2, -2);
    OrthoNormalize(a, b, c);
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(a, c), 0.0f, 1e-6f);
    EXPECT_NEAR(Dot(b, c), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(c), 1.0f, 1e-6f);

    Vector3f fa(1, 2, 3), fb(-1, 0.5f, 2), fc(2, 2, -2);
    OrthoNormalizeFast(fa, fb, fc);
    ExpectVectorNear(fc, c, 1e-6f);

    // c in the plane of a and b: nothing of it is left, so c = a × b.
    c = 1.2f * Vector3f(1, 2, 3) - 0.8f * Vector3f(-1, 0.5f, 2);
    // fa and fb are already orthonormal here and span the plane that c lies in.
    OrthoNormalize(fa, fb, c);
    ExpectVectorNear(c, Cross(fa, fb), 1e-6f);
}

TEST(VectorUtility, OrthoNormalVectorAndNormalizeRobust)
{
    EXPECT_EQ(OrthoNormalVector(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(OrthoNormalVector(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));

    struct Case
    {
        Vector3f in, expected;
    };
    // The first input is below the 1e-5 limit and gives the default up vector. Squaring 1e30 would
    // overflow a float, and -1e-30 is small enough to be dropped.
    const Case cases[] = {
        {Vector3f(1e-6f, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, -3, 0), Vector3f(0, -1, 0)},
        {Vector3f(1e30f, 1e30f, 0), Vector3f(0.7071068f, 0.7071068f, 0)},
        {Vector3f(-1e-30f, 2e-4f, 0), Vector3f(0, 1, 0)},
        {Vector3f(3, 0, -4), Vector3f(0.6f, 0, -0.8f)},
    };
    for (const Case& c : cases)
        ExpectVectorNear(NormalizeRobust(c.in), c.expected, 1e-7f);
}
