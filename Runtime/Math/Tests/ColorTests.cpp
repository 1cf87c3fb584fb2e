/*
 * Pins the colour helpers to exact results: parsing of HTML colours, float to byte conversion,
 * RGBM encoding, and scaling and premultiplying of channels. Each test calls the helpers directly,
 * mostly through tables of inputs and expected bytes, with rounding, saturation and failing input
 * among the cases.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorUtility.h"

namespace
{
// The colour a failed parse must leave in its output.
const ColorRGBA32 kWhite(255, 255, 255, 255);
}

TEST(ColorUtility, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 expected;
    };
    // Names match in any case, but a trailing space is an error. Hex takes 3, 4, 6 or 8 digits,
    // and a short digit is doubled: the 8 in "#f008" becomes 0x88 = 136. Without alpha digits
    // alpha is 255.
    const Case cases[] = {
        {"red", true, {255, 0, 0, 255}},
        {"Red", true, {255, 0, 0, 255}},
        {"RED", true, {255, 0, 0, 255}},
        {"lightblue", true, {173, 216, 230, 255}},
        {"aqua", true, {0, 255, 255, 255}},
        {"magenta", true, {255, 0, 255, 255}},
        {"#f00", true, {255, 0, 0, 255}},
        {"#f008", true, {255, 0, 0, 136}},
        {"#FF000080", true, {255, 0, 0, 128}},
        {"#1a2B3c", true, {0x1a, 0x2b, 0x3c, 255}},
        {"red ", false, kWhite},
        {"", false, kWhite},
        {"#", false, kWhite},
        {"#12", false, kWhite},
        {"#123456789", false, kWhite},
        {"#12345g", false, kWhite},
        {"#123456789abc", false, kWhite},
        {"#12345678 ", false, kWhite},
    };
    for (const Case& c : cases)
    {
        // Differs from each expected colour, so a failed parse that writes nothing is caught.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(core::string(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    ColorRGBA32 cyan, aqua;
    ASSERT_TRUE(ParseHtmlColor(core::string("cyan"), cyan));
    ASSERT_TRUE(ParseHtmlColor(core::string("aqua"), aqua));
    EXPECT_EQ(cyan, aqua);
}

TEST(ColorUtility, ChannelConversionsClampAndTurnNaNIntoZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        uint8_t out;
    };
    // Halves round up: 0.5 · 255 = 127.5 gives 128, and 255 / 510 = 0.5 gives 1. Infinities
    // saturate like other values out of range.
    const Case cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {-3.0f, 0}, {7.0f, 255}, {inf, 255}, {-inf, 0},
                          {std::nanf(""), 0}, {0.99999f, 255}, {1.0f / 510.0f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToByteChannel(c.in), c.out) << c.in;
    EXPECT_EQ(ColorRGBA32(ColorRGBAf(std::nanf(""), 1, 0.2f, -1)), ColorRGBA32(0, 255, 51, 0));
}

TEST(ColorUtility, EncodeRGBM)
{
    // Black still gets a non-zero multiplier, 6 of 255.
    EXPECT_EQ(EncodeRGBM(ColorRGBAf(0, 0, 0, 1), 8), ColorRGBA32(0, 0, 0, 6));
    // The largest channel over the range is 4 / 8 = 0.5. Dividing by the rounded-up alpha instead
    // gives red 0.5 / (128/255) · 255 ≈ 254.004, hence 254 rather than 255.
    ColorRGBA32 encoded = EncodeRGBM(ColorRGBAf(4, 2, 1, 1), 8);
    EXPECT_EQ(encoded.a, 128); // 0.5 is rounded up to 128/255
    EXPECT_EQ(encoded.r, 254);
    EXPECT_EQ(encoded.g, 127);
    // A range of 0 divides by zero: 0·∞ is NaN, which the byte conversion turns into 0.
    EXPECT_EQ(EncodeRGBM(ColorRGBAf(0, 0.5f, 0, 1), 0), ColorRGBA32(0, 0, 0, 0));
}

TEST(ColorUtility, ScaleAndPremultiply)
{
    // The expected values fit channel · scale / 510, capped at 255: 200 · 255 / 510 = 100, while
    // 255 at scale 100000 stays 255.
    EXPECT_EQ(ScaleColorChannel(0x00FF0000u, 510u, 0x00FF0000u, 16), 0x00FF0000u);
    EXPECT_EQ(ScaleColorChannel(0x00FF0000u, 100000u, 0x00FF0000u, 16), 0x00FF0000u);
    EXPECT_EQ(ScaleColorChannel(0x0000C800u, 255u, 0x0000FF00u, 8), 100u << 8);
    // A shift past the word moves every bit out instead of being undefined.
    for (uint32_t shift : {32u, 33u, 0xFFFFFFFFu})
        EXPECT_EQ(ScaleColorChannel(0xFFFFFFFFu, 510u, 0xFFFFFFFFu, shift), 0u) << shift;

    // 255 · 255 · 255 / 65025 = 255: colour is multiplied by alpha and intensity, while alpha
    // itself is only mapped to 0 to 1.
    ColorRGBAf c = PremultiplyColorIntensity(ColorRGBA32(255, 10, 0, 255), 255);
    EXPECT_EQ(c, ColorRGBAf(255, 10, 0, 1));
    // Large intensities no longer overflow the integer product.
    ColorRGBAf big = PremultiplyColorIntensity(ColorRGBA32(1, 0, 0, 255), 2000000000);
    // About 7.84 million, so the tolerance of 1000 is near 0.013 percent.
    EXPECT_NEAR(big.r, 255.0f * 2e9f / 65025.0f, 1e3f);
}
