// The closed forms of particle curves: construction limits, integrals, ranges and degenerate roots.
#include "Modules/ParticleSystem/Curves/PolynomialCurve.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
// With both facing slopes equal to the rise over the unit interval, the cubic between the keys
// becomes a straight line.
AnimationCurve Linear(float from, float to)
{
    AnimationCurve curve;
    Keyframe a(0.0f, from), b(1.0f, to);
    a.outSlope = b.inSlope = to - from;
    curve.AddKey(a);
    curve.AddKey(b);
    return curve;
}

// Key values cycle through 0, 1, 2, and the times run evenly from first to last: three keys by
// default sit at 0, 0.5 and 1. A single key is placed at first, as the spacing formula would
// divide zero by zero.
AnimationCurve Evenly(int keys, float first = 0.0f, float last = 1.0f)
{
    AnimationCurve curve;
    for (int i = 0; i < keys; ++i)
        curve.AddKey(Keyframe(keys == 1 ? first : first + (last - first) * float(i) / float(keys - 1), float(i % 3)));
    return curve;
}
}

TEST(PolynomialCurve, OptimizedFormRefusesCurvesItCannotHold)
{
    struct Case { const char* name; AnimationCurve curve; bool fits; };
    // The form has two pieces around one split, so four keys, which need three pieces, do not fit.
    // With several keys the first has to be at time 0, and even 0.0002 is too late, while an end
    // at 0.99995 still passes for 1. Zero keys or one key make a constant, so the time of a single
    // key does not matter.
    Case cases[] = {
        {"four keys", Evenly(4), false},
        {"first key at 0.0002", Evenly(2, 0.0002f), false},
        {"first key at 0.001", Evenly(3, 0.001f), false},
        {"last key at 0.99995", Evenly(3, 0.0f, 0.99995f), true},
        {"no keys", AnimationCurve(), true},
        {"one key anywhere", Evenly(1, 0.4f), true},
    };
    for (Case& c : cases)
    {
        OptimizedPolynomialCurve form;
        EXPECT_EQ(form.BuildFromCurve(c.curve, 2.0f), c.fits) << c.name;
    }
}

TEST(PolynomialCurve, SplitTimeBelongsToTheFirstPiece)
{
    OptimizedPolynomialCurve form;
    // The pieces are filled in by hand, highest power first: index 3 is the constant and index 2
    // the linear factor. The second piece counts its time from the split, so at 0.5 it would give
    // 2, and the expected 1 can only come from the first.
    form.split = 0.5f;
    form.segmentA[3] = 1.0f;
    form.segmentB[2] = 10.0f;  // c: 10·u
    form.segmentB[3] = 2.0f;
    EXPECT_EQ(form.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(form.Evaluate(0.5001f), 2.0f + 10.0f * (0.5001f - 0.5f));
}

TEST(PolynomialCurve, LinearRampIntegratesAndDoubleIntegrates)
{
    AnimationCurve ramp = Linear(0, 1);
    // Integrating changes the form in place, so the single and the double integral each need a
    // form of their own. For the ramp t they are t²/2 and t³/6, which give 1/2 and 1/6 at time 1.
    OptimizedPolynomialCurve once, twice;
    ASSERT_TRUE(once.BuildFromCurve(ramp, 1.0f));
    ASSERT_TRUE(twice.BuildFromCurve(ramp, 1.0f));
    once.Integrate();
    twice.DoubleIntegrate();
    EXPECT_NEAR(once.EvaluateIntegrated(1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(twice.EvaluateDoubleIntegrated(1.0f), 1.0f / 6.0f, 1e-6f);

    PolynomialCurve general;
    ASSERT_TRUE(general.BuildFromCurve(ramp, 1.0f));
    general.DoubleIntegrate();
    EXPECT_NEAR(general.EvaluateDoubleIntegrated(1.0f), 1.0f / 6.0f, 1e-6f);
}

TEST(PolynomialCurve, ConstantRangesIncludeZero)
{
    AnimationCurve three;
    three.AddKey(Keyframe(0.0f, 3.0f));
    OptimizedPolynomialCurve form;
    ASSERT_TRUE(form.BuildFromCurve(three, 1.0f));
    form.DoubleIntegrate();
    CurveRange range;
    form.FindMinMaxDoubleIntegrated(range);
    // The double integral of 3 is 1.5·t². It starts from 0, so 0 belongs to the range although the
    // curve itself never leaves 3.
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 1.5f);
}

TEST(PolynomialCurve, CheckCurveAnswers)
{
    struct Case { const char* name; AnimationCurve curve; int pre, post; int expected; };
    // Up to 8 pieces are accepted. Nine keys from 0 to 1 make 8 and pass, ten make 9 and give 3.
    // Keys that start after 0 and end before 1 add a piece on each side: 7 keys make 6 + 2 = 8, 8
    // keys make 9. A gap before the first key that is looped or ping-ponged gives 1, and a looped
    // gap after the last key gives 2.
    Case cases[] = {
        {"9 keys", Evenly(9), 8, 8, 0},
        {"10 keys", Evenly(10), 8, 8, 3},
        {"starts at 0.2, loops before", Evenly(3, 0.2f), 2, 8, 1},
        {"starts at 0.2, ping-pongs before", Evenly(3, 0.2f), 4, 8, 1},
        {"ends at 0.8, loops after", Evenly(3, 0.0f, 0.8f), 8, 2, 2},
        {"8 keys inside (0, 1), clamped", Evenly(8, 0.1f, 0.9f), 8, 8, 3},
        {"7 keys inside (0, 1), clamped", Evenly(7, 0.1f, 0.9f), 8, 8, 0},
    };
    for (Case& c : cases)
    {
        c.curve.SetPreInfinity(c.pre);
        c.curve.SetPostInfinity(c.post);
        EXPECT_EQ(PolynomialCurve::CheckCurve(c.curve), c.expected) << c.name;
    }
}

TEST(PolynomialCurve, BuildsPiecesForKeysInsideTheRange)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.25f, 2.0f));
    curve.AddKey(Keyframe(0.75f, 2.0f));
    PolynomialCurve form;
    ASSERT_TRUE(form.BuildFromCurve(curve, 3.0f));
    // The flat stretch before 0.25, the part between the keys and the flat stretch after 0.75. The
    // last piece ends at 1.01, so time 1 lies inside it and not on its edge. The integral of 2
    // scaled by 3 is then 6.
    ASSERT_EQ(form.segmentCount, 3u);
    EXPECT_FLOAT_EQ(form.times[2], 1.01f);
    form.Integrate();
    EXPECT_NEAR(form.EvaluateIntegrated(1.0f), 6.0f, 1e-5f);

    // More pieces than the record holds is refused instead of overrunning it.
    PolynomialCurve tooMany;
    EXPECT_FALSE(tooMany.BuildFromCurve(Evenly(8, 0.1f, 0.9f), 1.0f));
}

TEST(PolynomialCurve, IntegratedRangeFindsInteriorExtremum)
{
    // 1 - 2t is positive then negative: the integral peaks at t = 0.5 with 0.25.
    OptimizedPolynomialCurve form;
    ASSERT_TRUE(form.BuildFromCurve(Linear(1, -1), 1.0f));
    form.Integrate();
    CurveRange range;
    form.FindMinMaxIntegrated(range);
    EXPECT_NEAR(range.max, 0.25f, 1e-5f);
    // The integral is t - t², which is 0 at both ends and positive between them.
    EXPECT_NEAR(range.min, 0.0f, 1e-6f);
}

TEST(PolynomialCurve, DegenerateCubicsGiveFiniteRoots)
{
    struct Case { const char* name; double a, b, c, d; };
    const Case cases[] = {
        // p = 0: (u - 1)³ and u³ - 1 reduce to y³ = const.
        {"triple root", 1, -3, 3, -1},
        {"p zero, q nonzero", 1, 0, 0, -1},
        {"p zero, q positive", 1, 0, 0, 1},
        // Three real roots where -q / sqrt(-p³) rounds to about ±1.
        {"double root at the boundary", 1, 0, -3, 2},
        {"double root, other sign", 1, 0, -3, -2},
        {"scaled double root", 1e-4 * 1.0001, 0, -3e-4 * 1.0001, 2e-4 * 1.0001},
    };
    for (const Case& c : cases)
    {
        double roots[3];
        int count = FindCubicRoots(c.a, c.b, c.c, c.d, roots);
        // The number of roots is left open, since rounding may report a double root once or twice.
        // Each root is checked by putting it back into the cubic.
        ASSERT_GE(count, 1) << c.name;
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE(std::isfinite(roots[i])) << c.name;
            double u = roots[i];
            // Near a double root the residual grows with the square of the error: for u³ - 3u + 2,
            // a root that is off by 1e-4 leaves only about 3e-8.
            EXPECT_NEAR(((c.a * u + c.b) * u + c.c) * u + c.d, 0.0, 1e-6 * std::max(1.0, std::fabs(c.a))) << c.name;
        }
    }
}

TEST(PolynomialCurve, MergeSkipsValuesThatAreNotFinite)
{
    CurveRange range;
    const float values[4] = {NAN, 2.0f, INFINITY, -1.0f};
    MergeMinMax(range, values);
    EXPECT_EQ(range.min, -1.0f);
    EXPECT_EQ(range.max, 2.0f);
}

TEST(PolynomialCurve, IntegratedRangeOfCurvesWithDegenerateRootsIsFinite)
{
    // Velocity (t - 0.5)³·k shaped keys: a base cubic with a triple root.
    AnimationCurve curve;
    Keyframe a(0.0f, -0.125f), b(1.0f, 0.125f);
    // (t - 0.5)³ has slope 3·0.5² = 0.75 at both ends. Its triple root at 0.5 is where the
    // integral has its extremum, so the range search has to solve exactly this degenerate cubic.
    a.outSlope = b.inSlope = 0.75f;
    curve.AddKey(a);
    curve.AddKey(b);
    OptimizedPolynomialCurve form;
    ASSERT_TRUE(form.BuildFromCurve(curve, 4.0f));
    form.Integrate();
    CurveRange range;
    form.FindMinMaxIntegrated(range);
    EXPECT_TRUE(std::isfinite(range.min) && std::isfinite(range.max));
}
