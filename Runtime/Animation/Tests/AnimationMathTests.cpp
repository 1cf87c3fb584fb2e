/*
 * Checks the four-lane animation math against known values and the C library. Inputs go in through
 * Load or Splat, and results are wrapped in a float4 so that single lanes can be read.
 * Approximated functions get a tolerance, while sign flips and products of unit axes are compared
 * exactly.
 */
#include "Runtime/Animation/AnimationMath.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
TEST(AnimationMath, NormalizeGivesUnitLengthWithinEstimateTolerance)
{
    float4 q = math::Normalize(float4(1.0f, 2.0f, 3.0f, 4.0f));
    float length = std::sqrt(math::Dot(q, q));
    EXPECT_NEAR(length, 1.0f, 2e-6f);
    EXPECT_NEAR(q.y / q.x, 2.0f, 1e-5f);
}

TEST(AnimationMath, ReciprocalIsRefinedAndZeroForTinyLanes)
{
    // 1e-10 must give 0 and not 1e10, and refining the estimate for infinity must not end in NaN.
    float4 r(math::Reciprocal4(float4(4.0f, -0.5f, 1e-10f, INFINITY).Load()));
    EXPECT_NEAR(r.x, 0.25f, 1e-7f);
    EXPECT_NEAR(r.y, -2.0f, 1e-6f);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_FALSE(std::isnan(r.w));
}

TEST(AnimationMath, PolynomialSineCosineAndArcTangentAgreeWithTheCLibrary)
{
    for (float angle = -10.0f; angle <= 10.0f; angle += 0.173f)
    {
        float4 s(math::Sin4(math::Splat(angle)));
        float4 c(math::Cos4(math::Splat(angle)));
        EXPECT_NEAR(s.x, std::sin(angle), 2e-5f) << angle;
        EXPECT_NEAR(c.x, std::cos(angle), 2e-5f) << angle;
    }
    for (float x : {0.0f, 0.1f, 0.5f, 1.0f, 1.5f, 10.0f, 1e6f, INFINITY})
    {
        float4 a(math::AtanPositive4(math::Splat(x)));
        EXPECT_NEAR(a.x, std::atan(x), 2e-6f) << x;
    }
}

TEST(AnimationMath, HemisphereFlipsAQuaternionOppositeToTheReference)
{
    float4 p(0.0f, 0.0f, 0.0f, 1.0f);
    // The dot product with p is -0.9, so all four lanes change sign. The second input gives +0.9
    // and stays as it is.
    float4 flipped(math::Hemisphere4(p.Load(), float4(0.1f, 0.0f, 0.0f, -0.9f).Load()));
    EXPECT_EQ(flipped, float4(-0.1f, -0.0f, -0.0f, 0.9f));
    float4 kept(math::Hemisphere4(p.Load(), float4(0.1f, 0.0f, 0.0f, 0.9f).Load()));
    EXPECT_EQ(kept, float4(0.1f, 0.0f, 0.0f, 0.9f));
}

TEST(AnimationMath, QuaternionProductIsHamiltons)
{
    // i j = k.
    EXPECT_EQ(math::QuatMul(float4(1, 0, 0, 0), float4(0, 1, 0, 0)), float4(0, 0, 1, 0));
    EXPECT_EQ(math::QuatMul(float4(0, 1, 0, 0), float4(1, 0, 0, 0)), float4(0, 0, -1, 0));
}
}
