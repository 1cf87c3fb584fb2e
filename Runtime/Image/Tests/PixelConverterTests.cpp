/*
 * Checks conversion of pixel spans between integer, half and float formats, along with the
 * half-float helpers and the luminance table. A converter is built for a pair of formats and then
 * run on a span. Some pairs have a direct routine, while others pass through an intermediate
 * ARGB32 buffer that the converter keeps between calls. Expected values are exact, because
 * rounding, truncation and the fill for missing channels are part of the behaviour being fixed
 * here.
 */
#include "Runtime/Image/PixelConverters.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Image/HalfFloat.h"

namespace
{
// Runs one span through a converter and returns a buffer longer than the result, so callers
// compare just the leading elements. The source format must have a non-zero byte size, as the
// pixel count is found by dividing by it.
template<class Out, class In>
std::vector<Out> Convert(TextureFormat from, TextureFormat to, const std::vector<In>& source)
{
    // Sixteen times the source bytes covers the largest growth, from a one-byte pixel to four
    // 32-bit floats; the extra 16 elements are spare room.
    std::vector<Out> out(source.size() * sizeof(In) * 16 / sizeof(Out) + 16);
    PixelConverter converter(from, to);
    converter.ConvertSpan(out.data(), source.data(), uint32_t(source.size() * sizeof(In) / GetBytesFromTextureFormat(from)));
    return out;
}
}

TEST(PixelConverters, IntegerChannelRules)
{
    std::vector<uint8_t> argb = {200, 255, 128, 0};
    // Narrowing drops low bits: red 255 gives 31 << 11 and green 128 gives 32 << 5, together
    // 0xFC00. Alpha 200 is lost, so the way back yields 255. Green returns as 130, since the six
    // bits are repeated to fill eight: 32 << 2 | 32 >> 4.
    std::vector<uint16_t> rgb16 = Convert<uint16_t>(TextureFormat::ARGB32, TextureFormat::RGB16, argb);
    EXPECT_EQ(rgb16[0], 0xFC00);
    std::vector<uint8_t> back = Convert<uint8_t>(TextureFormat::RGB16, TextureFormat::ARGB32, std::vector<uint16_t>{0xFC00});
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 4), (std::vector<uint8_t>{255, 255, 130, 0}));

    // Widening a four-bit channel repeats its digit: 8 becomes 0x88 = 136, and 0xC becomes 0xCC =
    // 204.
    std::vector<uint8_t> fromArgb16 = Convert<uint8_t>(TextureFormat::ARGB16, TextureFormat::ARGB32, std::vector<uint16_t>{0x8F3C});
    EXPECT_EQ(std::vector<uint8_t>(fromArgb16.begin(), fromArgb16.begin() + 4), (std::vector<uint8_t>{136, 255, 51, 204}));

    // Two stages through ARGB32: alpha kept, colour channels zero.
    std::vector<uint8_t> alpha = Convert<uint8_t>(TextureFormat::Alpha8, TextureFormat::RGBA32, std::vector<uint8_t>{77});
    EXPECT_EQ(std::vector<uint8_t>(alpha.begin(), alpha.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 77}));

    std::vector<uint8_t> lum = Convert<uint8_t>(TextureFormat::RGB24, TextureFormat::Luminance8, std::vector<uint8_t>{255, 255, 255, 0, 0, 0});
    // The three channel weights are truncated separately, so white sums to 76 + 149 + 29 = 254.
    EXPECT_EQ(lum[0], 254);
    EXPECT_EQ(lum[1], 0);

    // The first pixel has its colour bits set with alpha clear, the second the reverse, which
    // shows that the alpha bit expands to 0 or 255 independently of colour.
    std::vector<uint8_t> a1555 = Convert<uint8_t>(TextureFormat::ARGB1555, TextureFormat::ARGB32, std::vector<uint16_t>{0x7FFF, 0x8000});
    EXPECT_EQ(a1555[0], 0);
    EXPECT_EQ(a1555[1], 255);
    EXPECT_EQ(a1555[4], 255);
}

TEST(PixelConverters, ByteOrderChanges)
{
    // Bytes named by channel: A=1, R=2, G=3, B=4 in each layout's order.
    struct Case
    {
        TextureFormat from;
        std::vector<uint8_t> source;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {TextureFormat::ARGB32, {1, 2, 3, 4}, TextureFormat::RGBA32, {2, 3, 4, 1}},
        {TextureFormat::ARGB32, {1, 2, 3, 4}, TextureFormat::BGRA32, {4, 3, 2, 1}},
        {TextureFormat::ARGB32, {1, 2, 3, 4}, TextureFormat::ABGR32, {1, 4, 3, 2}},
        {TextureFormat::RGBA32, {2, 3, 4, 1}, TextureFormat::ARGB32, {1, 2, 3, 4}},
        {TextureFormat::RGBA32, {2, 3, 4, 1}, TextureFormat::ABGR32, {1, 4, 3, 2}},
        {TextureFormat::BGRA32, {4, 3, 2, 1}, TextureFormat::ARGB32, {1, 2, 3, 4}},
        {TextureFormat::BGRA32, {4, 3, 2, 1}, TextureFormat::ABGR32, {1, 4, 3, 2}},
        {TextureFormat::ABGR32, {1, 4, 3, 2}, TextureFormat::ARGB32, {1, 2, 3, 4}},
        {TextureFormat::BGRA32, {4, 3, 2, 1}, TextureFormat::RGBA32, {2, 3, 4, 1}},
        {TextureFormat::BGR24, {4, 3, 2}, TextureFormat::RGB24, {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out = Convert<uint8_t>(c.from, c.to, c.source);
        // The returned buffer has spare elements, so the comparison stops at the expected length.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected) << int(c.from) << "->" << int(c.to);
    }
}

TEST(PixelConverters, DirectAndTwoStagePairs)
{
    // Whether a pair is direct is pinned because a two-stage pair goes through 8 bits per channel
    // and needs the intermediate buffer.
    EXPECT_FALSE(PixelConverter(TextureFormat::RGB16, TextureFormat::RGB24).IsTwoStage());
    EXPECT_FALSE(PixelConverter(TextureFormat::RGBA32, TextureFormat::ARGB1555).IsTwoStage());
    EXPECT_TRUE(PixelConverter(TextureFormat::RGB16, TextureFormat::RGBA16).IsTwoStage());
    EXPECT_TRUE(PixelConverter(TextureFormat::BGR24, TextureFormat::RGB24).IsTwoStage());
    // Pairs outside the converter slots have no routine and never convert.
    EXPECT_FALSE(PixelConverter(TextureFormat::RG16, TextureFormat::RGBA32).IsValid());
    EXPECT_FALSE(PixelConverter(TextureFormat::RGBA32, TextureFormat::R8).IsValid());
    EXPECT_FALSE(MakeIntegerToFloatConverter(TextureFormat::RG16, TextureFormat::RFloat).IsValid());
    EXPECT_FALSE(MakeFloatToIntegerConverter(TextureFormat::RFloat, TextureFormat::RGB9e5Float).IsValid());
    // Same-format span routines are looked up separately from converters: ARGB1555 has none for
    // bilinear scaling, while RG16 has one for point scaling although its conversion to RGBA32 is
    // invalid.
    EXPECT_EQ(GetSpanFunction(TextureFormat::ARGB1555, TextureFormat::ARGB1555, kSpanScaleBilinear), nullptr);
    EXPECT_NE(GetSpanFunction(TextureFormat::RG16, TextureFormat::RG16, kSpanScalePoint), nullptr);

    // RGB16 -> RGBA16 widens to 8 bits and narrows again: 6-bit green 33 -> 134 -> 8.
    std::vector<uint16_t> out = Convert<uint16_t>(TextureFormat::RGB16, TextureFormat::RGBA16, std::vector<uint16_t>{uint16_t(31 << 11 | 33 << 5 | 1)});
    EXPECT_EQ(out[0], 0xF80F);
}

TEST(PixelConverters, IntermediateBufferGrowsOnlyForLongerSpans)
{
    PixelConverter converter(TextureFormat::RGB16, TextureFormat::RGBA16);
    std::vector<uint16_t> source(300, 0xFFFF), destination(300);
    converter.ConvertSpan(destination.data(), source.data(), 100);
    // The capacity counts pixels and matches the longest span so far. A shorter span must leave it
    // alone, or alternating lengths would reallocate repeatedly.
    EXPECT_EQ(converter.GetIntermediateCapacity(), 100u);
    converter.ConvertSpan(destination.data(), source.data(), 300);
    EXPECT_EQ(converter.GetIntermediateCapacity(), 300u);
    converter.ConvertSpan(destination.data(), source.data(), 50);
    EXPECT_EQ(converter.GetIntermediateCapacity(), 300u);
    // The last call covers 50 pixels, so element 299 still holds the result of the 300-pixel span.
    EXPECT_EQ(destination[299], 0xFFFF);
}

TEST(PixelConverters, FloatRules)
{
    // Converts one value to ARGB32 and returns its four bytes, alpha first. The value is prepared
    // both as a float and as a half, and the format decides which of the two is passed.
    auto toArgb = [](TextureFormat from, float value) {
        std::vector<uint8_t> out(8);
        uint16_t half = FloatToHalf(value);
        PixelConverter converter = MakeFloatToIntegerConverter(from, TextureFormat::ARGB32);
        converter.ConvertSpan(out.data(), IsHalfTextureFormat(from) ? static_cast<const void*>(&half) : static_cast<const void*>(&value), 1);
        return std::vector<uint8_t>(out.begin(), out.begin() + 4);
    };
    // 0.5 x 255 = 127.5 rounds up to 128, and the channels absent from the source become 255. The
    // checks below clamp out-of-range values and turn NaN into 0.
    EXPECT_EQ(toArgb(TextureFormat::RFloat, 0.5f), (std::vector<uint8_t>{255, 128, 255, 255}));
    EXPECT_EQ(toArgb(TextureFormat::RFloat, -3.0f)[1], 0);
    EXPECT_EQ(toArgb(TextureFormat::RFloat, 7.0f)[1], 255);
    EXPECT_EQ(toArgb(TextureFormat::RFloat, std::nanf(""))[1], 0);
    EXPECT_EQ(toArgb(TextureFormat::RHalf, 0.5f), (std::vector<uint8_t>{255, 128, 255, 255}));

    uint8_t argb[4] = {0, 255, 0, 0};
    float r = 0.0f;
    PixelConverter toFloat = MakeIntegerToFloatConverter(TextureFormat::ARGB32, TextureFormat::RFloat);
    toFloat.ConvertSpan(&r, argb, 1);
    uint32_t k;
    float byteScale = 1.0f / 255.0f;
    std::memcpy(&k, &byteScale, 4);
    EXPECT_EQ(k, 0x3B808081u);
    // Exact equality requires multiplying by the float nearest to 1/255; another way of scaling
    // could differ in the last bit.
    EXPECT_EQ(r, 255.0f * byteScale);

    // RGBA32 through ARGB32 to RGBAFloat: bytes times 1/255.
    uint8_t rgba[4] = {255, 0, 128, 255};
    float out[4];
    MakeIntegerToFloatConverter(TextureFormat::RGBA32, TextureFormat::RGBAFloat).ConvertSpan(out, rgba, 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 128 * byteScale);

    uint16_t rHalf = FloatToHalf(0.25f);
    uint16_t rgbaHalf[4];
    // The red bits pass through unchanged, and the missing channels are filled with 0x3C00, which
    // is 1.0 as a half.
    MakeFloatToFloatConverter(TextureFormat::RHalf, TextureFormat::RGBAHalf).ConvertSpan(rgbaHalf, &rHalf, 1);
    EXPECT_EQ(rgbaHalf[0], rHalf);
    EXPECT_EQ(rgbaHalf[1], 0x3C00);
    EXPECT_EQ(rgbaHalf[3], 0x3C00);

    // Values outside 0..1 must survive between float formats, so 2 and 3 arrive unclamped while
    // alpha moves from first to last.
    float argbFloat[4] = {0.1f, 2.0f, -1.0f, 3.0f};
    float rgbaFloat[4];
    MakeFloatToFloatConverter(TextureFormat::ARGBFloat, TextureFormat::RGBAFloat).ConvertSpan(rgbaFloat, argbFloat, 1);
    EXPECT_EQ(rgbaFloat[0], 2.0f);
    EXPECT_EQ(rgbaFloat[2], 3.0f);
    EXPECT_EQ(rgbaFloat[3], 0.1f);
}

TEST(PixelConverters, HalfConversions)
{
    EXPECT_EQ(FloatToHalf(70000.0f), 0x7C00);
    // 65520 lies exactly midway between 65504, the largest finite half, and 65536; rounding to
    // even takes it to infinity.
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalf(-0.0f), 0x8000);
    // The smallest subnormal half is 2^-24, so subnormals must not be flushed to zero.
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7C00), INFINITY);
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::nanf("")))));
    // The sign bit is tested directly because -0.0 compares equal to 0.0.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
}

TEST(PixelConverters, LuminanceTable)
{
    EXPECT_EQ(LuminanceTable[255].red, 76);
    EXPECT_EQ(LuminanceTable[255].green, 149);
    EXPECT_EQ(LuminanceTable[255].blue, 29);
    // Entries are truncated, not rounded: 255 x 0.587 = 149.685 is stored as 149.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(LuminanceTable[v].green, uint8_t(float(v) * 0.587f)) << v;
}
