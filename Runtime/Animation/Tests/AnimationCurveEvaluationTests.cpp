// Evaluating a curve: the wrap codes, held ends, stepped segments, and the cached paths agreeing
// with the uncached one.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
// With zero slopes the segment is 3t² - 2t³, so time 0.25 gives 0.1875 - 0.03125 = 0.15625 and
// time 0.75 gives 0.84375.
AnimationCurve UnitCurve(int32_t pre, int32_t post)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 0));
    curve.AddKey(Keyframe(1, 1));
    curve.SetInfinityCodes(pre, post);
    return curve;
}
}

TEST(AnimationCurveEvaluation, WrapCodesOnAUnitCurve)
{
    const int32_t clamp = AnimationCurve::kWrapClamp;
    // The expected values come from folding the time into 0 to 1 first. Ping-pong takes 1.25 back
    // to 0.75 and 2.5 to 0.5, while repeat takes 1.25 and -0.75 to 0.25. The default code acts as
    // repeat: -0.25 becomes 0.75, where ping-pong would give 0.25.
    struct { int32_t pre, post; float time, value; float uncached; } cases[] = {
        {clamp, clamp, 0.25f, 0.15625f, 0.15625f},
        {clamp, clamp, 0.5f, 0.5f, 0.5f},
        {clamp, clamp, 0.75f, 0.84375f, 0.84375f},
        {clamp, clamp, -1.0f, 0.0f, 0.0f},
        {clamp, clamp, 2.0f, 1.0f, 1.0f},
        {clamp, clamp, 1.0f, 1.0f, 1.0f},
        {clamp, AnimationCurve::kWrapRepeat, 1.25f, 0.15625f, 0.15625f},
        // Repeating, the cached path starts the next period at the last key time; the uncached
        // path wraps only times beyond it.
        {clamp, AnimationCurve::kWrapRepeat, 1.0f, 0.0f, 1.0f},
        {AnimationCurve::kWrapRepeat, clamp, -0.75f, 0.15625f, 0.15625f},
        {clamp, AnimationCurve::kWrapPingPong, 1.25f, 0.84375f, 0.84375f},
        {clamp, AnimationCurve::kWrapPingPong, 2.5f, 0.5f, 0.5f},
        {AnimationCurve::kWrapDefault, clamp, -0.25f, 0.84375f, 0.84375f},
    };
    for (auto c : cases)
    {
        AnimationCurve curve = UnitCurve(c.pre, c.post);
        EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-6f) << c.pre << " " << c.post << " at " << c.time;
        EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-6f) << "second call, from the cache";
        EXPECT_NEAR(curve.EvaluateWithoutCache(c.time), c.uncached, 1e-6f) << c.pre << " " << c.post << " at " << c.time;
    }
    AnimationCurve curve = UnitCurve(AnimationCurve::kWrapRepeat, AnimationCurve::kWrapRepeat);
    // EvaluateClamp ignores the curve's repeat codes and holds the end values. At time 1 it gives
    // the last key's 1, where Evaluate on the same curve would start a new period at 0.
    EXPECT_EQ(curve.EvaluateClamp(1.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(7.0f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(-7.0f), 0.0f);
}

// Without keys there is nothing to divide the time by; every entry point answers plainly.
TEST(AnimationCurveEvaluation, NoKeysAndOneKeyAtEveryTime)
{
    const int32_t codes[] = {AnimationCurve::kWrapPingPong, AnimationCurve::kWrapRepeat, AnimationCurve::kWrapClamp, AnimationCurve::kWrapDefault};
    const float times[] = {-5.0f, 0.0f, 0.5f, 2.0f, 100.0f};
    for (int32_t pre : codes)
        for (int32_t post : codes)
            for (int keys = 0; keys <= 1; ++keys)
            {
                AnimationCurve curve;
                if (keys)
                    curve.AddKey(Keyframe(0.5f, 3.0f));
                curve.SetInfinityCodes(pre, post);
                // The wrap codes must not matter here: an empty curve gives 0 and a single key
                // gives its own value at all of these times.
                float expected = keys ? 3.0f : 0.0f;
                for (float t : times)
                {
                    CurveCache own;
                    // A cache owned by the caller is invalidated before its first use, so Evaluate
                    // has to fill it instead of relying on what it holds.
                    own.Invalidate();
                    EXPECT_EQ(curve.Evaluate(t), expected) << pre << post << keys << t;
                    EXPECT_EQ(curve.Evaluate(t, &own), expected);
                    EXPECT_EQ(curve.EvaluateClamp(t), expected);
                    EXPECT_EQ(curve.EvaluateWithoutCache(t), expected);
                }
            }
}

TEST(AnimationCurveEvaluation, PositiveInfiniteSlopeSteps)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Positive infinity on either side of the segment is enough to step it. Negative infinity does
    // not count as a step.
    struct { float leftOut, rightIn; bool stepped; } cases[] = {
        {inf, 0.0f, true}, {0.0f, inf, true}, {-inf, 0.0f, false}, {0.0f, 0.0f, false},
    };
    for (auto c : cases)
    {
        AnimationCurve curve;
        Keyframe left(0, 2), right(1, 4);
        left.outSlope = c.leftOut;
        right.inSlope = c.rightIn;
        curve.AddKey(left);
        curve.AddKey(right);
        for (float t : {0.25f, 0.5f, 0.99f})
        {
            float cached = curve.Evaluate(t);
            float plain = curve.EvaluateWithoutCache(t);
            if (c.stepped)
            {
                // A stepped segment holds the left key's value right up to the right key, so even
                // 0.99 gives 2 and not something near 4.
                EXPECT_EQ(cached, 2.0f) << t;
                EXPECT_EQ(plain, 2.0f) << t;
            }
            else
                EXPECT_NE(plain, 2.0f) << t;
        }
    }
}

// The cache keeps its coefficients finite on keys closer than 0.0001; the uncached path uses the
// true width.
TEST(AnimationCurveEvaluation, VeryCloseKeys)
{
    AnimationCurve curve;
    // The keys are half of the 0.0001 minimum apart, and the time below is midway between them, so
    // the true width gives 0.5.
    Keyframe left(0, 0), right(0.00005f, 1);
    curve.AddKey(left);
    curve.AddKey(right);
    float t = 0.000025f;
    EXPECT_NEAR(curve.EvaluateWithoutCache(t), 0.5f, 1e-4f);
    CurveCache cache;
    cache.Invalidate();
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    // For a rise of 1 with zero slopes the squared term is 3/dx² and the cubed term -2/dx³. The
    // minimum width gives 3e8 and -2e12; the true width would give 1.2e9 and -1.6e13.
    float dx = 0.0001f;
    // The coefficients are compared as ratios because an absolute tolerance means little at this
    // size.
    EXPECT_NEAR(cache.coefficients[1] / (3.0f / (dx * dx)), 1.0f, 1e-5f);
    EXPECT_NEAR(cache.coefficients[0] / (-2.0f / (dx * dx * dx)), 1.0f, 1e-5f);
    // Only finiteness is asked for, since the widened segment is a different curve: its polynomial
    // comes to about 0.156 at this time, not 0.5.
    EXPECT_TRUE(std::isfinite(curve.Evaluate(t)));
}

TEST(AnimationCurveEvaluation, CachedPathsAgreeWithUncached)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    AnimationCurve curve;
    for (int i = 0; i < 16; ++i)
    {
        // Keys start 0.25 apart and move by at most 0.1 each, so neighbours stay at least about
        // 0.05 apart. AddKey therefore never meets an equal time, and all 16 keys go in.
        Keyframe key(i * 0.25f - 2.0f + unit(random) * 0.1f, unit(random) * 3.0f);
        key.inSlope = unit(random) * 4.0f;
        key.outSlope = unit(random) * 4.0f;
        curve.AddKey(key);
    }
    // The keys lie roughly between -2 and 2, so this range also draws many times before the first
    // key and after the last, where the wrap codes apply.
    std::uniform_real_distribution<float> times(-5.0f, 5.0f);
    for (int32_t pre = 0; pre < 4; ++pre)
        for (int32_t post = 0; post < 4; ++post)
        {
            curve.SetInfinityCodes(pre, post);
            // This cache is carried from one random time to the next, so Evaluate must notice when
            // the held segment no longer covers the time. The fresh cache below takes the filling
            // path on every call. It starts over for each pair because a segment cached under
            // other codes may not fit.
            CurveCache reused;
            reused.Invalidate();
            for (int i = 0; i < 10000; ++i)
            {
                float t = times(random);
                float expected = curve.EvaluateWithoutCache(t);
                CurveCache fresh;
                fresh.Invalidate();
                // Relative to the curve's value range: a cache shifted into another period
                // rounds its start time, which steep segments turn into value error.
                float tolerance = 1e-5f * 3.0f;
                // The first mismatch ends the test, which avoids thousands of repeated failures
                // from the loops.
                ASSERT_NEAR(curve.Evaluate(t), expected, tolerance) << pre << " " << post << " at " << t;
                ASSERT_NEAR(curve.Evaluate(t, &reused), expected, tolerance) << pre << " " << post << " at " << t;
                ASSERT_NEAR(curve.Evaluate(t, &fresh), expected, tolerance) << pre << " " << post << " at " << t;
            }
        }
}

// The branch-free search must find what the standard one finds, at and between keys, outside
// them and for NaN, for odd and even key counts.
TEST(AnimationCurveEvaluation, KeySearchMatchesUpperBound)
{
    Keyframe keys[9];
    for (int i = 0; i < 9; ++i)
        keys[i].time = float(i);
    // A key at exactly the searched time counts as passed: with nine keys, time 3 gives index 4,
    // the first key later than 3.
    const float times[] = {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 3.5f, 7.99f, 8.0f, 9.0f, std::nanf("")};
    // A count of 0 is included, so the search must answer 0 without reading a key.
    for (int count = 0; count <= 9; ++count)
        for (float t : times)
        {
            int expected = int(std::upper_bound(keys, keys + count, t, keyframe_segment::TimeLess()) - keys);
            EXPECT_EQ(keyframe_segment::UpperBoundIndex(keys, count, t), expected) << count << " keys at " << t;
        }
}
