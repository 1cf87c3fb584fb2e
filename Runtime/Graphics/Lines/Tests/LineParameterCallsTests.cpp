// The parameter operations behind the line and trail renderers' script calls: widths relative to
// the multiplier, a second key added for the end, and colours through 8-bit channels.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Graphics/Lines/LineParameterCalls.h"

namespace
{
// Owns one parameter block for a test. The destructor releases it even when a failed ASSERT
// returns early.
struct CallParameters
{
    LineParameters* block = LineParameters::Create(kMemDefault);
    ~CallParameters() { block->Release(); }
};
}

TEST(LineParameterCalls, WidthsAreStoredRelativeToTheMultiplier)
{
    CallParameters holder;
    LineParameters& p = *holder.block;
    p.widthMultiplier = 2.0f;
    SetLineStartWidth(p, 1.0f);
    // The key holds 1 / 2 = 0.5, so raising the multiplier to 4 below makes the same key read as
    // 0.5 * 4 = 2.
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.5f);
    EXPECT_EQ(GetLineStartWidth(p), 1.0f);
    p.widthMultiplier = 4.0f;
    EXPECT_EQ(GetLineStartWidth(p), 2.0f);
}

TEST(LineParameterCalls, EndWidthOnOneKeyAddsAKeyAtTheEnd)
{
    CallParameters holder;
    LineParameters& p = *holder.block;  // reset: one key of 1 at time 0
    SetLineEndWidth(p, 3.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    // Adding the end key must leave the first key as it was.
    EXPECT_EQ(GetLineStartWidth(p), 1.0f);
    EXPECT_EQ(GetLineEndWidth(p), 3.0f);
    // With two keys the last one is overwritten.
    SetLineEndWidth(p, 5.0f);
    EXPECT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(GetLineEndWidth(p), 5.0f);
    // Evaluating the curve at its end shows that the overwritten key takes effect, not just that
    // it is stored.
    EXPECT_EQ(p.widthCurve.EvaluateWithoutCache(1.0f), 5.0f);
}

TEST(LineParameterCalls, ACurveWithoutKeysReadsZeroAndTakesKeys)
{
    CallParameters holder;
    LineParameters& p = *holder.block;
    // Replaces the reset curve by one with no keys, so reading the first or last key unchecked
    // would go out of range.
    p.widthCurve = AnimationCurve();
    EXPECT_EQ(GetLineStartWidth(p), 0.0f);
    EXPECT_EQ(GetLineEndWidth(p), 0.0f);
    // The start call has to create a key first; the end call then finds a single key and adds the
    // second, giving two in total.
    SetLineStartWidth(p, 2.0f);
    SetLineEndWidth(p, 4.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(GetLineStartWidth(p), 2.0f);
    EXPECT_EQ(GetLineEndWidth(p), 4.0f);
}

TEST(LineParameterCalls, AZeroMultiplierStoresNoInfiniteKey)
{
    CallParameters holder;
    LineParameters& p = *holder.block;
    p.widthMultiplier = 0.0f;
    SetLineStartWidth(p, 3.0f);
    SetLineEndWidth(p, 3.0f);
    // Dividing 3 by the multiplier would store infinity, and infinity times 0 would then read back
    // as NaN instead of 0.
    EXPECT_TRUE(std::isfinite(p.widthCurve.GetKey(0).value));
    EXPECT_TRUE(std::isfinite(p.widthCurve.GetKey(1).value));
    EXPECT_EQ(GetLineStartWidth(p), 0.0f);
}

TEST(LineParameterCalls, ColoursPassThroughEightBitChannels)
{
    CallParameters holder;
    LineParameters& p = *holder.block;
    SetLineStartColor(p, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const ColorRGBAf start = GetLineStartColor(p);
    // 0.5 * 255 = 127.5 is rounded up to 128, so the colour read back is slightly above the one
    // set.
    EXPECT_EQ(start.r, 128.0f / 255.0f);
    EXPECT_EQ(start.a, 128.0f / 255.0f);
    // Out-of-range channels are clamped.
    SetLineStartColor(p, ColorRGBAf(2.0f, -1.0f, 0.0f, 1.0f));
    // Without the clamp, 2 and -1 would not fit an 8-bit channel.
    EXPECT_EQ(GetLineStartColor(p).r, 1.0f);
    EXPECT_EQ(GetLineStartColor(p).g, 0.0f);
}

TEST(LineParameterCalls, EndColourOnOneKeyMakesASecondKeyAtTheEnd)
{
    CallParameters holder;
    LineParameters& p = *holder.block;
    // Leaves one colour key and one alpha key. The two lists are counted separately, so the end
    // setter has to extend both.
    p.colorGradient.SetNumKeys(1, 1);
    SetLineEndColor(p, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.25f));
    ASSERT_EQ(p.colorGradient.GetNumColorKeys(), 2);
    ASSERT_EQ(p.colorGradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(p.colorGradient.GetColorTime(1), Gradient::kLastTime);
    EXPECT_EQ(p.colorGradient.GetAlphaTime(1), Gradient::kLastTime);
    const ColorRGBAf end = GetLineEndColor(p);
    EXPECT_EQ(end.r, 1.0f);
    EXPECT_EQ(end.g, 0.0f);
    // 0.25 * 255 = 63.75 rounds to 64.
    EXPECT_EQ(end.a, 64.0f / 255.0f);
    // The start keeps its colour.
    EXPECT_EQ(GetLineStartColor(p).g, 1.0f);
}
