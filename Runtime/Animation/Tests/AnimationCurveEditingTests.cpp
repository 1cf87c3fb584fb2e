// Editing a curve: insertion order, closest key, wrap modes, moving keys, dropping bad keys, and
// shifting or stretching the whole curve.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// Each key's value is ten times its time, so a test can tell which key sits at an index: the key
// made at time 2 holds 20.
AnimationCurve CurveWithTimes(std::initializer_list<float> times)
{
    AnimationCurve curve;
    for (float t : times)
        curve.AddKey(Keyframe(t, t * 10.0f));
    return curve;
}

// A wrong count ends this helper before the loop can read past the last key, but the calling test
// still runs on. Times are compared exactly, not within a tolerance.
void ExpectTimes(const AnimationCurve& curve, std::initializer_list<float> times)
{
    ASSERT_EQ(curve.GetKeyCount(), int(times.size()));
    int i = 0;
    for (float t : times)
        EXPECT_EQ(curve.GetKey(i++).time, t) << i;
}
}

TEST(AnimationCurveEditing, AddKeyKeepsTimeOrderAndRefusesEqualTimes)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(2, 0)), 1);
    // The answer is the place the key took, not the new count: time 1 goes between 0 and 2, gets
    // index 1 and pushes the key at 2 to index 2.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 0)), 1);
    // An equal time answers -1 and the key already there wins, which is why its value is still 0
    // and not 5 below.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 5)), -1);
    EXPECT_EQ(curve.AddKey(Keyframe(std::nanf(""), 5)), -1);
    ExpectTimes(curve, {0, 1, 2});
    EXPECT_EQ(curve.GetKey(1).value, 0.0f);

    // Keys 0 and 1 go and the one at time 2 stays. Starting from 0, a past-the-end index and a
    // count would give the same result, so this call does not tell them apart.
    curve.RemoveKeys(0, 2);
    ExpectTimes(curve, {2});
}

TEST(AnimationCurveEditing, RangeAndClosestKey)
{
    AnimationCurve empty;
    float first, last;
    // Without keys the range comes back inverted, so folding it into another range with min and
    // max leaves that range unchanged.
    empty.GetRange(first, last);
    EXPECT_EQ(first, std::numeric_limits<float>::infinity());
    EXPECT_EQ(last, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.FindClosestKeyIndex(1.0f), -1);

    AnimationCurve curve = CurveWithTimes({1, 2});
    curve.GetRange(first, last);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(last, 2.0f);
    // Time 1.5 is equally far from both keys and the tie goes to the earlier one. Time 1.6 is 0.4
    // from key 1 and 0.6 from key 0, and times outside the keys get the nearer end.
    struct { float time; int index; } cases[] = {{1.5f, 0}, {5.0f, 1}, {-3.0f, 0}, {1.6f, 1}};
    for (auto c : cases)
        EXPECT_EQ(curve.FindClosestKeyIndex(c.time), c.index) << c.time;
}

TEST(AnimationCurveEditing, WrapModesMapToStoredCodes)
{
    // Modes 1, 8 and 16 share the clamp code, so all three read back as 8: setting a mode and
    // reading it back does not always return the same number.
    struct { int scriptMode; int32_t code; int readBack; } cases[] = {
        {0, AnimationCurve::kWrapDefault, 0}, {1, AnimationCurve::kWrapClamp, 8}, {2, AnimationCurve::kWrapRepeat, 2},
        {4, AnimationCurve::kWrapPingPong, 4}, {8, AnimationCurve::kWrapClamp, 8}, {16, AnimationCurve::kWrapClamp, 8},
    };
    for (auto c : cases)
    {
        AnimationCurve curve;
        EXPECT_EQ(curve.GetPreInfinity(), 8);
        curve.SetPreInfinity(c.scriptMode);
        curve.SetPostInfinity(c.scriptMode);
        EXPECT_EQ(curve.GetPreInfinityCode(), c.code) << c.scriptMode;
        EXPECT_EQ(curve.GetPostInfinityCode(), c.code) << c.scriptMode;
        EXPECT_EQ(curve.GetPreInfinity(), c.readBack) << c.scriptMode;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.scriptMode;
        EXPECT_EQ(WrapCodeFromScriptMode(c.scriptMode), c.code) << c.scriptMode;
        EXPECT_EQ(ScriptModeFromWrapCode(c.code), c.readBack) << c.scriptMode;
    }
    // Stored codes outside the table come from old or damaged files; they clamp.
    for (int32_t code : {-1, 4, 7})
        EXPECT_EQ(ScriptModeFromWrapCode(code), 8) << code;
}

// A refused move must leave the curve as it was rather than lose the key.
TEST(AnimationCurveEditing, MoveKey)
{
    // In the first case 1.999995 is not equal to 2 but too near it, so the key keeps time 1, still
    // takes the new value and answers 1. Moving key 1 to 3 passes the key at 2, which drops to
    // index 1, so the answer is 2. A time that another key holds exactly answers -1.
    struct { int index; float to; int answer; std::initializer_list<float> times; } cases[] = {
        {1, 1.999995f, 1, {0, 1, 2}},
        {1, 0.5f, 1, {0, 0.5f, 2}},
        {1, 3.0f, 2, {0, 2, 3}},
        {1, 2.0f, -1, {0, 1, 2}},
        {2, 1.0f, -1, {0, 1, 2}},
        {0, 2.0f, -1, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve = CurveWithTimes({0, 1, 2});
        Keyframe key(c.to, 99.0f);
        EXPECT_EQ(curve.MoveKey(c.index, key), c.answer) << c.index << " to " << c.to;
        ExpectTimes(curve, c.times);
        // Here the key times equal their indices, so index times ten is the value a refused move
        // must leave; an accepted one must show 99, even where the time did not change.
        if (c.answer < 0)
            EXPECT_EQ(curve.GetKey(c.index).value, c.index * 10.0f);
        else
            EXPECT_EQ(curve.GetKey(c.answer).value, 99.0f);
    }
}

TEST(AnimationCurveEditing, ReplaceKeyInPlaceOrMoves)
{
    AnimationCurve curve = CurveWithTimes({0, 1, 2});
    EXPECT_EQ(curve.ReplaceKey(1, Keyframe(1.5f, 7.0f)), 1);
    ExpectTimes(curve, {0, 1.5f, 2});
    // Key 0 moves past both others, which shift down by one, so it ends at index 2.
    EXPECT_EQ(curve.ReplaceKey(0, Keyframe(3.0f, 7.0f)), 2);
    ExpectTimes(curve, {1.5f, 2, 3});
    // After the step above key 1 holds time 2, so the replacement is refused and key 0 stays at
    // 1.5 instead of being lost.
    EXPECT_EQ(curve.ReplaceKey(0, Keyframe(2.0f, 7.0f)), -1);
    ExpectTimes(curve, {1.5f, 2, 3});
}

TEST(AnimationCurveEditing, RemoveNonFiniteKeysLooksAtTimesAndValuesOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve curve;
    Keyframe keys[4] = {Keyframe(0, 0), Keyframe(std::nanf(""), 0), Keyframe(2, inf), Keyframe(3, 0)};
    // An infinite slope is a legal way to make a stepped segment, so this key has to survive while
    // the NaN time and the infinite value go.
    keys[3].inSlope = inf;
    // The keys are pushed straight into the array because AddKey would refuse the one with the NaN
    // time.
    for (const Keyframe& k : keys)
        curve.GetKeys().push_back(k);
    curve.RemoveNonFiniteKeys();
    ExpectTimes(curve, {0, 3});
}

TEST(AnimationCurveEditing, OffsetAndScaleKeepTheShape)
{
    // Each edit shows the source's value v at source time t as value(v) at time(t).
    struct Case
    {
        const char* name;
        void (*edit)(AnimationCurve&);
        float (*time)(float);
        float (*value)(float);
    } cases[] = {
        {"OffsetTimes", [](AnimationCurve& c) { c.OffsetTimes(1.5f); }, [](float t) { return t + 1.5f; }, [](float v) { return v; }},
        {"ScaleTimes", [](AnimationCurve& c) { c.ScaleTimes(2.0f); }, [](float t) { return t * 2.0f; }, [](float v) { return v; }},
        {"OffsetValues", [](AnimationCurve& c) { c.OffsetValues(-3.0f); }, [](float t) { return t; }, [](float v) { return v - 3.0f; }},
        {"ScaleValues", [](AnimationCurve& c) { c.ScaleValues(-0.5f); }, [](float t) { return t; }, [](float v) { return v * -0.5f; }},
    };
    AnimationCurve source;
    Keyframe a(0, 1), b(2, 4), c(3, 0);
    // Slopes other than zero expose an edit that changes only times or values: with times doubled,
    // this slope of 2 must act as 1 for the curve to pass through the same values.
    a.outSlope = 2;
    b.inSlope = b.outSlope = -1;
    for (const Keyframe& k : {a, b, c})
        source.AddKey(k);
    for (const Case& edit : cases)
    {
        AnimationCurve curve = source;
        // Evaluating first gives the edit a filled cache to drop; otherwise the validity check
        // below would prove nothing.
        curve.Evaluate(0.5f);
        edit.edit(curve);
        EXPECT_FALSE(curve.GetEvaluationCache().IsValid()) << edit.name;
        ASSERT_EQ(curve.GetKeyCount(), source.GetKeyCount());
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            EXPECT_FLOAT_EQ(curve.GetKey(i).time, edit.time(source.GetKey(i).time)) << edit.name << " key " << i;
        for (float t : {0.25f, 0.5f, 1.0f, 1.75f, 2.5f, 2.9f})
            EXPECT_NEAR(curve.Evaluate(edit.time(t)), edit.value(source.EvaluateWithoutCache(t)), 1e-5f) << edit.name << " at " << t;
    }
}

TEST(AnimationCurveEditing, ScaleTimesRefusesFactorsThatFoldOrReverseTheKeys)
{
    // Zero would put every key at time 0 and -1 would reverse their order. Infinity times the
    // first key's 0 is NaN, so neither it nor NaN leaves usable times.
    for (float factor : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        AnimationCurve curve = CurveWithTimes({0, 1, 2});
        LogCapture log;
        curve.ScaleTimes(factor);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << factor;
        ExpectTimes(curve, {0, 1, 2});
    }
}
