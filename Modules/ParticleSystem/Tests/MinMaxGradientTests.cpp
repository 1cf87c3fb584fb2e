// Particle colours: 8-bit mixing, four-lane gradient evaluation, hostile key counts and times,
// the mode dispatch and the older stored colours.
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Runs gradients and colours through the four-lane evaluators and compares the resulting 8-bit
// colours with expected values or with a scalar reference. Times and random values go in as one
// vector with a lane per particle, and come out as four colours in a Color32x4. The tests start
// with the 8-bit mix and the bare blend and fixed evaluators, then go through MinMaxGradient,
// whose mode decides which of these inputs matter. The last part writes and reads records,
// including an older layout that kept colours as bytes.
__m128 Lanes(float a, float b, float c, float d)
{
    return _mm_setr_ps(a, b, c, d);
}

// Exact equality on four channels, alpha included, with no tolerance for rounding.
bool Same(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::string Text(ColorRGBA32 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Red to blue in colour, opaque to clear in alpha.
Gradient RedToBlue()
{
    Gradient g;
    GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}
}

TEST(MinMaxGradient, Lerp8)
{
    struct Case { uint8_t a, b; float r; uint8_t expected; };
    // The mix stops one step short of the second colour: at full weight 0 to 255 gives 254, and
    // 255 to 0 gives 1. Weight 0 returns the first colour exactly, and equal inputs stay equal at
    // any weight.
    const Case cases[] = {
        {0, 255, 1.0f, 254},
        {255, 0, 1.0f, 1},
        {37, 200, 0.0f, 37},
        {0, 255, 0.5f, 127},
        {100, 100, 0.7f, 100},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 out = Lerp8(ColorRGBA32(c.a, c.a, c.a, c.a), ColorRGBA32(c.b, c.b, c.b, c.b), RandomToWeight(c.r));
        EXPECT_EQ(out.r, c.expected) << int(c.a) << " " << int(c.b) << " " << c.r;
        EXPECT_EQ(out.a, c.expected);
    }
}

TEST(MinMaxGradient, BlendMatchesTheScalarGradientWithinARounding)
{
    Gradient g = RedToBlue();
    Color32x4 out;
    // Two groups of four times, some below 0 or above 1. The evaluator has to hold those at the
    // end keys itself, while the scalar call below gets a clamped time.
    const float times[] = {-0.5f, 0.0f, 0.3f, 0.5f, 0.77f, 1.0f, 1.5f, 0.123f};
    for (int i = 0; i < 8; i += 4)
    {
        EvaluateGradientBlend4(&out, g, _mm_loadu_ps(times + i));
        for (int lane = 0; lane < 4; ++lane)
        {
            ColorRGBA32 expected = ColorToRGBA8(g.Evaluate(std::clamp(times[i + lane], 0.0f, 1.0f)));
            ColorRGBA32 got = out.lanes[lane];
            // The differences are summed, so at most one of the three channels may be off, and by
            // one step. Green is left out because both keys have it at 0.
            EXPECT_LE(std::abs(int(got.r) - int(expected.r)) + std::abs(int(got.b) - int(expected.b)) + std::abs(int(got.a) - int(expected.a)), 1)
                << times[i + lane] << " " << Text(got) << " vs " << Text(expected);
        }
    }
}

namespace
{
// The per-lane rule, one lane at a time: scaled time held within the keys, then the first key at
// or after it (blend from 1, fixed from 0), interpolated in blend mode.
float ReferenceSet(const Gradient& g, bool alpha, int channel, float t, bool blend)
{
    // Counts are capped at the eight keys a gradient can hold. With fewer than two keys the
    // channel is 1 whatever the key says, which gives white and opaque.
    int count = std::min(alpha ? g.GetNumAlphaKeys() : g.GetNumColorKeys(), 8);
    if (count < 2)
        return 1.0f;
    auto time = [&](int i) { return float(alpha ? g.GetAlphaTime(i) : g.GetColorTime(i)); };
    // Alpha values sit in channel 3 of the same key array that holds the colours, while their
    // times are kept separately.
    auto value = [&](int i) { return g.GetKey(i)[channel]; };
    // Key times are 16-bit steps, so t is scaled by 65535. NaN is replaced first, because it would
    // fail each comparison that follows.
    float T = std::isnan(t) ? 0.0f : t * 65535.0f;
    // The upper bound is at least the first key's time, so the range stays valid even if the last
    // key's time is earlier.
    T = std::min(std::max(T, time(0)), std::max(time(0), time(count - 1)));
    // Blending reads key i - 1, so it must start at 1. Fixed mode reads key i alone and can start
    // at 0.
    int i = blend ? 1 : 0;
    while (i < count - 1 && T > time(i))
        ++i;
    if (!blend)
        return value(i);
    // The floor on the divisor avoids dividing by zero when neighbouring keys share a time, and
    // the outer min keeps the fraction from passing 1.
    float f = std::min((T - time(i - 1)) / std::max(time(i) - time(i - 1), 1e-6f), 1.0f);
    return value(i - 1) + (value(i) - value(i - 1)) * f;
}
}

TEST(MinMaxGradient, FourLanesFollowTheRuleExactly)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 200; ++round)
    {
        Gradient g;
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        // The two counts step at different rates, so the first 64 rounds pair every colour count
        // from 1 to 8 with every alpha count.
        int colorCount = 1 + round % 8, alphaCount = 1 + (round / 8) % 8;
        for (int i = 0; i < 8; ++i)
        {
            // Red runs from -0.1 to 1.1, so the conversion to bytes has to clamp at both ends.
            colors[i] = {ColorRGBAf(unit(generator) * 1.2f - 0.1f, unit(generator), unit(generator), 1), unit(generator)};
            alphas[i] = {unit(generator), unit(generator)};
        }
        g.SetKeys(colors, colorCount, alphas, alphaCount);
        // Sets the counts directly after the keys, so that a count of one is tested as such.
        g.SetNumKeys(colorCount, alphaCount);
        // The lanes mix times outside 0 to 1, a NaN in every fifth round, and the exact values 0,
        // 0.5 and 1.
        alignas(16) float times[4] = {unit(generator) * 1.4f - 0.2f, unit(generator), round % 5 == 0 ? NAN : unit(generator), float(round % 3) * 0.5f};
        for (bool blend : {true, false})
        {
            Color32x4 out;
            if (blend)
                EvaluateGradientBlend4(&out, g, _mm_load_ps(times));
            else
                EvaluateGradientFixed4(&out, g, _mm_load_ps(times));
            for (int lane = 0; lane < 4; ++lane)
            {
                ColorRGBAf expected(ReferenceSet(g, false, 0, times[lane], blend), ReferenceSet(g, false, 1, times[lane], blend),
                    ReferenceSet(g, false, 2, times[lane], blend), ReferenceSet(g, true, 3, times[lane], blend));
                // Unlike the comparison with Gradient::Evaluate above, no rounding difference is
                // allowed here.
                ASSERT_TRUE(Same(out.lanes[lane], ColorToRGBA8(expected)))
                    << "round " << round << " lane " << lane << " blend " << blend << ": " << Text(out.lanes[lane]) << " vs " << Text(ColorToRGBA8(expected));
            }
        }
    }
}

TEST(MinMaxGradient, SpecialKeySets)
{
    // One colour key: white whatever its colour; one alpha key: opaque.
    Gradient single;
    GradientColorKey color = {ColorRGBAf(1, 0, 0, 1), 0.5f};
    GradientAlphaKey alpha = {0.25f, 0.5f};
    single.SetKeys(&color, 1, &alpha, 1);
    single.SetNumKeys(1, 1);
    Color32x4 out;
    EvaluateGradientBlend4(&out, single, Lanes(0, 0.3f, 0.7f, 1));
    for (ColorRGBA32 c : out.lanes)
        EXPECT_TRUE(Same(c, ColorRGBA32(255, 255, 255, 255))) << Text(c);

    // Two keys at one time: the colour jumps there.
    Gradient jump;
    GradientColorKey colors[4] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 0.5f}, {ColorRGBAf(1, 1, 1, 1), 0.5f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    jump.SetKeys(colors, 4, alphas, 2);
    // Both keys at 0.5 must survive SetKeys, as merging them would turn the jump into a ramp.
    ASSERT_EQ(jump.GetNumColorKeys(), 4);
    // Time 0.5 scales to 32767.5 and still takes the black key, while 0.5001 scales to about
    // 32774, is past both middle keys and gives white.
    EvaluateGradientBlend4(&out, jump, Lanes(0.49f, 0.5f, 0.5001f, 0.51f));
    EXPECT_EQ(out.lanes[0].r, 0);
    EXPECT_EQ(out.lanes[1].r, 0);
    EXPECT_EQ(out.lanes[2].r, 255);
    EXPECT_EQ(out.lanes[3].r, 255);

    // Fixed mode: a time on a key takes that key, just above it the next one.
    Gradient fixed = RedToBlue();
    fixed.SetMode(kGradientModeFixed);
    // 0.00001 scales to about 0.66, already above the first key's time of 0, so it takes the
    // second key for colour and alpha alike.
    EvaluateGradientFixed4(&out, fixed, Lanes(0.0f, 0.00001f, 0.5f, 1.0f));
    EXPECT_TRUE(Same(out.lanes[0], ColorRGBA32(255, 0, 0, 255))) << Text(out.lanes[0]);
    EXPECT_TRUE(Same(out.lanes[1], ColorRGBA32(0, 0, 255, 0))) << Text(out.lanes[1]);
    EXPECT_TRUE(Same(out.lanes[3], ColorRGBA32(0, 0, 255, 0))) << Text(out.lanes[3]);
}

TEST(MinMaxGradient, HostileCountsAndTimesStayInsideTheKeys)
{
    Gradient g = RedToBlue();
    // Counts as a corrupt record could hold them (the byte fields follow the keys and the times).
    const size_t countsOffset = sizeof(ColorRGBAf) * Gradient::kMaxKeys + 2 * sizeof(uint16_t) * Gradient::kMaxKeys;
    uint8_t counts[2] = {200, 200};
    // Writes the counts straight into the object, so this offset must follow any change to the
    // order or size of Gradient's fields.
    std::memcpy(reinterpret_cast<uint8_t*>(&g) + countsOffset, counts, 2);
    ASSERT_EQ(g.GetNumColorKeys(), 200);
    ASSERT_EQ(g.GetNumAlphaKeys(), 200);
    Color32x4 out;
    // The colours are not compared. The point is that a count of 200 and a time of 2 must not lead
    // to reads past the eighth key.
    EvaluateGradientBlend4(&out, g, Lanes(0.2f, 0.6f, 1.0f, 2.0f));
    EvaluateGradientFixed4(&out, g, Lanes(0.2f, 0.6f, 1.0f, 2.0f));

    // A NaN time reads as 0: the first key's colour.
    Gradient plain = RedToBlue();
    EvaluateGradientBlend4(&out, plain, Lanes(NAN, NAN, 0.0f, NAN));
    for (ColorRGBA32 c : out.lanes)
        EXPECT_TRUE(Same(c, ColorRGBA32(255, 0, 0, 255))) << Text(c);
}

TEST(MinMaxGradient, ModesDispatch)
{
    MinMaxGradient g;
    g.Reset(kGradientModeRandomBetweenColors);
    g.GetMinColor() = ColorRGBAf(0, 0, 0, 0);
    // Components outside 0 to 1 are clamped when turned into bytes: 2 becomes 255 and -1 becomes
    // 0.
    g.GetMaxColor() = ColorRGBAf(1, 2, -1, 1);
    Color32x4 out;
    g.Evaluate4(&out, Lanes(0.9f, 0.9f, 0.9f, 0.9f), Lanes(0, 1, 0.5f, 0));
    EXPECT_TRUE(Same(out.lanes[0], ColorRGBA32(0, 0, 0, 0)));
    // At random value 1 the mix from 0 to 255 stops at 254, as in the Lerp8 test.
    EXPECT_TRUE(Same(out.lanes[1], ColorRGBA32(254, 254, 0, 254))) << Text(out.lanes[1]);

    g.SetMode(kGradientModeColor);
    // A single colour uses neither time nor random value, so NaN in both does no harm. No mix
    // takes place, hence 255 and not 254.
    g.Evaluate4(&out, Lanes(NAN, 0, 0, 0), Lanes(NAN, 0, 0, 0));
    for (ColorRGBA32 c : out.lanes)
        EXPECT_TRUE(Same(c, ColorRGBA32(255, 255, 0, 255)));

    // Random colour from one gradient ignores the time.
    g.SetMode(kGradientModeRandomColor);
    g.EditMaxGradient() = RedToBlue();
    // The times differ and the random values are equal, so equal colours show that the random
    // value alone picks the place in the gradient.
    g.Evaluate4(&out, Lanes(0, 0.3f, 0.6f, 1), Lanes(0.25f, 0.25f, 0.25f, 0.25f));
    for (ColorRGBA32 c : out.lanes)
        EXPECT_TRUE(Same(c, out.lanes[0]));

    // Random between gradients mixes the two sides per lane.
    g.SetMode(kGradientModeRandomBetweenGradients);
    // Nothing in this test sets a min gradient, so switching the mode has to provide one. Its
    // default is opaque white, as lane 0 shows.
    ASSERT_NE(g.GetMinGradient(), nullptr);
    g.Evaluate4(&out, Lanes(0, 0, 1, 1), Lanes(0, 1, 0, 1));
    EXPECT_TRUE(Same(out.lanes[0], ColorRGBA32(255, 255, 255, 255))) << Text(out.lanes[0]);
    // White mixed fully towards red: the channels going from 255 to 0 end at 1, and those already
    // equal stay at 255.
    EXPECT_TRUE(Same(out.lanes[1], ColorRGBA32(255, 1, 1, 255))) << Text(out.lanes[1]);
    EXPECT_TRUE(Same(out.lanes[3], ColorRGBA32(1, 1, 255, 1))) << Text(out.lanes[3]);
}

namespace
{
// The older stored form: colours as one "rgba" word each.
struct VersionOneGradient
{
    uint16_t minMaxState = 0;
    ColorRGBA32 minColor = ColorRGBA32(0, 0, 0, 0);
    ColorRGBA32 maxColor = ColorRGBA32(255, 0, 0, 255);
    Gradient maxGradient;
    Gradient minGradient;
    // Serialized under the name MinMaxGradient, so the reader treats it as an older record of that
    // type.
    DECLARE_SERIALIZE_NO_PPTR(MinMaxGradient)
};
template<class TransferFunction>
void VersionOneGradient::Transfer(TransferFunction& transfer)
{
    // Version 1 tells the reader that the two colours are bytes and have to be converted to
    // floats.
    transfer.SetVersion(1);
    TRANSFER(minMaxState);
    // The 2-byte state is padded so that the colours after it start on a 4-byte boundary.
    transfer.Align();
    TRANSFER(minColor);
    TRANSFER(maxColor);
    TRANSFER(maxGradient);
    TRANSFER(minGradient);
}
}

TEST(MinMaxGradient, StoredFormsRoundTripAndVersionOneColoursReadAsBytes)
{
    VersionOneGradient stored;
    MinMaxGradient back;
    ASSERT_TRUE(SafeReadInto(stored, back, "MinMaxGradient"));
    // Byte 255 must become exactly 1 and byte 0 exactly 0, since the colours are compared without
    // tolerance.
    EXPECT_TRUE(back.GetMaxColor() == ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(back.GetMinColor() == ColorRGBAf(0, 0, 0, 0));

    MinMaxGradient g;
    g.Reset(kGradientModeRandomBetweenGradients);
    // The min colour is not used in this mode but must still be written and read back, so that
    // changing the mode later finds it.
    g.GetMinColor() = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    g.EditMaxGradient() = RedToBlue();
    dynamic_array<uint8_t> bytes = WriteBinary(g);
    MinMaxGradient read;
    ASSERT_TRUE(ReadBinary(bytes, read));
    EXPECT_EQ(read.GetMode(), kGradientModeRandomBetweenGradients);
    EXPECT_TRUE(read.GetMinColor() == g.GetMinColor());
    // Compares the gradients by value, through the pointers, because each object has its own.
    EXPECT_TRUE(*read.GetMaxGradient() == *g.GetMaxGradient());
}
