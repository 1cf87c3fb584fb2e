/*
 * Checks image blitting, clearing and row flipping on images small enough to work out by hand.
 * Most tests fill a source with known bytes, run one operation and compare the destination's
 * bytes, including those that must stay untouched. Destinations are often filled with a marker
 * value first, so that a refused or clipped blit can be told from one that wrote something.
 * Integer formats are compared exactly, truncation included, because the expected values follow
 * the scalers' fixed-point arithmetic.
 */
#include "Runtime/Image/ImageBlitting.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// An image whose bytes count up from 1, so every misplaced byte shows.
Image CountingImage(int width, int height, TextureFormat format)
{
    Image image(width, height, format);
    // The values wrap to 0 at the 256th byte. The largest pixel data used here, 5 x 3 at 16 bytes
    // a pixel, is 240 bytes, so no value repeats.
    int64_t bytes = int64_t(image.GetRowBytes()) * height;
    for (int64_t i = 0; i < bytes; ++i)
        image.GetImageData()[i] = uint8_t(i + 1);
    return image;
}

std::vector<uint8_t> Bytes(const ImageReference& image)
{
    // A copy rather than a view, so a snapshot taken before an operation can be compared with the
    // image after it.
    return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + int64_t(image.GetRowBytes()) * image.GetHeight());
}

Image Alpha8Row(std::initializer_list<uint8_t> values)
{
    Image image(int(values.size()), 1, TextureFormat::Alpha8);
    std::memcpy(image.GetImageData(), values.begin(), values.size());
    return image;
}
}

TEST(ImageBlitting, CopySameFormatAndOverlap)
{
    Image source = CountingImage(4, 4, TextureFormat::RGBA32);
    // Rows are 20 bytes apart but hold only 16 bytes of pixels. The 4 bytes left over must stay
    // zero, which shows that the blit steps by each image's own stride.
    uint8_t wide[5 * 4 * 4] = {};
    ImageReference destination(4, 4, 20, TextureFormat::RGBA32, wide);
    BlitImageWithMode(source, destination, kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ(std::memcmp(wide + y * 20, source.GetRowPtr(y), 16), 0);
        EXPECT_EQ(wide[y * 20 + 16], 0);
    }

    // A 4 x 4 source into 2 x 8: only the top-left 2 x 4 area is written.
    Image narrow(2, 8, TextureFormat::RGBA32);
    std::memset(narrow.GetImageData(), 0xEE, 2 * 8 * 4);
    BlitImageWithMode(source, narrow, kImageBlitCopy);
    EXPECT_EQ(std::memcmp(narrow.GetRowPtr(3), source.GetRowPtr(3), 8), 0);
    EXPECT_EQ(narrow.GetRowPtr(4)[0], 0xEE);
}

TEST(ImageBlitting, PointScalingPicksCentres)
{
    Image row = Alpha8Row({10, 20, 30, 40});
    Image half(2, 1, TextureFormat::Alpha8);
    BlitImageWithMode(row, half, kImageBlitPoint);
    // Output pixel x reads the source at (x + 0.5) * 4 / 2, rounded down: 1 and 3, hence 20 and
    // 40. Sampling at left edges would give 10 and 30.
    EXPECT_EQ(Bytes(half), (std::vector<uint8_t>{20, 40}));
    Image twice(8, 1, TextureFormat::Alpha8);
    BlitImageWithMode(row, twice, kImageBlitPoint);
    EXPECT_EQ(Bytes(twice), (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}));
}

TEST(ImageBlitting, BilinearWeights)
{
    Image two = Alpha8Row({0, 255});
    Image three(3, 1, TextureFormat::Alpha8);
    BlitImageWithMode(two, three, kImageBlitBilinear);
    // The middle pixel's centre falls at 1.5 * 2 / 3 - 0.5 = 0.5, halfway between the two, and
    // 127.5 is cut to 127. The outer centres fall at about -0.17 and 1.17 and are clamped to the
    // end pixels.
    EXPECT_EQ(Bytes(three), (std::vector<uint8_t>{0, 127, 255}));

    Image four = Alpha8Row({0, 100, 200, 255});
    Image shrunk(2, 1, TextureFormat::Alpha8);
    BlitImageWithMode(four, shrunk, kImageBlitBilinear);
    // Centres at 0.5 and 2.5: (0 + 100) / 2 = 50, and (200 + 255) / 2 = 227.5, cut to 227.
    EXPECT_EQ(Bytes(shrunk), (std::vector<uint8_t>{50, 227}));

    Image one = Alpha8Row({77});
    Image repeated(5, 3, TextureFormat::Alpha8);
    BlitImageWithMode(one, repeated, kImageBlitBilinear);
    // With one source pixel both neighbours are that pixel in each direction. The weights must add
    // up to the full 256, or 77 would come out as 76.
    EXPECT_EQ(Bytes(repeated), std::vector<uint8_t>(15, 77));
}

// Halving a four-channel image (every mip level) filters two pixels at a time: each output byte
// must still be the bilinear formula at weight one half across and down, for even and odd output
// widths, in both four-channel layouts.
TEST(ImageBlitting, HalvingFourChannelsMatchesTheBilinearFormula)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
    };
    // The output widths are 1, 3, 17 and 32, so the pairwise loop is tested with a pixel left
    // over, with nothing but a left-over, and with none.
    for (const Case& c : {Case{2, 2, TextureFormat::RGBA32}, Case{6, 4, TextureFormat::RGBA32}, Case{34, 6, TextureFormat::ARGB32},
                          Case{64, 2, TextureFormat::RGBA32}})
    {
        Image source(c.width, c.height, c.format);
        uint32_t seed = 12345;
        for (int64_t i = 0; i < int64_t(source.GetRowBytes()) * c.height; ++i)
        {
            // A fixed seed gives the same bytes on every run, and the unsigned product wraps
            // harmlessly. The top byte is used because the low bits of such a generator repeat
            // after a short period.
            seed = seed * 1664525u + 1013904223u;
            source.GetImageData()[i] = uint8_t(seed >> 24);
        }
        Image half(c.width / 2, c.height / 2, c.format);
        BlitImageWithMode(source, half, kImageBlitBilinear);
        for (int y = 0; y < half.GetHeight(); ++y)
            for (int x = 0; x < half.GetWidth(); ++x)
                for (int channel = 0; channel < 4; ++channel)
                {
                    auto at = [&](int sx, int sy) { return uint32_t(source.GetRowPtr(sy)[4 * sx + channel]); };
                    // The blend is cut to 8 bits after the horizontal step and again after the
                    // vertical one, and this order shows. Pixels 1, 0 above 3, 0 give 0 and 1,
                    // then 0, while a single mean of the four would give 1.
                    const uint32_t top = (at(2 * x, 2 * y) * 128 + at(2 * x + 1, 2 * y) * 128) >> 8;
                    const uint32_t bottom = (at(2 * x, 2 * y + 1) * 128 + at(2 * x + 1, 2 * y + 1) * 128) >> 8;
                    ASSERT_EQ(uint32_t(half.GetRowPtr(y)[4 * x + channel]), (top * 128 + bottom * 128) >> 8)
                        << c.width << "x" << c.height << " at " << x << "," << y << " channel " << channel;
                }
    }
}

TEST(ImageBlitting, ScalingThroughWorkingFormats)
{
    // ARGB1555 has no bilinear scaler: it scales through ARGB32 rows and comes back unchanged
    // for a uniform image.
    Image source(3, 3, TextureFormat::ARGB1555);
    // One bit of alpha, then red 21, green 7 and blue 3. These 5-bit values must survive being
    // widened to 8 bits and narrowed again.
    for (int i = 0; i < 9; ++i)
        reinterpret_cast<uint16_t*>(source.GetImageData())[i] = 0x8000 | 21 << 10 | 7 << 5 | 3;
    Image destination(5, 2, TextureFormat::ARGB1555);
    BlitImageWithMode(source, destination, kImageBlitBilinear);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reinterpret_cast<uint16_t*>(destination.GetImageData())[i], 0x8000 | 21 << 10 | 7 << 5 | 3);

    // Point scaling from a wider RGB24 source into ARGB32 converts the picked pixels.
    Image rgb = CountingImage(4, 1, TextureFormat::RGB24);
    Image argb(2, 1, TextureFormat::ARGB32);
    BlitImageWithMode(rgb, argb, kImageBlitPoint);
    // Point sampling picks source pixels 1 and 3, bytes 4 to 6 and 10 to 12. Alpha comes first in
    // ARGB32 and is filled with 255, as RGB24 has none.
    EXPECT_EQ(Bytes(argb), (std::vector<uint8_t>{255, 4, 5, 6, 255, 10, 11, 12}));

    // RGB16 filters its 5-6-5 fields in place: red 0 and 31 meet at 15 in the middle.
    Image rgb16(2, 1, TextureFormat::RGB16);
    reinterpret_cast<uint16_t*>(rgb16.GetImageData())[0] = 0;
    reinterpret_cast<uint16_t*>(rgb16.GetImageData())[1] = 31 << 11;
    Image rgb16Wide(3, 1, TextureFormat::RGB16);
    BlitImageWithMode(rgb16, rgb16Wide, kImageBlitBilinear);
    // 31 at half weight is 15.5, cut to 15. Nothing may spill into the green bits below.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(rgb16Wide.GetImageData())[1], 15 << 11);
}

TEST(ImageBlitting, PairsWithoutConvertersLeaveTheDestination)
{
    Image rg16 = CountingImage(4, 4, TextureFormat::RG16);
    for (ImageBlitMode mode : {kImageBlitCopy, kImageBlitBilinear})
    {
        // Copy mode gets equal sizes and bilinear mode a halved destination, so both the plain and
        // the scaling path meet a pair they cannot convert.
        Image rgba(mode == kImageBlitCopy ? 4 : 2, mode == kImageBlitCopy ? 4 : 2, TextureFormat::RGBA32);
        std::memset(rgba.GetImageData(), 0x5A, size_t(rgba.GetRowBytes()) * rgba.GetHeight());
        std::vector<uint8_t> before = Bytes(rgba);
        BlitImageWithMode(rg16, rgba, mode);
        EXPECT_EQ(Bytes(rgba), before) << mode;
    }
    Image rhalf(4, 4, TextureFormat::RHalf);
    std::memset(rhalf.GetImageData(), 0x11, 32);
    BlitImageWithMode(rg16, rhalf, kImageBlitCopy);
    EXPECT_EQ(Bytes(rhalf), std::vector<uint8_t>(32, 0x11));

    // Same-format copies and point scaling of such formats work.
    Image copy(4, 4, TextureFormat::RG16);
    BlitImageWithMode(rg16, copy, kImageBlitCopy);
    EXPECT_EQ(Bytes(copy), Bytes(rg16));
    Image halfSize(2, 2, TextureFormat::RG16);
    BlitImageWithMode(rg16, halfSize, kImageBlitPoint);
    // Halving picks the pixel at column 1, row 1, which is index 1 * 4 + 1 = 5. One RG16 pixel is
    // read as one 16-bit word.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(halfSize.GetImageData())[0], reinterpret_cast<uint16_t*>(rg16.GetImageData())[5]);
}

TEST(ImageBlitting, WideRowsStepIn64Bits)
{
    // 40000 pixels: the 16.16 step of a size above 32767 does not fit a signed 32-bit shift.
    const int kWidth = 40000;
    Image source(kWidth, 2, TextureFormat::RGBA32);
    for (int x = 0; x < kWidth; ++x)
    {
        // Each pixel stores its own column number in its four bytes, so the output shows which
        // column was picked. Both rows hold the same numbers, so the vertical choice does not
        // matter.
        for (int y = 0; y < 2; ++y)
            std::memcpy(source.GetRowPtr(y) + x * 4, &x, 4);
    }
    Image point(kWidth / 2, 1, TextureFormat::RGBA32);
    BlitImageWithMode(source, point, kImageBlitPoint);
    for (int x = 0; x < kWidth / 2; x += 997)
    {
        int picked;
        std::memcpy(&picked, point.GetImageData() + x * 4, 4);
        // The centre (x + 0.5) * 2 is column 2x + 1. 40000 << 16 is 2621440000, above the signed
        // 32-bit limit of 2147483647, so a narrow step would pick other columns.
        EXPECT_EQ(picked, 2 * x + 1) << x;
    }

    Image alpha(kWidth, 1, TextureFormat::Alpha8);
    for (int x = 0; x < kWidth; ++x)
        alpha.GetImageData()[x] = uint8_t(x % 2 == 0 ? 0 : 200);
    Image halved(kWidth / 2, 1, TextureFormat::Alpha8);
    BlitImageWithMode(alpha, halved, kImageBlitBilinear);
    // Samples at 2x + 0.5: half of the even pixel and half of the odd one.
    EXPECT_EQ(halved.GetImageData()[0], 100);
    // The last pixel is checked too, since an error in the step adds up along the row.
    EXPECT_EQ(halved.GetImageData()[kWidth / 2 - 1], 100);
}

TEST(ImageBlitting, AtClippedAndFlipped)
{
    Image source = CountingImage(4, 4, TextureFormat::Alpha8);
    Image destination(4, 4, TextureFormat::Alpha8);
    std::memset(destination.GetImageData(), 0, 16);
    // The offset puts source pixel (2, 3) at the destination's origin. Only two columns and one
    // row still overlap, so just the first two bytes change.
    BlitImageAtClipped(source, destination, -2, -3);
    EXPECT_EQ(destination.GetImageData()[0], source.GetRowPtr(3)[2]);
    EXPECT_EQ(destination.GetImageData()[1], source.GetRowPtr(3)[3]);
    EXPECT_EQ(destination.GetImageData()[2], 0);
    EXPECT_EQ(destination.GetRowPtr(1)[0], 0);

    std::vector<uint8_t> before = Bytes(destination);
    // At x = 4 the source starts just past the right edge, and an empty overlap writes nothing.
    BlitImageAtClipped(source, destination, 4, 0);
    EXPECT_EQ(Bytes(destination), before);
    // Far outside in either direction: the 64-bit sums never wrap inside.
    BlitImageAtClipped(source, destination, 0x7FFFFFF0, 0);
    BlitImageAtClipped(source, destination, INT32_MIN, 0);
    EXPECT_EQ(Bytes(destination), before);

    Image flipped(4, 4, TextureFormat::Alpha8);
    BlitImageFromFlipped(source, flipped, kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(flipped.GetRowPtr(y), source.GetRowPtr(3 - y), 4), 0);
    Image flippedAt(4, 4, TextureFormat::Alpha8);
    std::memset(flippedAt.GetImageData(), 0, 16);
    // Flipping applies to the source before it is placed, so its last row lands on destination row
    // 2, starting at column 1.
    BlitImageFromFlippedAtClipped(source, flippedAt, 1, 2);
    EXPECT_EQ(flippedAt.GetRowPtr(2)[1], source.GetRowPtr(3)[0]);
}

TEST(FloatImageBlitting, ConversionAndScaling)
{
    Image rgba(1, 1, TextureFormat::RGBA32);
    const uint8_t pixel[4] = {255, 0, 128, 255};
    std::memcpy(rgba.GetImageData(), pixel, 4);
    Image floats(1, 1, TextureFormat::RGBAFloat);
    BlitImageWithMode(rgba, floats, kImageBlitCopy);
    const float* f = reinterpret_cast<const float*>(floats.GetImageData());
    EXPECT_EQ(f[0], 1.0f);
    // Compared exactly, so the expected value uses the same multiplication by the reciprocal;
    // dividing 128 by 255 could differ in the last bit.
    EXPECT_EQ(f[2], 128 * (1.0f / 255.0f));

    // Point mode on half images is bilinear: 2 x 2 to 4 x 4 puts blends between the corners.
    Image small(2, 2, TextureFormat::RGBAHalf);
    uint16_t* h = reinterpret_cast<uint16_t*>(small.GetImageData());
    // Only the top-left pixel is 0 and the other three are 1, so a value strictly between them can
    // only come from blending.
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c)
            h[p * 4 + c] = FloatToHalf(p == 0 ? 0.0f : 1.0f);
    Image large(4, 4, TextureFormat::RGBAHalf);
    BlitImageWithMode(small, large, kImageBlitPoint);
    const uint16_t* l = reinterpret_cast<const uint16_t*>(large.GetImageData());
    EXPECT_EQ(l[0], FloatToHalf(0.0f));
    // Index 4 is the red of pixel 1. Its centre falls at 1.5 * 0.5 - 0.5 = 0.25 in the source,
    // where nearest-pixel sampling would give exactly 0 or 1.
    float between = HalfToFloat(l[4]);
    EXPECT_GT(between, 0.0f);
    EXPECT_LT(between, 1.0f);

    // ARGB32 8 x 8 to RFloat 2 x 2: converted at 8 x 8 first, then sampled at 1.5 and 5.5.
    Image argb(8, 8, TextureFormat::ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = argb.GetRowPtr(y) + x * 4;
            p[0] = 255;
            // Byte 1 is red in ARGB32 and rises by 10 per column. RFloat keeps only red, so
            // alpha's 255 or the zeros in green and blue would show if the wrong byte were read.
            p[1] = uint8_t(x * 10);
            p[2] = p[3] = 0;
        }
    Image r(2, 2, TextureFormat::RFloat);
    BlitImageWithMode(argb, r, kImageBlitBilinear);
    const float* rf = reinterpret_cast<const float*>(r.GetImageData());
    float k = 1.0f / 255.0f;
    // Position 1.5 is midway between columns 1 and 2, which hold 10 and 20; position 5.5 is midway
    // between 50 and 60. Rows are identical, so the vertical blend changes nothing.
    EXPECT_FLOAT_EQ(rf[0], (10 * k + 20 * k) * 0.5f);
    EXPECT_FLOAT_EQ(rf[1], (50 * k + 60 * k) * 0.5f);

    // RFloat to RGBA32: 0.5 gives (128, 255, 255, 255).
    Image rOne(1, 1, TextureFormat::RFloat);
    float half = 0.5f;
    std::memcpy(rOne.GetImageData(), &half, 4);
    BlitImageWithMode(rOne, rgba, kImageBlitCopy);
    // 0.5 * 255 is 127.5 and rounds up to 128. The channels RFloat lacks are taken as 1, hence
    // 255.
    EXPECT_EQ(Bytes(rgba), (std::vector<uint8_t>{128, 255, 255, 255}));
}

TEST(FloatImageBlitting, DifferentFormatsNeedingScaleAreRefused)
{
    Image source(4, 4, TextureFormat::RGBAFloat);
    float* s = reinterpret_cast<float*>(source.GetImageData());
    for (int i = 0; i < 64; ++i)
        s[i] = float(i) * 0.25f;
    Image destination(2, 2, TextureFormat::RHalf);
    std::memset(destination.GetImageData(), 0x33, 8);
    {
        // The capture covers only the refused blit: one message, and a destination that keeps its
        // 0x33 bytes.
        LogCapture log;
        BlitImageWithMode(source, destination, kImageBlitBilinear);
        EXPECT_EQ(log.Count("Bilinear floating-point blitter is not supported for different pixel formats"), 1u);
    }
    EXPECT_EQ(Bytes(destination), std::vector<uint8_t>(8, 0x33));

    // Without scaling the top-left 2 x 2 area is converted, red kept.
    BlitImageWithMode(source, destination, kImageBlitCopy);
    const uint16_t* d = reinterpret_cast<const uint16_t*>(destination.GetImageData());
    // The destination is two pixels wide, so d[1] is pixel (1, 0) and d[2] is pixel (0, 1). Their
    // reds lie in the source at float 4 and at float 16, one row of four RGBA pixels further on.
    EXPECT_EQ(d[1], FloatToHalf(s[4]));
    EXPECT_EQ(d[2], FloatToHalf(s[16]));
}

TEST(ImageClearing, MasksAndFields)
{
    Image rgb16(3, 2, TextureFormat::RGB16);
    // The last argument is a bit mask: 1 writes colour, 2 writes alpha and 3 writes both.
    ClearImagePixels(rgb16, ColorRGBA32(255, 128, 0, 255), 3);
    // Red 255 becomes 31 << 11 = 0xF800, green 128 becomes 32 << 5 = 0x0400 and blue is 0,
    // together 0xFC00.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reinterpret_cast<uint16_t*>(rgb16.GetImageData())[i], 0xFC00);

    Image argb = CountingImage(2, 2, TextureFormat::ARGB32);
    std::vector<uint8_t> before = Bytes(argb);
    ClearImagePixels(argb, ColorRGBA32(1, 2, 3, 0x80), 2);
    // Alpha is byte 0 of each ARGB32 pixel. With mask 2 the other three bytes keep their values,
    // and the colour 1, 2, 3 is ignored.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(argb.GetImageData()[i], i % 4 == 0 ? 0x80 : before[i]) << i;

    Image a1555(1, 1, TextureFormat::ARGB1555);
    uint16_t* word = reinterpret_cast<uint16_t*>(a1555.GetImageData());
    *word = 0x7FFF;
    ClearImagePixels(a1555, ColorRGBA32(0, 0, 0, 0x80), 2);
    // One alpha bit remains, taken from the top bit of the 8-bit value: 0x80 sets it and 0x7F
    // clears it. The 15 colour bits stay as they were.
    EXPECT_EQ(*word, 0xFFFF);
    ClearImagePixels(a1555, ColorRGBA32(0, 0, 0, 0x7F), 2);
    EXPECT_EQ(*word, 0x7FFF);

    Image rgba16(1, 1, TextureFormat::RGBA16);
    uint16_t* w16 = reinterpret_cast<uint16_t*>(rgba16.GetImageData());
    *w16 = 0x000A;
    ClearImagePixels(rgba16, ColorRGBA32(255, 255, 255, 0), 1);
    // Alpha is the low four bits of RGBA16. Mask 1 fills the twelve colour bits and keeps the A,
    // although the clear colour's alpha is 0.
    EXPECT_EQ(*w16, 0xFFFA);

    Image rgb24(1, 1, TextureFormat::RGB24);
    ClearImagePixels(rgb24, ColorRGBA32(1, 2, 3, 4), 3);
    EXPECT_EQ(Bytes(rgb24), (std::vector<uint8_t>{1, 2, 3}));

    Image floats = CountingImage(2, 2, TextureFormat::RGBAFloat);
    std::vector<uint8_t> floatBytes = Bytes(floats);
    LogCapture log;
    ClearImagePixels(floats, ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_EQ(log.Count("Clearing float images not supported in player"), 1u);
    // Float images are refused with one log message and left unchanged.
    EXPECT_EQ(Bytes(floats), floatBytes);
}

TEST(ImageFlipping, RowsSwapInEveryFormat)
{
    // Pixel sizes of 1, 2, 3, 4, 8, 12 and 16 bytes at width 5 give rows from 5 to 80 bytes, many
    // of them no multiple of a machine word.
    for (TextureFormat format : {TextureFormat::Alpha8, TextureFormat::RGB16, TextureFormat::RGB24, TextureFormat::RGBA32,
                                 TextureFormat::RGBAHalf, TextureFormat::RGBAFloat, TextureFormat::ARGBFloat, TextureFormat::RGBFloat})
    {
        Image image = CountingImage(5, 3, format);
        std::vector<uint8_t> original = Bytes(image);
        FlipImageRows(image);
        int rowBytes = image.GetRowBytes();
        EXPECT_EQ(std::memcmp(image.GetRowPtr(0), original.data() + 2 * rowBytes, size_t(rowBytes)), 0) << int(format);
        // With three rows the middle one has no partner and must stay in place.
        EXPECT_EQ(std::memcmp(image.GetRowPtr(1), original.data() + rowBytes, size_t(rowBytes)), 0) << int(format);
        EXPECT_EQ(std::memcmp(image.GetRowPtr(2), original.data(), size_t(rowBytes)), 0) << int(format);
        // Flipping twice restores the image, which also shows that no byte was lost in the swap.
        FlipImageRows(image);
        EXPECT_EQ(Bytes(image), original);
    }
    Image single = CountingImage(4, 1, TextureFormat::RGBA32);
    std::vector<uint8_t> original = Bytes(single);
    // A single row has nothing to swap with and must come back unchanged.
    FlipImageRows(single);
    EXPECT_EQ(Bytes(single), original);
}
