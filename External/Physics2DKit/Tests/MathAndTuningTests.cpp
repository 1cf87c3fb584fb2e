/*
 * Checks the vector, sweep, matrix and box helpers by direct calls with hand-worked results, then
 * the step that turns a b2TuningSettings into the library's tuning globals. Those globals are
 * shared by the whole process, so b2ResetTuningGlobals in one test would otherwise reach the next;
 * a local TuningRestorer undoes it at the end of the scope. The values the globals hold before the
 * first reset can't be seen once another test has run, which is why the last test looks at them in
 * a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "External/Physics2DKit/Collision.h"

using namespace Physics2DKit;

namespace
{
// Every test that writes the tuning globals puts the defaults back, so no other test sees its values.
struct TuningRestorer
{
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~TuningRestorer()
    {
        // A named object is needed because the reset takes its argument by reference and writes
        // the clamped contact offset back into it.
        b2TuningSettings defaults;
        b2ResetTuningGlobals(defaults);
    }
};
}

TEST(Physics2DMath, NormalizeLeavesAVectorShorterThanEpsilonAlone)
{
    // 1e-8 is below the float epsilon of about 1.2e-7. Dividing by so small a length would blow up
    // rounding noise, so the vector stays as it is and the returned 0 tells the caller that there
    // is no usable direction.
    b2Vec2 tiny(1e-8f, 0.0f);
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
    EXPECT_EQ(tiny.y, 0.0f);
    b2Vec2 v(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
}

TEST(Physics2DMath, SweepNormalizeRemovesWholeTurnsFromBothAngles)
{
    struct Case
    {
        float a0, a, expectedA0, expectedA;
    };
    const Case cases[] = {
        {7.0f, 8.0f, 0.7168145f, 1.7168145f},
        {-0.5f, 0.25f, 5.7831855f, 6.5331855f},
        {1.0f, 2.0f, 1.0f, 2.0f},
    };
    // The number of whole turns is taken from a0 alone and removed from both angles, which keeps a
    // - a0, the rotation of the sweep. So 7 and 8 both lose 6.2831855, while -0.5 and 0.25 both
    // gain it; a may therefore end above one turn, as 6.533 does.
    for (const Case& c : cases)
    {
        b2Sweep sweep = {};
        sweep.a0 = c.a0;
        sweep.a = c.a;
        sweep.Normalize();
        EXPECT_NEAR(sweep.a0, c.expectedA0, 1e-6f) << c.a0;
        EXPECT_NEAR(sweep.a, c.expectedA, 1e-6f) << c.a0;
    }
}

TEST(Physics2DMath, SweepTransformRefersToTheBodyOrigin)
{
    b2Sweep sweep = {};
    sweep.localCenter.Set(1.0f, 0.0f);
    sweep.c0.Set(0.0f, 0.0f);
    sweep.c.Set(2.0f, 0.0f);
    sweep.a0 = 0.0f;
    sweep.a = 3.1415927f;
    b2Transform xf;
    // c0 and c are world positions of the centre of mass, localCenter is its place in the body.
    // The origin is found by subtracting the rotated localCenter from the interpolated centre: (1,
    // 0) - (0, 1) = (1, -1).
    sweep.GetTransform(&xf, 0.5f);
    // Half way: the centre at (1, 0) turned by 90 degrees, so the origin sits one unit below it.
    EXPECT_NEAR(xf.p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(xf.p.y, -1.0f, 1e-6f);
    EXPECT_NEAR(xf.q.GetAngle(), 1.5707964f, 1e-6f);
}

TEST(Physics2DMath, SingularMatricesSolveToZero)
{
    // The second column is twice the first, so the determinant is 0, and so is that of the upper
    // 2x2 block: 1 * 4 - 2 * 2. One matrix thus serves both solvers, which have to return zero
    // instead of dividing by it.
    const b2Mat33 singular(b2Vec3(1.0f, 2.0f, 3.0f), b2Vec3(2.0f, 4.0f, 6.0f), b2Vec3(0.0f, 0.0f, 1.0f));
    const b2Vec3 x3 = singular.Solve33(b2Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(x3.x, 0.0f);
    EXPECT_EQ(x3.y, 0.0f);
    EXPECT_EQ(x3.z, 0.0f);
    const b2Vec2 x2 = singular.Solve22(b2Vec2(1.0f, 1.0f));
    EXPECT_EQ(x2.x, 0.0f);
    EXPECT_EQ(x2.y, 0.0f);
    b2Mat33 inverse;
    // All nine elements are checked below, so the call has to write the third row and column too,
    // not just the 2x2 block.
    singular.GetInverse22(&inverse);
    for (const b2Vec3& column : {inverse.ex, inverse.ey, inverse.ez})
    {
        EXPECT_EQ(column.x, 0.0f);
        EXPECT_EQ(column.y, 0.0f);
        EXPECT_EQ(column.z, 0.0f);
    }

    // A diagonal matrix is its own transpose, as GetSymInverse33 requires, and its results are
    // plain quotients: 2/2, 2/4 and 2/8 for the solve, 1/2, 1/4 and 1/8 for the inverse.
    const b2Mat33 regular(b2Vec3(2.0f, 0.0f, 0.0f), b2Vec3(0.0f, 4.0f, 0.0f), b2Vec3(0.0f, 0.0f, 8.0f));
    const b2Vec3 x = regular.Solve33(b2Vec3(2.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(x.x, 1.0f);
    EXPECT_FLOAT_EQ(x.y, 0.5f);
    EXPECT_FLOAT_EQ(x.z, 0.25f);
    b2Mat33 symInverse;
    regular.GetSymInverse33(&symInverse);
    EXPECT_FLOAT_EQ(symInverse.ex.x, 0.5f);
    EXPECT_FLOAT_EQ(symInverse.ey.y, 0.25f);
    EXPECT_FLOAT_EQ(symInverse.ez.z, 0.125f);
}

TEST(Physics2DMath, BoxesThatTouchOverlapAndContainThemselves)
{
    const b2AABB a = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f)};
    const b2AABB edge = {b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 1.0f)};
    const b2AABB corner = {b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 2.0f)};
    const b2AABB apart = {b2Vec2(1.001f, 0.0f), b2Vec2(2.0f, 1.0f)};
    // Sharing a side or a single corner counts as overlap; a gap of 0.001 on one axis is enough to
    // separate the boxes.
    EXPECT_TRUE(b2TestOverlap(a, edge));
    EXPECT_TRUE(b2TestOverlap(a, corner));
    EXPECT_FALSE(b2TestOverlap(a, apart));
    EXPECT_TRUE(a.Contains(a));
    EXPECT_FALSE(a.Contains(edge));
    EXPECT_FLOAT_EQ(a.GetPerimeter(), 4.0f);
}

TEST(Physics2DMath, BoxRayCastUsesTheSlabsAndMissesFromInside)
{
    const b2AABB box = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f)};
    b2RayCastOutput output;
    // Parallel to the x axis and running along the lower boundary: that slab does not reject it.
    b2RayCastInput along = {b2Vec2(-1.0f, 0.0f), b2Vec2(2.0f, 0.0f), 1.0f};
    ASSERT_TRUE(box.RayCast(&output, along));
    EXPECT_FLOAT_EQ(output.fraction, 1.0f / 3.0f);
    EXPECT_EQ(output.normal.x, -1.0f);
    EXPECT_EQ(output.normal.y, 0.0f);
    // The ray starts between the slabs, so the entry fraction on x is (0 - 0.5) / 1.5, which is
    // negative. A negative entry counts as a miss, and callers must not expect a hit at fraction
    // 0.
    b2RayCastInput inside = {b2Vec2(0.5f, 0.5f), b2Vec2(2.0f, 0.5f), 1.0f};
    EXPECT_FALSE(box.RayCast(&output, inside));
    // The top side is 2 units down but the ray is 1 long, so the entry fraction 2 exceeds the
    // maximum of 1. The next ray is 3 long and enters at 2/3.
    b2RayCastInput tooShort = {b2Vec2(0.5f, 3.0f), b2Vec2(0.5f, 2.0f), 1.0f};
    EXPECT_FALSE(box.RayCast(&output, tooShort));
    b2RayCastInput fromAbove = {b2Vec2(0.5f, 3.0f), b2Vec2(0.5f, 0.0f), 1.0f};
    ASSERT_TRUE(box.RayCast(&output, fromAbove));
    EXPECT_FLOAT_EQ(output.fraction, 2.0f / 3.0f);
    EXPECT_EQ(output.normal.y, 1.0f);
}

TEST(Physics2DTuning, ContactOffsetIsClampedIntoTheGlobalAndTheSettings)
{
    TuningRestorer restorer;
    struct Case
    {
        float offset, expected;
    };
    // The accepted range is 0.0001 to 1: 0 is raised, 5 is lowered and 0.05 passes unchanged. Both
    // the caller's settings and b2_polygonRadius must show the clamped value, or the two would
    // disagree about the skin.
    for (const Case& c : {Case{0.0f, 0.0001f}, Case{5.0f, 1.0f}, Case{0.05f, 0.05f}})
    {
        b2TuningSettings settings;
        settings.defaultContactOffset = c.offset;
        b2ResetTuningGlobals(settings);
        EXPECT_EQ(settings.defaultContactOffset, c.expected);
        EXPECT_EQ(b2_polygonRadius, c.expected);
    }
}

TEST(Physics2DTuning, ResetWritesEveryGlobalWithAnglesInRadians)
{
    TuningRestorer restorer;
    b2TuningSettings settings;
    b2ResetTuningGlobals(settings);
    EXPECT_FLOAT_EQ(b2_polygonRadius, 0.01f);
    EXPECT_FLOAT_EQ(b2_velocityThreshold, 1.0f);
    EXPECT_FLOAT_EQ(b2_maxLinearCorrection, 0.2f);
    // The settings hold degrees: 8 degrees are 0.13962634 rad, and the 0.034906585 below is 2
    // degrees.
    EXPECT_FLOAT_EQ(b2_maxAngularCorrection, 0.13962634f);
    EXPECT_FLOAT_EQ(b2_maxTranslation, 100.0f);
    EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(b2_maxRotation, 6.2831855f);
    EXPECT_FLOAT_EQ(b2_maxRotationSquared, 39.47842f);
    EXPECT_FLOAT_EQ(b2_baumgarte, 0.2f);
    EXPECT_FLOAT_EQ(b2_toiBaumgarte, 0.75f);
    EXPECT_FLOAT_EQ(b2_timeToSleep, 0.5f);
    EXPECT_FLOAT_EQ(b2_linearSleepTolerance, 0.01f);
    EXPECT_FLOAT_EQ(b2_angularSleepTolerance, 0.034906585f);

    // The squares are globals of their own, so a reset has to renew them along with the plain
    // limits: 3 * 3 = 9, and 90 degrees give (pi/2)^2 = 2.4674.
    settings.maxTranslationSpeed = 3.0f;
    settings.maxRotationSpeed = 90.0f;
    b2ResetTuningGlobals(settings);
    EXPECT_FLOAT_EQ(b2_maxTranslationSquared, 9.0f);
    EXPECT_NEAR(b2_maxRotation, 1.5707964f, 1e-6f);
    EXPECT_NEAR(b2_maxRotationSquared, 2.4674011f, 1e-5f);
}

// The start values are those of a fresh process, before any settings ran: checked in a new one.
TEST(Physics2DTuningDeathTest, StartValuesLetAWorldMoveBeforeTheFirstReset)
{
    // The threadsafe style runs the test binary afresh for the child. A plain fork would copy the
    // globals as earlier tests and their restorers left them; the start value of b2_maxRotation,
    // 157.07964, is not the 2 pi that a reset with defaults writes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, since a failed expectation inside it would not
    // reach the parent's results.
    EXPECT_EXIT(
        {
            const bool ok = b2_maxTranslationSquared == 10000.0f && b2_maxRotationSquared == 24674.012f && b2_maxRotation == 157.07964f &&
                            b2_polygonRadius == 0.01f && b2_maxAngularCorrection == 0.13962635f;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
