/*
 * Checks CalculateZBufferParams on its own, without a camera or device, for both depth directions
 * at near 0.3 and far 1000, and for a near plane of zero.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraRender/CameraShaderValues.h"

TEST(CameraShaderValues, ZBufferParamsForNormalAndReversedDepth)
{
    const float x = 1.0f - 1000.0f / 0.3f;
    const float y = 1000.0f / 0.3f;
    struct Case
    {
        bool reversed;
        Vector4f expected;
    };
    for (const Case& c : {Case{false, Vector4f(x, y, x / 1000.0f, y / 1000.0f)}, Case{true, Vector4f(-x, 1.0f, -x / 1000.0f, 1.0f / 1000.0f)}})
    {
        const Vector4f params = CalculateZBufferParams(0.3f, 1000.0f, c.reversed);
        EXPECT_FLOAT_EQ(params.x, c.expected.x) << c.reversed;
        EXPECT_FLOAT_EQ(params.y, c.expected.y) << c.reversed;
        EXPECT_FLOAT_EQ(params.z, c.expected.z) << c.reversed;
        EXPECT_FLOAT_EQ(params.w, c.expected.w) << c.reversed;
    }
    // Far / near with near taken as 1 is 10 / 1 = 10, where a real division by zero would give
    // infinity.
    const Vector4f zeroNear = CalculateZBufferParams(0.0f, 10.0f, false);
    EXPECT_FLOAT_EQ(zeroNear.y, 10.0f) << "a zero near plane divides as 1";
}
