/*
 * Exercises whole-image work: blits that scale, convert, offset or flip, mip chains, texture
 * decode constants, and float passes that split the rows over jobs. Blits and float passes take
 * images that carry their row bytes, whereas mip generation takes a raw buffer that must already
 * have room for the smaller levels, since they are written directly after the base. Some tests
 * fill the destination with a known byte first, so that writes which should not happen are seen.
 * The float passes need the job system, which their fixture supplies.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Steps by row pointer, so row padding would do no harm, but each pixel is taken as four bytes in
// R, G, B, A order.
void FillRGBA32(Image& image, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
}

TEST(ImageBlitEntry, ResampledHDRStepHasNoNegativeValues)
{
    Image source(512, 512, TextureFormat::RGBAFloat);
    for (int y = 0; y < 512; ++y)
    {
        float* row = reinterpret_cast<float*>(source.GetRowPtr(y));
        for (int x = 0; x < 512 * 4; ++x)
            row[x] = (x / 4) < 256 ? 0.0f : 1.0f;
    }
    Image destination(256, 128, TextureFormat::RGBAFloat);
    BlitImage(destination, source, kImageBlitResample);
    float lowest = 1, highest = 0;
    for (int y = 0; y < 128; ++y)
    {
        const float* row = reinterpret_cast<const float*>(destination.GetRowPtr(y));
        for (int x = 0; x < 256 * 4; ++x)
        {
            lowest = std::min(lowest, row[x]);
            highest = std::max(highest, row[x]);
        }
    }
    // A filter with negative lobes would ring at the step, dipping below 0 on the dark side and
    // rising above 1 on the bright side. The small slack at the top is for rounding.
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f + 1e-5f);
    // The step is still there.
    EXPECT_EQ(reinterpret_cast<const float*>(destination.GetRowPtr(64))[0], 0.0f);
    EXPECT_NEAR(reinterpret_cast<const float*>(destination.GetRowPtr(64))[255 * 4], 1.0f, 1e-5f);
}

TEST(ImageBlitEntry, ModeOutsideRangeCopiesNothingAndOffsetsCopyClipped)
{
    Image source(4, 4, TextureFormat::RGBA32);
    FillRGBA32(source, 9, 9, 9, 9);
    Image destination(4, 4, TextureFormat::RGBA32);
    FillRGBA32(destination, 1, 1, 1, 1);
    destination.BlitImage(0, 0, source, 0, ImageBlitMode(4), false);
    EXPECT_EQ(destination.GetRowPtr(0)[0], 1);
    // With an offset the source is not scaled to fit, even in resample mode: it is copied one
    // column to the right, and its fourth column falls outside and is cut.
    destination.BlitImage(1, 0, source, 0, kImageBlitResample, false);
    EXPECT_EQ(destination.GetRowPtr(0)[0], 1);      // column 0 untouched
    EXPECT_EQ(destination.GetRowPtr(3)[4], 9);      // column 1 onwards copied
    EXPECT_EQ(destination.GetRowPtr(3)[3 * 4], 9);
}

TEST(ImageBlitEntry, FlipTurnsTheResampledImageUpsideDown)
{
    Image source(8, 8, TextureFormat::RGBA32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            source.GetRowPtr(y)[x] = uint8_t(y * 30);
    Image upright(4, 6, TextureFormat::RGBA32), flipped(4, 6, TextureFormat::RGBA32);
    upright.BlitImage(0, 0, source, 0, kImageBlitResample, false);
    flipped.BlitImage(0, 0, source, 0, kImageBlitResample, true);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(0, memcmp(upright.GetRowPtr(y), flipped.GetRowPtr(5 - y), 16)) << y;
    // Were all rows alike, the comparison above would pass without a flip.
    EXPECT_LT(upright.GetRowPtr(0)[0], upright.GetRowPtr(5)[0]);
}

TEST(ImageBlitEntry, FormatPairsWithoutIntermediateLeaveTheDestination)
{
    Image source(8, 8, TextureFormat::RGBAHalf);
    uint16_t one = FloatToHalf(1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            memcpy(source.GetRowPtr(y) + x * 2, &one, 2);
    Image destination(4, 4, TextureFormat::RHalf);
    memset(destination.GetImageData(), 0x11, size_t(destination.GetRowBytes()) * 4);
    BlitImage(destination, source, kImageBlitResample);
    for (int i = 0; i < destination.GetRowBytes() * 4; ++i)
        ASSERT_EQ(destination.GetImageData()[i], 0x11);
    // Equal sizes: a plain conversion.
    Image same(8, 8, TextureFormat::RHalf);
    BlitImage(same, source, kImageBlitResample);
    uint16_t value;
    memcpy(&value, same.GetRowPtr(7) + 14, 2);
    EXPECT_EQ(value, one);
}

TEST(ImageBlitEntry, ConvertsThroughIntermediateFormats)
{
    // RGB16 to a larger RGB16 (through RGB24), ARGB32 to a smaller RGB24 (scaled in ARGB32).
    Image rgb16(4, 4, TextureFormat::RGB16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Full red and blue with no green, 0xF81F. The extremes 0 and 31 map to 0 and 255 and
            // back without loss, so the trip through RGB24 must return the same bits.
            uint16_t pixel = uint16_t((31 << 11) | (0 << 5) | 31);
            memcpy(rgb16.GetRowPtr(y) + x * 2, &pixel, 2);
        }
    Image larger(7, 9, TextureFormat::RGB16);
    BlitImage(larger, rgb16, kImageBlitResample);
    uint16_t pixel;
    memcpy(&pixel, larger.GetRowPtr(8) + 12, 2);
    EXPECT_EQ(pixel, uint16_t((31 << 11) | 31));

    Image argb(8, 8, TextureFormat::ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = argb.GetRowPtr(y) + x * 4;
            p[0] = 255;
            p[1] = 10;
            p[2] = 20;
            p[3] = 30;
        }
    Image rgb(3, 3, TextureFormat::RGB24);
    BlitImage(rgb, argb, kImageBlitResample, 1);
    // Filtered in sRGB: the table round trip may move a value by one step.
    EXPECT_NEAR(rgb.GetRowPtr(2)[6], 10, 1);
    EXPECT_NEAR(rgb.GetRowPtr(2)[7], 20, 1);
    EXPECT_NEAR(rgb.GetRowPtr(2)[8], 30, 1);

    Image alpha(6, 6, TextureFormat::Alpha8);
    memset(alpha.GetImageData(), 77, 36);
    Image smallAlpha(2, 3, TextureFormat::Alpha8);
    BlitImage(smallAlpha, alpha, kImageBlitResample);
    EXPECT_EQ(smallAlpha.GetRowPtr(2)[1], 77);
}

TEST(MipMapGeneration, LevelsFollowEachOther)
{
    // 5 x 3 RGBA32: level 1 (2 x 1) at byte 60, level 2 (1 x 1) at byte 68.
    std::vector<uint8_t> chain(72 + 16, 0xEE);
    for (int i = 0; i < 60; i += 4)
    {
        chain[size_t(i)] = 40;
        chain[size_t(i) + 1] = 80;
        chain[size_t(i) + 2] = 120;
        chain[size_t(i) + 3] = 160;
    }
    // Sizes halve rounding down, never below 1: 5 x 3, 2 x 1, 1 x 1. The levels end at byte 72,
    // where 0xEE must survive.
    GenerateMipMaps(chain.data(), 5, 3, 1, TextureFormat::RGBA32);
    for (int offset : {60, 64, 68})
        EXPECT_EQ(chain[size_t(offset)], 40) << offset;
    EXPECT_EQ(chain[71], 160);
    EXPECT_EQ(chain[72], 0xEE);

    std::vector<uint8_t> single(4, 3);
    // A 1 x 1 image has no smaller level, so the four-byte buffer, with no room for more, stays as
    // it is.
    GenerateMipMaps(single.data(), 1, 1, 1, TextureFormat::RGBA32);
    EXPECT_EQ(single, std::vector<uint8_t>(4, 3));
}

TEST(MipMapGeneration, ZeroSizeWarns)
{
    LogCapture log;
    uint8_t dummy[4] = {};
    GenerateMipMaps(dummy, 0, 16, 1, TextureFormat::RGBA32);
    EXPECT_TRUE(log.Contains("Invalid width (0) or height (16) used for creating mipmaps.")) << log.All();
}

TEST(MipMapGeneration, VolumeLevelsAverageSlicePairs)
{
    // 4 x 4 x 4 RGBA32; slice s is uniform with value 10 + s * 25 (slice 1 odd to see truncation).
    const int sliceBytes = 4 * 4 * 4;
    std::vector<uint8_t> chain(size_t(sliceBytes) * 4 + 2 * 2 * 2 * 4 + 4 + 16, 0);
    const uint8_t values[4] = {10, 35, 60, 85};
    for (int s = 0; s < 4; ++s)
        memset(chain.data() + s * sliceBytes, values[s], size_t(sliceBytes));
    GenerateMipMaps(chain.data(), 4, 4, 4, TextureFormat::RGBA32);
    const uint8_t* level1 = chain.data() + 4 * sliceBytes;
    // Each slice pair is averaged with a shift that drops the half: (10 + 35) >> 1 = 22, (60 + 85)
    // >> 1 = 72, then (22 + 72) >> 1 = 47.
    EXPECT_EQ(level1[0], (10 + 35) >> 1);
    EXPECT_EQ(level1[16], (60 + 85) >> 1);
    const uint8_t* level2 = level1 + 2 * 2 * 2 * 4;
    EXPECT_EQ(level2[0], (((10 + 35) >> 1) + ((60 + 85) >> 1)) >> 1);

    // An odd depth drops its last slice: 4 x 4 x 3 uses slices 0 and 1 only.
    std::vector<uint8_t> odd(size_t(sliceBytes) * 3 + 2 * 2 * 4 + 4 + 16, 0);
    for (int s = 0; s < 3; ++s)
        memset(odd.data() + s * sliceBytes, values[s], size_t(sliceBytes));
    GenerateMipMaps(odd.data(), 4, 4, 3, TextureFormat::RGBA32);
    // Slice 2 holds 60; averaging all three would give 35 instead of 22.
    EXPECT_EQ(odd[size_t(3 * sliceBytes)], (10 + 35) >> 1);
}

// Exposes the bit pattern so a float can be compared exactly; memcpy avoids the undefined
// behaviour of reading it through another pointer type.
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST(TextureDecodeValues, FixedVectors)
{
    Vector4f v;
    GetTextureHDRDecodeValues(v, 2, true);
    // The exact bits of 5 raised to 2.2, about 34.49. The next pattern, 0x4093088D, is 2 raised to
    // 2.2, about 4.59.
    EXPECT_EQ(Bits(v.x), 0x4209F915u);
    EXPECT_EQ(v, Vector4f(v.x, 2.2f, 0, 1));
    EXPECT_NEAR(v.x, 34.493242f, 1e-5f);
    GetTextureHDRDecodeValues(v, 1, true);
    EXPECT_EQ(Bits(v.x), 0x4093088Du);
    for (bool linear : {false, true})
    {
        GetTextureHDRDecodeValues(v, 3, linear);
        EXPECT_EQ(v, Vector4f(1, 1, 0, 0));
        GetTextureHDRDecodeValues(v, 4, linear);
        EXPECT_EQ(v, Vector4f(2, 1, -1, 0));
    }
    GetTextureHDRDecodeValues(v, 5, false);
    EXPECT_EQ(v, Vector4f(5, 1, 0, 1));
}

TEST(TextureDecodeValues, WithIntensity)
{
    Vector4f v;
    GetTextureHDRDecodeValuesWithIntensity(v, 2, false, 0, 1);
    EXPECT_EQ(v, Vector4f(5, 1, 0, 1));
    GetTextureHDRDecodeValuesWithIntensity(v, 1, false, 0, 1);
    EXPECT_EQ(v, Vector4f(2, 1, 0, 0));
    GetTextureHDRDecodeValuesWithIntensity(v, 1, true, 1, 1);
    EXPECT_NEAR(v.x, 4.594794f, 1e-5f);
    // 0.214041 is 0.5 taken from sRGB to linear, ((0.5 + 0.055) / 1.055) ^ 2.4, so the intensity
    // itself is converted here.
    GetTextureHDRDecodeValuesWithIntensity(v, 0, false, 1, 0.5f);
    EXPECT_NEAR(v.x, 0.214041f, 1e-6f);
    EXPECT_EQ(v.y, 1.0f);
}

TEST(TextureDecodeValues, RowSplitOfFloatPasses)
{
    // 100 rows over 64 jobs leave a remainder of 36, and job 0 takes it all: 1 + 36 = 37 rows.
    // Jobs 1 to 63 take one row each, job k starting at 36 + k. With 10 rows there is one job per
    // row.
    EXPECT_EQ(GetFloatImageJobCount(100), 64u);
    int first, end;
    GetFloatImageJobRows(100, 0, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 37);
    GetFloatImageJobRows(100, 1, first, end);
    EXPECT_EQ(first, 37);
    EXPECT_EQ(end, 38);
    GetFloatImageJobRows(100, 63, first, end);
    EXPECT_EQ(end, 100);
    EXPECT_EQ(GetFloatImageJobCount(10), 10u);
    GetFloatImageJobRows(10, 9, first, end);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(end, 10);
}

class FloatImagePasses : public JobSystemFixture
{
};

TEST_F(FloatImagePasses, RunOverEveryRow)
{
    Image image(3, 100, TextureFormat::ARGBFloat);
    for (int y = 0; y < 100; ++y)
    {
        float* row = reinterpret_cast<float*>(image.GetRowPtr(y));
        for (int x = 0; x < 3; ++x)
        {
            // In ARGBFloat the first value is alpha, which the gamma passes leave alone; 4.0 lies
            // above 1 to reach the range beyond the sRGB curve.
            float pixel[4] = {0.25f, 0.5f, 1.0f, 4.0f};
            memcpy(row + x * 4, pixel, 16);
        }
    }
    ConvertFloatImageGammaToLinear(image);
    for (int y = 0; y < 100; ++y)
    {
        // Eight floats in is pixel 2, the last of the row. 0.5 follows the sRGB curve to 0.214, 1
        // stays, and 4 becomes 4 ^ 2.2, about 21.1. All 100 rows are checked, so a row missed
        // between jobs would fail.
        const float* p = reinterpret_cast<const float*>(image.GetRowPtr(y)) + 8;
        ASSERT_EQ(p[0], 0.25f);
        ASSERT_NEAR(p[1], 0.214041f, 1e-6f);
        ASSERT_EQ(p[2], 1.0f);
        ASSERT_NEAR(p[3], powf(4.0f, 2.2f), 1e-4f);
    }
    ConvertFloatImageLinearToGamma(image);
    // The passes work in place, so p keeps pointing at the last row and shows the result of the
    // later ones too.
    const float* p = reinterpret_cast<const float*>(image.GetRowPtr(99));
    EXPECT_NEAR(p[1], 0.5f, 1e-5f);
    EXPECT_NEAR(p[3], 4.0f, 1e-4f);

    EncodeFloatImageRGBM(image);
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(p[c], 1.0f);
    EXPECT_GT(p[0], 0.0f);

    // This encoding clears the first value, which is alpha in this layout and was still positive
    // after the step before.
    EncodeFloatImageHalvedRange(image);
    EXPECT_EQ(p[0], 0.0f);
}
}
