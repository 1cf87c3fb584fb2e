/*
 * Checks normalization that also reports the inverse length, and the conversion of a colour
 * temperature to RGB. The first test compares a table of degenerate and axis-aligned vectors, then
 * one general vector within a tolerance. The second pins exact values at chosen temperatures and
 * sweeps the range for channels outside 0 to 1.
 */
#include "Runtime/Math/ColorTemperature.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

using namespace mathtests;

TEST(NormalizeWithInverseLength, DominantAxisAndVanishingComponents)
{
    struct Case
    {
        Vector3f input;
        Vector3f direction;
        float inverseLength;
    };
    // Components of 1e-7 lie below the 1e-6 limit and must vanish from the direction. When no
    // component is left, the expected answer is +y with an inverse length of 0.
    const Case cases[] = {
        {Vector3f(0, 0, 3), Vector3f(0, 0, 1), 1.0f / 3.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(1e-7f, 2, 0), Vector3f(0, 1, 0), 0.5f},
        {Vector3f(-4, 0, 0), Vector3f(-1, 0, 0), 0.25f},
        {Vector3f(1e-7f, -1e-7f, 1e-7f), Vector3f(0, 1, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        // No expected value is negative, so a call that leaves this unwritten fails.
        float inverseLength = -1.0f;
        const Vector3f n = NormalizeWithInverseLength(c.input, 1e-6f, inverseLength);
        EXPECT_EQ(c.direction, n) << c.input.x << " " << c.input.y << " " << c.input.z;
        EXPECT_FLOAT_EQ(c.inverseLength, inverseLength);
    }

    float inverseLength;
    // Length 5, so the direction is (3/5, 4/5, 0) and the inverse length 1/5.
    const Vector3f n = NormalizeWithInverseLength(Vector3f(3, 4, 0), 1e-6f, inverseLength);
    EXPECT_NEAR(0.6f, n.x, 1e-6f);
    EXPECT_NEAR(0.8f, n.y, 1e-6f);
    EXPECT_NEAR(0.2f, inverseLength, 1e-7f);
}

TEST(CorrelatedColorTemperature, ClampsAndFixedEnds)
{
    // 500 has to give the same four channels as 1000, the low end of the range.
    const ColorRGBAf cold = CorrelatedColorTemperatureToRGB(500.0f);
    const ColorRGBAf atThousand = CorrelatedColorTemperatureToRGB(1000.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(atThousand[i], cold[i]) << i;

    EXPECT_EQ(1.0f, CorrelatedColorTemperatureToRGB(6500.0f).r);
    const ColorRGBAf hot = CorrelatedColorTemperatureToRGB(50000.0f);
    EXPECT_EQ(0.32911316f, hot.r);
    EXPECT_EQ(0.50275207f, hot.g);
    EXPECT_EQ(1.0f, hot.b);
    EXPECT_EQ(1.0f, hot.a);

    // Daylight is near white, and every channel stays in [0, 1] across the range.
    const ColorRGBAf daylight = CorrelatedColorTemperatureToRGB(6600.0f);
    EXPECT_NEAR(1.0f, daylight.r, 0.02f);
    EXPECT_NEAR(0.9477434f, daylight.g, 1e-6f); // (734.616 t + 1370.38 + 0.689955 t²) / (1699.87 t − 4625.69) at t = 6.6
    EXPECT_EQ(1.0f, daylight.b);
    // Multiples of 250 up to 45000 are exact in float, so the sweep does reach 45000.
    for (float k = 0.0f; k <= 45000.0f; k += 250.0f)
    {
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(k);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(c[i], 0.0f) << k;
            EXPECT_LE(c[i], 1.0f) << k;
        }
    }
}
