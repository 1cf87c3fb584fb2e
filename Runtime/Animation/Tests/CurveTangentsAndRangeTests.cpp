// Slopes from neighbouring keys, fitted slopes, rotation sign alignment and range extraction.
#include "Runtime/Animation/CurveRange.h"
#include "Runtime/Animation/CurveTangents.h"
#include <gtest/gtest.h>

namespace
{
// Builds a curve from pairs of time and value. Slopes are left as the two-argument Keyframe sets
// them.
AnimationCurve CurveOf(std::initializer_list<std::pair<float, float>> points)
{
    AnimationCurve curve;
    for (auto p : points)
        curve.AddKey(Keyframe(p.first, p.second));
    return curve;
}
}

TEST(CurveTangents, SmoothAndClampedAuto)
{
    // The slopes on either side of the middle key are 1 and -1. Weight 0 averages them to 0,
    // weight 1 takes the left one and weight -1 the right one. An end key has one neighbour and
    // takes the slope towards it.
    struct { int index; float weight; float slope; } smooth[] = {{1, 0, 0}, {1, 1, 1}, {1, -1, -1}, {0, 0, 1}, {2, 0, -1}};
    for (auto c : smooth)
    {
        AnimationCurve curve = CurveOf({{0, 0}, {1, 1}, {2, 0}});
        SmoothTangents(curve, c.index, c.weight);
        EXPECT_EQ(curve.GetKey(c.index).inSlope, c.slope) << c.index << " " << c.weight;
        EXPECT_EQ(curve.GetKey(c.index).outSlope, c.slope) << c.index << " " << c.weight;
    }
    AnimationCurve peak = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    // The middle key is a local maximum, so its tangent must be flat for the curve not to rise
    // above it.
    SetClampedAutoTangent(peak, 1, 0);
    EXPECT_EQ(peak.GetKey(1).outSlope, 0.0f);
    // The slopes on either side are 1 and 2. The expected result is the smaller one, not their
    // mean of 1.5.
    AnimationCurve rising = CurveOf({{0, 0}, {1, 1}, {2, 3}});
    SetClampedAutoTangent(rising, 1, 0);
    EXPECT_FLOAT_EQ(rising.GetKey(1).outSlope, 1.0f);

    AnimationCurve added = CurveOf({{0, 0}, {2, 2}});
    // A key at time 2 exists already, so nothing is added, -1 is returned and the slopes stay
    // untouched. The next call finds time 1 free, returns the new key's index and smooths it to
    // the slope 1 of its neighbours.
    EXPECT_EQ(AddKeySmoothNeighbours(added, 2, 5), -1);
    EXPECT_EQ(added.GetKey(1).inSlope, 0.0f);
    EXPECT_EQ(AddKeySmoothNeighbours(added, 1, 1), 1);
    EXPECT_EQ(added.GetKey(1).outSlope, 1.0f);
}

TEST(CurveTangents, WholeCurveSmoothAndLinear)
{
    AnimationCurve smooth = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    SmoothAllTangents(smooth);
    const float smoothSlopes[] = {1, 0, -1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(smooth.GetKey(i).outSlope, smoothSlopes[i]) << i;

    AnimationCurveVec3 vectors;
    for (float t : {0.0f, 1.0f, 2.0f})
        vectors.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(t, -2 * t, t * t)));
    SmoothAllTangents(vectors);
    // Each component is smoothed by itself. For z the values are 0, 1 and 4, so the slopes 1 and 3
    // average to 2.
    EXPECT_TRUE(vectors.GetKey(1).inSlope == Vector3f(1, -2, 2));

    AnimationCurve linear = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    // 7 marks slopes that nobody wrote. The in slope of the first key and the out slope of the
    // last belong to no segment and must still be 7 afterwards.
    for (Keyframe& k : linear.GetKeys())
        k.inSlope = k.outSlope = 7;
    SetAllLinearTangents(linear);
    struct { float in, out; } linearSlopes[] = {{7, 1}, {1, -1}, {-1, 7}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(linear.GetKey(i).inSlope, linearSlopes[i].in) << i;
        EXPECT_EQ(linear.GetKey(i).outSlope, linearSlopes[i].out) << i;
    }
}

// Both ends of a loop get one slope, the neighbours across the loop counted one period away.
TEST(CurveTangents, LoopedSmoothingAndLoopKeys)
{
    // The end slope is the mean of the first and last segments' slopes. In the second case these
    // are 1 and (0 - 1) / 2 = -0.5, giving 0.25. In the third they are -1 and -2, giving -1.5.
    struct { std::initializer_list<std::pair<float, float>> keys; float endSlope; } cases[] = {
        {{{0, 0}, {1, 1}, {2, 0}}, 0.0f},
        {{{0, 0}, {1, 1}, {3, 0}}, 0.25f},
        {{{0, 2}, {1, 1}, {3, 4}, {4, 2}}, -1.5f},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve = CurveOf(c.keys);
        int last = curve.GetKeyCount() - 1;
        SmoothTangentsLooped(curve, 0, 0.0f);
        SmoothTangentsLooped(curve, last, 0.0f);
        EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, c.endSlope) << last;
        EXPECT_FLOAT_EQ(curve.GetKey(last).inSlope, c.endSlope) << last;
    }

    // A loop key repeats the first value; at a time already taken only the ends are smoothed again.
    AnimationCurve open = CurveOf({{0, 0}, {1, 1}});
    // Time 2 is free, so a third key is added. The segments next to the loop point then have
    // slopes 1 and -1, which average to 0 at both ends.
    AddLoopKey(open, 2.0f);
    ASSERT_EQ(open.GetKeyCount(), 3);
    EXPECT_EQ(open.GetKey(2).value, 0.0f);
    EXPECT_EQ(open.GetKey(0).outSlope, 0.0f);
    EXPECT_EQ(open.GetKey(2).inSlope, 0.0f);
    AnimationCurve closed = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    // The 5 shows which keys are smoothed: it must survive on the middle key and vanish from the
    // ends.
    for (Keyframe& k : closed.GetKeys())
        k.inSlope = k.outSlope = 5;
    AddLoopKey(closed, 2.0f);
    ASSERT_EQ(closed.GetKeyCount(), 3);
    EXPECT_EQ(closed.GetKey(0).outSlope, 0.0f);
    EXPECT_EQ(closed.GetKey(1).outSlope, 5.0f);
    EXPECT_EQ(closed.GetKey(2).inSlope, 0.0f);
    AnimationCurve empty;
    // With no first key there is no value to repeat, so the curve stays empty.
    AddLoopKey(empty, 1.0f);
    EXPECT_EQ(empty.GetKeyCount(), 0);

    AnimationCurveQuat rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 1, 0)));
    AddLoopKey(rotations, 2.0f);
    ASSERT_EQ(rotations.GetKeyCount(), 3);
    EXPECT_TRUE(rotations.GetKey(2).value == Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(rotations.GetKey(0).outSlope == rotations.GetKey(2).inSlope);
}

TEST(CurveTangents, FitThroughTwoPoints)
{
    Keyframe left(1, 0), right(3, 2);
    // Each point is given as a value and a fraction of the segment. The segment runs from 1 to 3,
    // so the fractions 0.25 and 0.75 are the times 1.5 and 2.5 evaluated below.
    FitTangentsThroughPoints(left, right, 1.5f, 0.25f, -0.5f, 0.75f);
    AnimationCurve curve;
    curve.AddKey(left);
    curve.AddKey(right);
    EXPECT_NEAR(curve.EvaluateWithoutCache(1.5f), 1.5f, 1e-5f);
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.5f), -0.5f, 1e-5f);

    // Both keys share one time, so the segment has no length and no slope can be solved for. The
    // slopes start at 3 to show that they are set to 0.
    Keyframe a(1, 0), b(1, 2);
    a.outSlope = b.inSlope = 3;
    FitTangentsThroughPoints(a, b, 1.0f, 0.25f, 1.0f, 0.75f);
    EXPECT_EQ(a.outSlope, 0.0f);
    EXPECT_EQ(b.inSlope, 0.0f);
}

TEST(CurveTangents, RotationSignsAlign)
{
    AnimationCurveQuat curve;
    Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f), minus(-0.5f, -0.5f, -0.5f, -0.5f);
    // Odd keys hold the negated quaternion, which is the same rotation. The first key fixes the
    // sign and the later ones are flipped to match it.
    for (int i = 0; i < 5; ++i)
        curve.AddKey(KeyframeTpl<Quaternionf>(float(i), i % 2 ? minus : q));
    EnsureQuaternionContinuity(curve);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(curve.GetKey(i).value == q) << i;

    // The smoothing form flips values only and then smooths the now constant rotation flat.
    AnimationCurveQuat smoothed;
    for (int i = 0; i < 5; ++i)
    {
        KeyframeTpl<Quaternionf> key(float(i), i % 2 ? minus : q);
        // Nonzero slopes make it visible that smoothing replaces them; flipping the values alone
        // would not bring them to zero.
        key.inSlope = key.outSlope = Quaternionf(1, 1, 1, 1);
        smoothed.AddKey(key);
    }
    EnsureQuaternionContinuityAndSmooth(smoothed);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(smoothed.GetKey(i).value == q) << i;
        EXPECT_TRUE(smoothed.GetKey(i).outSlope == Quaternionf(0, 0, 0, 0)) << i;
    }

    // The last key only: put on the hemisphere of the one before, then smoothed looped.
    AnimationCurveQuat last;
    for (float t : {0.0f, 1.0f})
        last.AddKey(KeyframeTpl<Quaternionf>(t, q));
    last.AddKey(KeyframeTpl<Quaternionf>(2, minus));
    // Gives the last key a slope that has to be overwritten, since the expected zero would
    // otherwise prove nothing.
    last.GetKeys()[2].inSlope = Quaternionf(1, 1, 1, 1);
    AlignAndSmoothLastKey(last);
    EXPECT_TRUE(last.GetKey(2).value == q);
    EXPECT_TRUE(last.GetKey(2).inSlope == Quaternionf(0, 0, 0, 0));
}

TEST(CurveTangents, RotationSignsAlignAcrossComponentCurves)
{
    const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    AnimationCurve components[4];
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 5; ++i)
            components[c].AddKey(Keyframe(float(i), i % 2 ? -q[c] : q[c]));
    AnimationCurve shorter = CurveOf({{0, 0.5f}, {1, -0.5f}});

    // Copies, so that the two calls that must change nothing leave components ready for the real
    // run below. The first call passes a curve with two keys beside five, the second a null
    // pointer.
    AnimationCurve unchanged[4] = {components[0], components[1], components[2], shorter};
    EnsureQuaternionContinuityOfComponentCurves(&unchanged[0], &unchanged[1], &unchanged[2], &unchanged[3]);
    EnsureQuaternionContinuityOfComponentCurves(&unchanged[0], &unchanged[1], &unchanged[2], nullptr);
    EXPECT_EQ(unchanged[0].GetKey(1).value, -0.5f) << "key counts differ or a curve is missing";

    // The sign is a property of the whole quaternion, so all four curves must be passed together
    // and flipped at the same keys.
    EnsureQuaternionContinuityOfComponentCurves(&components[0], &components[1], &components[2], &components[3]);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(components[c].GetKey(i).value, q[c]) << c << " " << i;
            EXPECT_EQ(components[c].GetKey(i).outSlope, 0.0f) << c << " " << i;
        }
}

TEST(CurveRange, ExtractRange)
{
    // Output times count from the start of the range. Cutting 0.5 to 1.5 moves the key at 1 to 0.5
    // and adds a key at each cut. With start -1 the keys 0, 1 and 2 move to 1, 2 and 3, and no
    // keys are added outside the curve. The last range is too short and is refused.
    struct { float start, end; bool answer; std::initializer_list<float> times; } cases[] = {
        {0.5f, 1.5f, true, {0, 0.5f, 1}},
        {-1.0f, 5.0f, true, {1, 2, 3}},
        {1.0f, 1.0005f, false, {7}},
    };
    AnimationCurve source = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    for (const auto& c : cases)
    {
        // The key at 7 must be gone after a successful call and still be there after a refused
        // one.
        AnimationCurve output = CurveOf({{7, 7}});
        EXPECT_EQ(ExtractRange(source, output, c.start, c.end), c.answer) << c.start;
        ASSERT_EQ(output.GetKeyCount(), int(c.times.size())) << c.start;
        int i = 0;
        for (float t : c.times)
            EXPECT_FLOAT_EQ(output.GetKey(i++).time, t) << c.start;
    }
    // The cut keys keep the curve's shape.
    AnimationCurve part;
    ASSERT_TRUE(ExtractRange(source, part, 0.5f, 1.5f));
    // The samples lie on both sides of the inner key, now at 0.5, so both cut segments are
    // compared.
    for (float t : {0.1f, 0.4f, 0.7f, 0.95f})
        EXPECT_NEAR(part.EvaluateWithoutCache(t), source.EvaluateWithoutCache(t + 0.5f), 1e-5f) << t;
}
