// Setting gradient keys, evaluating them, and the compact table built from them.
#include "Runtime/Animation/CompactGradient.h"
#include "Runtime/Animation/Gradient.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
const ColorRGBAf kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1);

void ExpectColor(const ColorRGBAf& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.r, r, 1e-4f);
    EXPECT_NEAR(c.g, g, 1e-4f);
    EXPECT_NEAR(c.b, b, 1e-4f);
    EXPECT_NEAR(c.a, a, 1e-4f);
}
}

TEST(GradientKeys, SetColorKeys)
{
    struct Case
    {
        // Input times in the order given, and beside them the expected 16-bit times in ascending
        // order. A time is clamped to 0..1 and scaled by 65535 with rounding: 0.5 becomes 32768,
        // and -1 and 2 become 0 and 65535. Fewer than two keys give the two ends of the range, and
        // NaN counts as 0. Of ten keys the first eight given are kept and then sorted, so 0.1 and
        // 0.0 drop out and 0.2 (13107) comes first.
        std::vector<float> times;
        std::vector<uint16_t> stored;
    } cases[] = {
        {{}, {0, 65535}},
        {{0.3f}, {0, 65535}},
        {{-1.0f, 2.0f, 0.5f}, {0, 32768, 65535}},
        {{std::nanf(""), 1.0f}, {0, 65535}},
        {{0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f}, {13107, 19661, 26214, 32768, 39321, 45875, 52428, 58982}},
    };
    for (const Case& c : cases)
    {
        Gradient gradient;
        gradient.GetKey(0) = ColorRGBAf(0.25f, 0.25f, 0.25f, 0.5f);
        std::vector<GradientColorKey> keys;
        // Red carries the key's own time, which lets the check below tell whether colours were
        // sorted along with their times.
        for (size_t i = 0; i < c.times.size(); ++i)
            keys.push_back({ColorRGBAf(c.times[i], float(i), 0, 0), c.times[i]});
        gradient.SetColorKeys(keys.data(), int(keys.size()));
        ASSERT_EQ(gradient.GetNumColorKeys(), int(c.stored.size())) << c.times.size();
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(gradient.GetColorTime(int(i)), c.stored[i]) << c.times.size() << " " << i;
        // Each colour travels with its time; the alpha channel stays where it was.
        if (c.times.size() >= 2 && !std::isnan(c.times[0]))
        {
            for (int i = 0; i < gradient.GetNumColorKeys(); ++i)
                EXPECT_EQ(uint16_t(std::clamp(gradient.GetKey(i).r, 0.0f, 1.0f) * 65535.0f + 0.5f), gradient.GetColorTime(i)) << i;
        }
        EXPECT_EQ(gradient.GetKey(0).a, 0.5f);
    }

    // Without keys, key 1 takes over key 0's colour, so the gradient is constant.
    Gradient none;
    none.GetKey(0) = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    none.SetColorKeys(nullptr, 0);
    ExpectColor(none.GetKey(1), 0.25f, 0.5f, 0.75f, 1.0f);
    // A single key loses its time of 0.3 and colours the whole range, as both ends show.
    GradientColorKey one = {kBlue, 0.3f};
    none.SetColorKeys(&one, 1);
    ExpectColor(none.Evaluate(0.0f), 0, 0, 1, 1);
    ExpectColor(none.Evaluate(1.0f), 0, 0, 1, 1);

    // The alpha keys come in reverse order: 0.25 at time 0 has to land in key 0, whose blue from
    // the earlier colour key must survive.
    GradientAlphaKey alphas[] = {{0.75f, 1.0f}, {0.25f, 0.0f}};
    none.SetAlphaKeys(alphas, 2);
    EXPECT_EQ(none.GetKey(0).a, 0.25f);
    EXPECT_EQ(none.GetKey(0).b, 1.0f);
}

TEST(GradientKeys, EvaluateBlendAndFixed)
{
    GradientColorKey keys[] = {{kRed, 0.0f}, {kBlue, 1.0f}};
    Gradient gradient;
    gradient.SetColorKeys(keys, 2);
    ExpectColor(gradient.Evaluate(0.5f), 0.5f, 0, 0.5f, 1);
    ExpectColor(gradient.Evaluate(-3.0f), 1, 0, 0, 1);
    gradient.SetMode(kGradientModeFixed);
    // Fixed mode does not mix: a time between two keys takes the later key's colour, while a time
    // exactly on a key takes that key's own.
    ExpectColor(gradient.Evaluate(0.5f), 0, 0, 1, 1);
    ExpectColor(gradient.Evaluate(0.0f), 1, 0, 0, 1);
}

TEST(GradientKeys, CompactTable)
{
    CompactGradient table;
    BuildCompactGradient(Gradient(), table);
    // Two colour and two alpha keys share the times 0 and 1, which merge into two entries; the end
    // is then repeated as a third.
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.times[0], 0.0f);
    EXPECT_EQ(table.times[1], 1.0f);
    EXPECT_EQ(table.times[2], 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.colors[i].r + table.colors[i].g + table.colors[i].b + table.colors[i].a, 4 * 255) << i;
    EXPECT_EQ(table.reciprocalSteps[1], 1.0f);
    // The doubled entry at 1.0 spans nothing: step 0, never infinity (0 x infinity is NaN).
    EXPECT_EQ(table.reciprocalSteps[2], 0.0f);

    // Colour times run from 0 to 7/16 and alpha times from 8/16 to 15/16, so no two coincide and
    // all sixteen stay separate entries. The last one reads 1.0 although its key lies at 0.9375.
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {kRed, i / 16.0f};
        alphas[i] = {1.0f, (i + 8) / 16.0f};
    }
    Gradient full;
    full.SetKeys(colors, 8, alphas, 8);
    BuildCompactGradient(full, table);
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.times[15], 1.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(table.times[i - 1], table.times[i]) << i;
}
