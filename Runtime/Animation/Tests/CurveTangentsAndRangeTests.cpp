// Slopes from neighbouring keys, fitted slopes, rotation sign alignment and range extraction.
#include "Runtime/Animation/CurveRange.h"
#include "Runtime/Animation/CurveTangents.h"
#include <gtest/gtest.h>

namespace
{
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
    struct { int index; float weight; float slope; } smooth[] = {{1, 0, 0}, {1, 1, 1}, {1, -1, -1}, {0, 0, 1}, {2, 0, -1}};
    for (auto c : smooth)
    {
        AnimationCurve curve = CurveOf({{0, 0}, {1, 1}, {2, 0}});
        SmoothTangents(curve, c.index, c.weight);
        EXPECT_EQ(curve.GetKey(c.index).inSlope, c.slope) << c.index << " " << c.weight;
        EXPECT_EQ(curve.GetKey(c.index).outSlope, c.slope) << c.index << " " << c.weight;
    }
    AnimationCurve peak = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    SetClampedAutoTangent(peak, 1, 0);
    EXPECT_EQ(peak.GetKey(1).outSlope, 0.0f);
    AnimationCurve rising = CurveOf({{0, 0}, {1, 1}, {2, 3}});
    SetClampedAutoTangent(rising, 1, 0);
    EXPECT_FLOAT_EQ(rising.GetKey(1).outSlope, 1.0f);

    AnimationCurve added = CurveOf({{0, 0}, {2, 2}});
    EXPECT_EQ(AddKeySmoothNeighbours(added, 2, 5), -1);
    EXPECT_EQ(added.GetKey(1).inSlope, 0.0f);
    EXPECT_EQ(AddKeySmoothNeighbours(added, 1, 1), 1);
    EXPECT_EQ(added.GetKey(1).outSlope, 1.0f);
}

TEST(CurveTangents, FitThroughTwoPoints)
{
    Keyframe left(1, 0), right(3, 2);
    FitTangentsThroughPoints(left, right, 1.5f, 0.25f, -0.5f, 0.75f);
    AnimationCurve curve;
    curve.AddKey(left);
    curve.AddKey(right);
    EXPECT_NEAR(curve.EvaluateWithoutCache(1.5f), 1.5f, 1e-5f);
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.5f), -0.5f, 1e-5f);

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
    for (int i = 0; i < 5; ++i)
        curve.AddKey(KeyframeTpl<Quaternionf>(float(i), i % 2 ? minus : q));
    EnsureQuaternionContinuity(curve);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(curve.GetKey(i).value == q) << i;
}

TEST(CurveRange, ExtractRange)
{
    struct { float start, end; bool answer; std::initializer_list<float> times; } cases[] = {
        {0.5f, 1.5f, true, {0, 0.5f, 1}},
        {-1.0f, 5.0f, true, {1, 2, 3}},
        {1.0f, 1.0005f, false, {7}},
    };
    AnimationCurve source = CurveOf({{0, 0}, {1, 1}, {2, 0}});
    for (const auto& c : cases)
    {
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
    for (float t : {0.1f, 0.4f, 0.7f, 0.95f})
        EXPECT_NEAR(part.EvaluateWithoutCache(t), source.EvaluateWithoutCache(t + 0.5f), 1e-5f) << t;
}
