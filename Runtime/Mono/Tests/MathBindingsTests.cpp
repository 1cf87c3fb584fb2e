// The routines that the math script calls compute themselves, away from the runtime.
#include "Runtime/Mono/Bindings/MathBindings.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
// Copies the bytes to compare floats exactly. Unlike ==, this tells -0 from 0, and memcpy avoids
// reading a float through an integer pointer.
uint32_t Bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
}

TEST(MathBindings, PowersOfTwoOnTheUnsignedValue)
{
    struct Case
    {
        uint32_t value;
        uint32_t next;
        uint32_t closest;
    };
    // The closest power goes up on a tie: 6 is 2 away from both 4 and 8 and gives 8, and 12 gives
    // 16. For 5, the distance to 4 is 1 and to 8 is 3, so the answer is 4. Zero stays zero in both
    // functions.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 4, 4}, {5, 8, 4}, {6, 8, 8}, {12, 16, 16}, {1025, 2048, 1024},
        {0x40000000u, 0x40000000u, 0x40000000u}, {0x40000001u, 0x80000000u, 0x40000000u},
        // Above the top power the smeared value wraps to 0, and so does the closest power.
        {0x80000001u, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MathNextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(MathClosestPowerOfTwo(c.value), c.closest) << c.value;
    }
}

TEST(MathBindings, HalfConversionBothWays)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // 65504 is the largest finite half. 65520 lies midway between it and 65536 and rounds up to
    // infinity. At the small end 2^-24 is the smallest subnormal, and 2^-26, a quarter of it,
    // rounds to zero.
    const Case toHalf[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {65536.0f, 0x7C00}, {-2.0f, 0xC000},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -26), 0x0000}, {-0.0f, 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : toHalf)
        EXPECT_EQ(MathFloatToHalf(c.value), c.half) << c.value;
    const uint16_t nan = MathFloatToHalf(std::numeric_limits<float>::quiet_NaN());
    // A half is a NaN when all its exponent bits are set and its mantissa is not zero. With a zero
    // mantissa it would be infinity, so both parts are checked.
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);

    // Subnormal halves have to be renormalized for a float: 0x83FF is -1023 * 2^-24, which as a
    // float has the bits 0xB87FC000.
    const struct
    {
        uint16_t half;
        uint32_t bits;
    } toFloat[] = {
        {0x0000, 0x00000000u}, {0x8000, 0x80000000u}, {0x3C00, 0x3F800000u}, {0x0001, 0x33800000u}, {0x83FF, 0xB87FC000u},
        {0x7BFF, 0x477FE000u}, {0x7C00, 0x7F800000u}, {0xFC00, 0xFF800000u},
    };
    for (const auto& c : toFloat)
        EXPECT_EQ(Bits(MathHalfToFloat(c.half)), c.bits) << c.half;
    EXPECT_TRUE(std::isnan(MathHalfToFloat(0x7E00)));
}

TEST(MathBindings, GammaCurvesMeetAtOneAndUsePurePowersAbove)
{
    EXPECT_EQ(Bits(MathGammaToLinearSpace(1.0f)), Bits(1.0f));
    EXPECT_EQ(Bits(MathLinearToGammaSpace(1.0f)), Bits(1.0f));
    EXPECT_EQ(MathGammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f));
    EXPECT_EQ(MathLinearToGammaSpace(2.0f), std::pow(2.0f, 0.45454547f));
    // Negative input is clamped to 0 on the way to gamma space.
    EXPECT_EQ(MathLinearToGammaSpace(-1.0f), 0.0f);
    // The linear segment includes its upper bound, so 0.04045 is still divided by 12.92. At 0.5
    // the curve applies: ((0.5 + 0.055) / 1.055)^2.4 is about 0.21404.
    EXPECT_EQ(MathGammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_NEAR(MathGammaToLinearSpace(0.5f), 0.21404114f, 1e-6f);
    EXPECT_NEAR(MathLinearToGammaSpace(MathGammaToLinearSpace(0.5f)), 0.5f, 1e-6f);
}

TEST(MathBindings, NormalizedLerpTakesTheShortWay)
{
    const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternionf b(0.0f, 0.0f, 0.0f, -1.0f);
    // The dot product of a and b is -1, so one of them has to be negated before blending.
    // Otherwise the midpoint would be all zeros and could not be normalized.
    const Quaternionf r = MathNormalizedLerp(a, b, 0.5f);
    // -b is a itself: the halfway point stays a instead of passing through zero.
    EXPECT_EQ(r.w, 1.0f);
    // The plain midpoint is (0.5, 0, 0, 0.5) with length 0.7071, and normalizing brings both parts
    // to 0.7071.
    const Quaternionf half = MathNormalizedLerp(a, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), 0.5f);
    EXPECT_NEAR(half.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(half.w, 0.70710677f, 1e-6f);
}

TEST(MathBindings, AxisAngleConversionsOfDegenerateInput)
{
    // An axis of zero length has no direction, so the angle is ignored and the identity comes
    // back.
    const Quaternionf identity = MathAxisHalfAngle(Vector3f(0.0f, 0.0f, 0.0f), 0.785f);
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.w, 1.0f);
    // The axis is normalized first: with length 2 the y part is still sin(0.5), not twice that.
    // The angle passed is already the half angle, so it goes into sin and cos as it is.
    const Quaternionf turn = MathAxisHalfAngle(Vector3f(0.0f, 2.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(turn.y, std::sin(0.5f));
    EXPECT_FLOAT_EQ(turn.w, std::cos(0.5f));

    struct Case
    {
        Quaternionf q;
        float angle;
        Vector3f axis;
    };
    // Without a rotation there is no axis to recover, so the identity and the all-zero quaternion
    // both give angle 0 about +x. The third case is not of unit length: after normalizing, w is 0
    // and the angle is 2 * acos(0), which is pi.
    const Case cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, Vector3f(1.0f, 0.0f, 0.0f)},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, Vector3f(1.0f, 0.0f, 0.0f)},
        {Quaternionf(0.0f, 0.0f, 2.0f, 0.0f), 3.1415927f, Vector3f(0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        Vector3f axis;
        // Starts at a value no case expects, so an angle left unwritten fails the comparison.
        float angle = -1.0f;
        MathToAxisAngle(c.q, axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-6f);
        EXPECT_NEAR(axis.x, c.axis.x, 1e-6f);
        EXPECT_NEAR(axis.z, c.axis.z, 1e-6f);
    }
}

TEST(MathBindings, LookRotationOfAZeroForwardLogsAndAnswersTheIdentity)
{
    LogCapture log;
    const Quaternionf q = MathLookRotation(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(log.Count("Look rotation viewing vector is zero"), 1u);
    // A forward along up is no basis, yet not zero: the turn from +z onto it, without a log.
    log.Clear();
    const Quaternionf up = MathLookRotation(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    // Turning +z onto +y is -90 degrees about x, so x is sin(-45°) = -0.7071 and w is cos(-45°) =
    // 0.7071.
    EXPECT_NEAR(up.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(up.w, 0.70710677f, 1e-6f);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST(MathBindings, LookAtPointsTheZAxisAtTheTargetAlsoAlongUp)
{
    struct Case
    {
        Vector3f from, to, up;
        Vector3f z;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 8.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        // The direction along up: no basis from the two, still looking at the target.
        {{0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{2.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        // The target at the origin itself: the identity rotation.
        {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f m = MathLookAt(c.from, c.to, c.up);
        // Get takes the row first. Column 2 is the z axis, which must be the normalized direction
        // to the target: from (2,0,0) to (2,3,0) the offset (0,3,0) becomes (0,1,0).
        EXPECT_NEAR(m.Get(0, 2), c.z.x, 1e-6f);
        EXPECT_NEAR(m.Get(1, 2), c.z.y, 1e-6f);
        EXPECT_NEAR(m.Get(2, 2), c.z.z, 1e-6f);
        // Column 3 holds the viewing position unchanged, so it is compared exactly, while the axes
        // need a tolerance.
        EXPECT_EQ(m.Get(0, 3), c.from.x);
        EXPECT_EQ(m.Get(1, 3), c.from.y);
        EXPECT_EQ(m.Get(2, 3), c.from.z);
        EXPECT_EQ(m.Get(3, 3), 1.0f);
        // Still a rotation: unit columns.
        for (int column = 0; column < 3; ++column)
        {
            // A basis that collapses when the direction runs along up would show here as a column
            // shorter than 1, even if the z axis were right.
            const Vector3f axis(m.Get(0, column), m.Get(1, column), m.Get(2, column));
            EXPECT_NEAR(Magnitude(axis), 1.0f, 1e-5f);
        }
    }
}
