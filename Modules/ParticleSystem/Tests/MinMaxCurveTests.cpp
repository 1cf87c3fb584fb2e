// Particle property values: modes, the random value, four-lane evaluation against a double
// reference, ranges, and the stored form.
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Hermite interpolation of a key pair in double precision, clamped outside the keys.
double ReferenceCurve(const AnimationCurve& curve, double t)
{
    // The key count is tested before any key is read, so a curve without keys gives 0.
    int n = curve.GetKeyCount();
    if (n == 0)
        return 0.0;
    if (t <= curve.GetKey(0).time || n == 1)
        return curve.GetKey(0).value;
    if (t >= curve.GetKey(n - 1).time)
        return curve.GetKey(n - 1).value;
    // Finds the segment with left time <= t < right time. The checks above put t strictly between
    // the first and last key, so the search ends in range and dx is above zero even when two keys
    // share a time.
    int i = 0;
    while (!(t < curve.GetKey(i + 1).time))
        ++i;
    const Keyframe& l = curve.GetKey(i);
    const Keyframe& r = curve.GetKey(i + 1);
    double dx = double(r.time) - l.time;
    double s = (t - l.time) / dx;
    double s2 = s * s, s3 = s2 * s;
    // The slopes are per unit of time while s runs from 0 to 1 across the segment, so both slope
    // terms are multiplied by dx.
    return (2 * s3 - 3 * s2 + 1) * l.value + (s3 - 2 * s2 + s) * dx * l.outSlope + (-2 * s3 + 3 * s2) * r.value + (s3 - s2) * dx * r.inSlope;
}

// The scalar plays two parts: in the constant modes it is the value or the upper end, in the curve
// modes it multiplies the curve. With constants -3 and 7, r = 0.5 gives -3 + 10 * 0.5 = 2.
double ReferenceMinMax(const MinMaxCurve& c, double t, double r)
{
    double scalar = c.GetScalar();
    switch (c.GetMode())
    {
        case kCurveModeConstant: return scalar;
        case kCurveModeRandomBetweenConstants: return c.GetMinScalar() + (scalar - c.GetMinScalar()) * r;
        case kCurveModeCurve: return ReferenceCurve(c.GetMaxCurveRecord()->curve, t) * scalar;
        default:
        {
            // Both curves share the one scalar, and the random value mixes the scaled results.
            double lo = ReferenceCurve(c.GetMinCurveRecord()->curve, t) * scalar;
            double hi = ReferenceCurve(c.GetMaxCurveRecord()->curve, t) * scalar;
            return lo + (hi - lo) * r;
        }
    }
}

using particle_samples::Key;
using particle_samples::SetKeys;

// Passing true for general asks for curves that do not fit the optimized form, so that both
// evaluation paths can be run with the same scalars.
MinMaxCurve MakeCurve(MinMaxCurveMode mode, bool general)
{
    return particle_samples::MakeCurve(mode, general, 2.5f, -1.25f);
}

float Lane(__m128 v, int i)
{
    // _mm_store_ps needs a 16-byte aligned target, so the alignas must stay.
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}
}

// Pins exact random values, because a change to the generator would alter the look of every effect
// that uses it.
TEST(MinMaxCurve, ParticleRandomValues)
{
    const float expected[4] = {0.2516508f, 0.9360644f, 0.4596905f, 0.5123623f};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(ParticleRandom01(0u, 0x3FB09A55u + k), expected[k]) << k;
    // The largest 23-bit word maps to exactly 1 and zero to exactly 0, so both ends of a random
    // range can be reached, as the constants 7 and -3 below confirm.
    EXPECT_EQ(RandomWordToUnit(0x7FFFFFu), 1.0f);
    EXPECT_EQ(RandomWordToUnit(0u), 0.0f);

    MinMaxCurve constants;
    constants.Reset(kCurveModeRandomBetweenConstants, 7.0f);
    constants.SetMinScalar(-3.0f);
    EXPECT_EQ(constants.Evaluate(0.3f, RandomWordToUnit(0x7FFFFFu)), 7.0f);
    EXPECT_EQ(constants.Evaluate(0.3f, RandomWordToUnit(0u)), -3.0f);
}

TEST(MinMaxCurve, ModesMatchTheDoubleReferenceAndFourLanesMatchOneLane)
{
    // A fixed generator seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937 generator(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int general = 0; general < 2; ++general)
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            MinMaxCurve c = MakeCurve(MinMaxCurveMode(mode), general != 0);
            // The constant modes do not count as optimized, whichever kind of curve was asked for.
            EXPECT_EQ(c.IsOptimized(), MinMaxCurve::IsCurveMode(mode) && !general) << mode;
            // 1250 rounds of four lanes give 5000 samples for each mode and curve kind.
            for (int i = 0; i < 10000 / 8; ++i)
            {
                alignas(16) float t[4], r[4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    t[lane] = unit(generator);
                    r[lane] = unit(generator);
                }
                __m128 four = c.Evaluate4(_mm_load_ps(t), _mm_load_ps(r));
                for (int lane = 0; lane < 4; ++lane)
                {
                    float one = c.Evaluate(t[lane], r[lane]);
                    // The double reference allows a small tolerance, since the code under test
                    // works in single precision.
                    ASSERT_NEAR(one, ReferenceMinMax(c, t[lane], r[lane]), 1e-5) << "mode " << mode << " general " << general << " t " << t[lane];
                    float fromFour = Lane(four, lane);
                    // One lane and four lanes must agree bit for bit, so that a particle gets the
                    // same value from either path. Comparing bytes also tells 0 from -0.
                    ASSERT_EQ(std::memcmp(&one, &fromFour, 4), 0) << "mode " << mode << " t " << t[lane];
                }
            }
        }
    }
}

TEST(MinMaxCurve, CurvesThatDoNotFitUseTheKeyframedCurve)
{
    struct Case { const char* name; std::initializer_list<Keyframe> keys; };
    // One case has too many keys, the other starts its first key slightly after time 0. Either is
    // enough to rule out the optimized form.
    const Case cases[] = {
        {"four keys", {Key(0, 0, 0, 0), Key(0.3f, 1, 0, 0), Key(0.6f, 2, 0, 0), Key(1, 0, 0, 0)}},
        {"first key at 0.001", {Key(0.001f, 1, 0, 0), Key(1, 3, 0, 0)}},
    };
    for (const Case& k : cases)
    {
        MinMaxCurve c;
        c.Reset(kCurveModeCurve, 1.5f);
        SetKeys(c.EditMaxCurve(), k.keys);
        // Keys changed through EditMaxCurve leave the stored form out of date, so
        // CalculateIsOptimized has to run before the curve is evaluated.
        EXPECT_FALSE(c.CalculateIsOptimized()) << k.name;
        AnimationCurve copy = c.EditMaxCurve();
        for (float t : {0.0f, 0.25f, 0.5f, 0.999f})
            EXPECT_EQ(c.Evaluate(t, 0.0f), copy.Evaluate(t) * 1.5f) << k.name;
    }
    MinMaxCurve empty;
    empty.Reset(kCurveModeCurve, 4.0f);
    // A curve without keys still counts as optimized and gives 0, even though the scalar is 4.
    empty.EditMaxCurve().GetKeys().clear();
    EXPECT_TRUE(empty.CalculateIsOptimized());
    EXPECT_EQ(empty.Evaluate(0.5f, 0.0f), 0.0f);
}

TEST(MinMaxCurve, GeneralCurvesEqualTheKeyframedCurveEverywhere)
{
    // Inside the keys the stored segments answer; on key times, outside the keys (wrapped or held)
    // and for keys out of order the curve itself does. Every answer must be the curve's own.
    struct Case { const char* name; int pre, post; bool disorder; };
    const Case cases[] = {{"clamped", 8, 8, false}, {"looped", 2, 4, false}, {"keys out of order", 8, 8, true}};
    for (const Case& k : cases)
    {
        MinMaxCurve c;
        c.Reset(kCurveModeCurve, 1.5f);
        // Five keys at uneven times rule out the two-piece form, and unequal in and out slopes at
        // 0.8 make a wrong choice of segment visible there.
        SetKeys(c.EditMaxCurve(), {Key(0.1f, 0, 0, 1), Key(0.2f, 1, 2, 2), Key(0.5f, -0.5f, 0, 0), Key(0.8f, 0.3f, 1, -1), Key(0.9f, 1, 0, 0)});
        c.EditMaxCurve().SetPreInfinity(k.pre);
        c.EditMaxCurve().SetPostInfinity(k.post);
        // After the swap the key times run 0.1, 0.5, 0.2, 0.8, 0.9, so a search that expects
        // rising times can land on a different segment than the curve's own search.
        if (k.disorder)
            std::swap(c.EditMaxCurve().GetKeys()[1], c.EditMaxCurve().GetKeys()[2]);
        ASSERT_FALSE(c.CalculateIsOptimized());
        AnimationCurve copy = c.EditMaxCurve();
        // The times cover each key exactly, points inside the segments, and points before 0.1 and
        // after 0.9, where the infinity settings decide the answer.
        for (float t : {-0.3f, 0.0f, 0.1f, 0.15f, 0.2f, 0.35f, 0.5f, 0.79f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.7f})
        {
            float expected = copy.Evaluate(t) * 1.5f;
            float got = c.Evaluate(t, 0.0f);
            // Comparing bits leaves no room for rounding, so the stored segments have to do the
            // same arithmetic as the curve.
            EXPECT_EQ(std::memcmp(&expected, &got, 4), 0) << k.name << " t " << t << ": " << got << " vs " << expected;
        }
    }
}

TEST(MinMaxCurve, ModeSwitchKeepsKeysAndResetReplacesThem)
{
    MinMaxCurve c;
    c.Reset(kCurveModeCurve, 0.0f);
    SetKeys(c.EditMaxCurve(), {Key(0, 5, 0, 0), Key(1, 6, 0, 0)});
    // Going to constant and back must not touch the keys: the first key still holds 5 afterwards.
    c.SetMode(kCurveModeConstant);
    c.SetMode(kCurveModeCurve);
    EXPECT_EQ(c.GetMaxCurve()->GetKey(0).value, 5.0f);
    // Reset discards the edited keys and puts back a ramp from 0 to 1 with slope 1. The scalar 2
    // is kept apart and does not change the key values.
    c.Reset(kCurveModeCurve, 2.0f);
    EXPECT_EQ(c.GetMaxCurve()->GetKey(1).value, 1.0f);
    EXPECT_EQ(c.GetMaxCurve()->GetKey(0).outSlope, 1.0f);

    // Flat defaults follow the scalar: 0 at or below 1e-6, else 1.
    MinMaxCurve tiny, big;
    // The limit itself belongs to the zero side, so 1e-6 gives a flat 0 and 2e-6 a flat 1.
    tiny.Reset(kCurveModeConstant, 1e-6f);
    big.Reset(kCurveModeConstant, 2e-6f);
    EXPECT_EQ(tiny.EditMaxCurve().GetKey(0).value, 0.0f);
    EXPECT_EQ(big.EditMaxCurve().GetKey(0).value, 1.0f);
}

TEST(MinMaxCurve, RandomCurvesWithUnfittingMaxNeverBuildTheMinForm)
{
    MinMaxCurve c;
    c.Reset(kCurveModeRandomBetweenCurves, 1.0f);
    // Four keys keep the max curve from fitting. The check stops there and leaves the min record's
    // optimized form as it was, so that form must not be used while CalculateIsOptimized returns
    // false.
    SetKeys(c.EditMaxCurve(), {Key(0, 0, 0, 0), Key(0.3f, 1, 0, 0), Key(0.6f, 2, 0, 0), Key(1, 0, 0, 0)});
    SetKeys(c.EditMinCurve(), {Key(0, 9, 0, 0)});
    EXPECT_FALSE(c.CalculateIsOptimized());
    // Still the unit ramp's form from the reset, not the constant 9.
    EXPECT_EQ(c.GetMinCurveRecord()->optimized.segmentA[3], 0.0f);
}

TEST(MinMaxCurve, Ranges)
{
    struct Case { MinMaxCurveMode mode; float minScalar, scalar; float lo, hi; float dlo, dhi; };
    // A constant c integrated twice from time 0 reaches c / 2 at time 1, so 5 gives 2.5 and the
    // random range 1 to 3 gives 0.5 to 1.5. The fourth case swaps the two constants and must still
    // come out in order.
    const Case cases[] = {
        {kCurveModeConstant, 0, 5, 0, 5, 0, 2.5f},
        {kCurveModeConstant, 0, -2, -2, 0, -1, 0},
        {kCurveModeRandomBetweenConstants, 1, 3, 1, 3, 0.5f, 1.5f},
        {kCurveModeRandomBetweenConstants, 3, 1, 1, 3, 0.5f, 1.5f},
    };
    for (const Case& k : cases)
    {
        MinMaxCurve c;
        c.Reset(k.mode, k.scalar);
        c.SetMinScalar(k.minScalar);
        __m128 range = c.FindMinMax();
        EXPECT_EQ(Lane(range, 0), k.lo);
        EXPECT_EQ(Lane(range, 1), k.hi);
        // Lane 2 repeats the low end.
        EXPECT_EQ(Lane(range, 2), k.lo);
        CurveRange twice = c.FindMinMaxDoubleIntegrated();
        EXPECT_EQ(twice.min, k.dlo);
        EXPECT_EQ(twice.max, k.dhi);
    }

    // A negative scalar keeps the ends in key order.
    MinMaxCurve ramp;
    ramp.Reset(kCurveModeCurve, -2.0f);
    __m128 range = ramp.FindMinMax();
    EXPECT_EQ(Lane(range, 0), 0.0f);
    // The low lane holds 0 and the high lane -2, so callers of FindMinMax cannot assume that lane
    // 0 is the smaller value.
    EXPECT_EQ(Lane(range, 1), -2.0f);

    // The unit ramp times 2 integrates to t², double-integrates to t³/3.
    MinMaxCurve doubled;
    ASSERT_TRUE(doubled.Reset(kCurveModeCurve, 2.0f));
    CurveRange once = doubled.FindMinMaxIntegrated();
    EXPECT_NEAR(once.min, 0.0f, 1e-6f);
    EXPECT_NEAR(once.max, 1.0f, 1e-5f);
    EXPECT_NEAR(doubled.FindMinMaxDoubleIntegrated().max, 1.0f / 3.0f, 1e-5f);

    // Keyless curves evaluate to 0 and so range over 0 alone.
    MinMaxCurve keyless;
    keyless.Reset(kCurveModeCurve, 0.0f);
    keyless.EditMaxCurve().GetKeys().clear();
    range = keyless.FindMinMax();
    EXPECT_EQ(Lane(range, 0), 0.0f);
    EXPECT_EQ(Lane(range, 1), 0.0f);

    // The general form serves the same query when the curve does not fit the two-piece form.
    MinMaxCurve general = MakeCurve(kCurveModeCurve, true);
    CurveRange integrated = general.FindMinMaxIntegrated();
    // No exact values are known here, so the check asks for finite ends in the right order.
    EXPECT_TRUE(std::isfinite(integrated.min) && std::isfinite(integrated.max));
    EXPECT_LT(integrated.min, integrated.max);
}

// The size adds up as a 2-byte mode, 2 bytes of padding, two 4-byte scalars and two curves of 16
// bytes: 4 + 8 + 32 = 44. A change in this total would break stored data.
TEST(MinMaxCurve, ConstantStreamsAsFortyFourBytes)
{
    MinMaxCurve c;
    c.Reset(kCurveModeConstant, 2.0f);
    c.SetMinScalar(-1.0f);
    dynamic_array<uint8_t> bytes = WriteBinary(c);
    ASSERT_EQ(bytes.size(), 44u);
    const uint8_t head[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 4), 0);
    float scalar, minScalar;
    std::memcpy(&scalar, bytes.data() + 4, 4);
    std::memcpy(&minScalar, bytes.data() + 8, 4);
    EXPECT_EQ(scalar, 2.0f);
    EXPECT_EQ(minScalar, -1.0f);
    for (int curve = 0; curve < 2; ++curve)
    {
        int32_t words[4];
        // The curves start at bytes 12 and 28. Their first word, the key count, is 0 because
        // constant mode stores no keys.
        std::memcpy(words, bytes.data() + 12 + curve * 16, 16);
        EXPECT_EQ(words[0], 0);
        EXPECT_EQ(words[1], 2);
        EXPECT_EQ(words[2], 2);
        EXPECT_EQ(words[3], 4);
    }

    MinMaxCurve back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.GetScalar(), 2.0f);
    EXPECT_EQ(back.GetMinScalar(), -1.0f);
}

TEST(MinMaxCurve, CurveModesRoundTripAndRebuildTheirForms)
{
    MinMaxCurve stored = MakeCurve(kCurveModeRandomBetweenCurves, false);
    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    MinMaxCurve back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    // CalculateIsOptimized is not called after the read, so reading itself has to rebuild the
    // optimized form.
    EXPECT_TRUE(back.IsOptimized());
    for (float t : {0.1f, 0.4f, 0.9f})
        EXPECT_EQ(back.Evaluate(t, 0.3f), stored.Evaluate(t, 0.3f));
}

TEST(MinMaxCurve, HostileStreamsFailOrFallBack)
{
    // A key count of 2^31 fails the read with one error, before anything is allocated for it.
    {
        MinMaxCurve c;
        c.Reset(kCurveModeCurve, 1.0f);
        dynamic_array<uint8_t> bytes = WriteBinary(c);
        int32_t huge = int32_t(0x80000000u);
        // Byte 12 is where the first curve's key count begins, after the mode, its padding and the
        // two scalars. As a signed number the new count is negative.
        std::memcpy(bytes.data() + 12, &huge, 4);
        LogCapture log;
        MinMaxCurve back;
        EXPECT_FALSE(ReadBinary(bytes, back));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    }
    // An unknown mode reads as constant with one warning.
    {
        MinMaxCurve c;
        c.Reset(kCurveModeConstant, 4.0f);
        dynamic_array<uint8_t> bytes = WriteBinary(c);
        // The mode is a 16-bit value with its low byte first, so this turns 0 into 9, outside the
        // four modes 0 to 3. The scalar after it is still read and gives 4.
        bytes[0] = 9;
        LogCapture log;
        MinMaxCurve back;
        ASSERT_TRUE(ReadBinary(bytes, back));
        EXPECT_EQ(back.GetMode(), kCurveModeConstant);
        EXPECT_EQ(back.Evaluate(0.5f, 0.5f), 4.0f);
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    }
}

namespace
{
// The older stored form: mode 3's two constants kept as the first keys of the two curves.
struct VersionOneCurve
{
    // State 3 stands for two random constants, and the scalar 4 multiplies the first key of each
    // curve.
    uint16_t minMaxState = 3;
    float scalar = 4.0f;
    float minScalar = 0.0f;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
    // Serialized under the name MinMaxCurve, so the data is taken for an older record of the real
    // type.
    DECLARE_SERIALIZE_NO_PPTR(MinMaxCurve)
};
template<class TransferFunction>
void VersionOneCurve::Transfer(TransferFunction& transfer)
{
    // The version number tells the reader to take the constants from the curves instead of
    // trusting the stored minScalar.
    transfer.SetVersion(1);
    TRANSFER(minMaxState);
    // Pads the 2-byte state so that the floats after it start on a 4-byte boundary.
    transfer.Align();
    TRANSFER(scalar);
    TRANSFER(minScalar);
    TRANSFER(maxCurve);
    TRANSFER(minCurve);
}
}

TEST(MinMaxCurve, VersionOneConstantsComeFromTheCurves)
{
    VersionOneCurve stored;
    stored.minCurve.AddKey(Keyframe(0.0f, 0.5f));
    stored.maxCurve.AddKey(Keyframe(0.0f, 2.0f));
    MinMaxCurve back;
    ASSERT_TRUE(SafeReadInto(stored, back, "MinMaxCurve"));
    EXPECT_EQ(back.GetMode(), kCurveModeRandomBetweenConstants);
    // The min key 0.5 times the scalar 4 gives 2, and the max key 2 times 4 gives 8. The stored
    // minScalar of 0 is not used.
    EXPECT_EQ(back.GetMinScalar(), 2.0f);
    EXPECT_EQ(back.GetScalar(), 8.0f);

    // With no first key to read, both constants become 0 in spite of the scalar 4.
    VersionOneCurve keyless;
    MinMaxCurve zero;
    ASSERT_TRUE(SafeReadInto(keyless, zero, "MinMaxCurve"));
    EXPECT_EQ(zero.GetMinScalar(), 0.0f);
    EXPECT_EQ(zero.GetScalar(), 0.0f);
}
