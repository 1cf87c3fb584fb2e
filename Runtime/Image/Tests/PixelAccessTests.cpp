/*
 * Checks how pixels are written, read, wrapped, copied as rectangles, decoded from compressed
 * blocks and blended. Some tests run a table of inputs through the same calls; the block tests
 * decode a whole image first and use it as the reference for partial reads. Refused calls return
 * false and give their reason in the log, so those tests pair the result with a log capture. The
 * tests build their own images and buffers and share no state, so they can run in any order.
 */
#include "Runtime/Image/PixelAccess.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/SharedExponent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Deterministic bytes for block data.
std::vector<uint8_t> SeededBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
    {
        // The multiplication wraps in unsigned arithmetic, which is defined, so a given seed
        // yields the same bytes on every platform.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator with a power-of-two modulus
        // repeat after short periods.
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

void ExpectColorNear(const ColorRGBAf& a, const ColorRGBAf& b, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a[c], b[c], tolerance) << c;
}
}

TEST(PixelAccess, RoundTripsPerFormat)
{
    // Four different channel values make a swapped pair of channels show up as a wrong result.
    const ColorRGBAf color(0.2f, 0.5f, 0.8f, 0.3f);
    struct Case
    {
        TextureFormat format;
        ColorRGBAf expected;
        float tolerance;
    };
    // The expected colour shows what survives storage: colour channels a format lacks read back as
    // 1, and so does a missing alpha. The tolerance is just over half a quantisation step, so 0.5
    // x 255 = 127.5 passes whether it is stored as 127 or 128. ARGB1555 has one alpha bit, so 0.3
    // drops to 0. Luminance8 expects 0.299 x 0.2 + 0.587 x 0.5 + 0.114 x 0.8 = 0.4445. Full float
    // formats must return the input exactly.
    const Case cases[] = {
        {TextureFormat::RGBA32, color, 0.51f / 255},
        {TextureFormat::ARGB32, color, 0.51f / 255},
        {TextureFormat::BGRA32, color, 0.51f / 255},
        {TextureFormat::ABGR32, color, 0.51f / 255},
        {TextureFormat::RGB24, ColorRGBAf(0.2f, 0.5f, 0.8f, 1.0f), 0.51f / 255},
        {TextureFormat::BGR24, ColorRGBAf(0.2f, 0.5f, 0.8f, 1.0f), 0.51f / 255},
        {TextureFormat::Alpha8, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.3f), 0.51f / 255},
        {TextureFormat::ARGB16, color, 0.51f / 15},
        {TextureFormat::RGBA16, color, 0.51f / 15},
        {TextureFormat::RGB16, ColorRGBAf(0.2f, 0.5f, 0.8f, 1.0f), 0.51f / 31},
        {TextureFormat::ARGB1555, ColorRGBAf(0.2f, 0.5f, 0.8f, 0.0f), 0.51f / 31},
        {TextureFormat::ARGBFloat, color, 0.0f},
        {TextureFormat::RGBAFloat, color, 0.0f},
        {TextureFormat::RGBFloat, ColorRGBAf(0.2f, 0.5f, 0.8f, 1.0f), 0.0f},
        {TextureFormat::RFloat, ColorRGBAf(0.2f, 1.0f, 1.0f, 1.0f), 0.0f},
        {TextureFormat::RGFloat, ColorRGBAf(0.2f, 0.5f, 1.0f, 1.0f), 0.0f},
        {TextureFormat::RHalf, ColorRGBAf(0.2f, 1.0f, 1.0f, 1.0f), 0.001f},
        {TextureFormat::RGHalf, ColorRGBAf(0.2f, 0.5f, 1.0f, 1.0f), 0.001f},
        {TextureFormat::RGBAHalf, color, 0.001f},
        {TextureFormat::RGB9e5Float, ColorRGBAf(0.2f, 0.5f, 0.8f, 1.0f), 0.002f},
        {TextureFormat::Luminance8, ColorRGBAf(0.4445f, 0.4445f, 0.4445f, 1.0f), 0.51f / 255},
    };
    for (const Case& c : cases)
    {
        // Sixteen bytes hold the widest format in the table, four 32-bit floats.
        uint8_t pixel[16] = {};
        WritePixelColor(pixel, color, c.format);
        SCOPED_TRACE(int(c.format));
        ExpectColorNear(ReadPixelColorAsValue(pixel, c.format), c.expected, c.tolerance);
        ColorRGBA32 bytes = ReadPixelColor32AsValue(pixel, c.format);
        // The byte read is compared with the float read after quantising, and may differ by one
        // because the two paths can round differently.
        ColorRGBA32 expectedBytes(ReadPixelColorAsValue(pixel, c.format));
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR((&bytes.r)[ch], (&expectedBytes.r)[ch], 1) << ch;
    }
}

TEST(PixelAccess, WriteRules)
{
    uint8_t pixel[16] = {};
    // Out-of-range input saturates, and NaN becomes 0 instead of an arbitrary byte.
    WritePixelColor(pixel, ColorRGBAf(1.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f), TextureFormat::RGBA32);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    uint16_t half;
    // 70000 is above 65504, the largest finite half, so it is stored as infinity, 0x7C00.
    WritePixelColor(&half, ColorRGBAf(70000.0f, 0, 0, 0), TextureFormat::RHalf);
    EXPECT_EQ(half, 0x7C00);

    // Alpha 128 is enough to set the single alpha bit, which sits in the high byte of the
    // little-endian 16-bit word.
    WritePixelColor32(pixel, ColorRGBA32(255, 255, 255, 128), TextureFormat::ARGB1555);
    EXPECT_EQ(pixel[1] & 0x80, 0x80);
    // White gives a full 255 here, whereas the span converter tested in PixelConverterTests.cpp
    // gives 254 for the same colour.
    WritePixelColor32(pixel, ColorRGBA32(255, 255, 255, 255), TextureFormat::Luminance8);
    EXPECT_EQ(pixel[0], 255);
    WritePixelColor32(pixel, ColorRGBA32(255, 0, 0, 0), TextureFormat::RFloat);
    float r;
    // The bytes are copied into a float because a cast pointer into a byte array would break the
    // aliasing rules.
    std::memcpy(&r, pixel, 4);
    EXPECT_EQ(r, 1.0f);
    // The 32-bit form does not write these two layouts.
    std::memset(pixel, 0xAB, sizeof(pixel));
    WritePixelColor32(pixel, ColorRGBA32(1, 2, 3, 4), TextureFormat::ARGBFloat);
    WritePixelColor32(pixel, ColorRGBA32(1, 2, 3, 4), TextureFormat::RGB9e5Float);
    EXPECT_EQ(pixel[0], 0xAB);
}

TEST(PixelAccess, SharedExponentPacking)
{
    struct Case
    {
        float r, g, b;
        uint32_t expected;
    };
    // Red, green and blue mantissas start at bits 0, 9 and 18 and the shared exponent at bit 27. A
    // channel equals mantissa x 2^(exponent - 24): 256 with exponent 16 is 1.0, and 511 with
    // exponent 31 is 65408, the largest value. Larger input is held at that limit, while negative
    // and NaN channels pack as 0.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0},
        {1.0f, 0.0f, 0.0f, 256u | 16u << 27},
        {65408.0f, 0.0f, 0.0f, 511u | 31u << 27},
        {1.0e9f, 0.0f, 0.0f, 511u | 31u << 27},
        {-1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 256u << 18 | 16u << 27},
        // Rounding 0.9995 x 512 reaches 512: the exponent grows and the mantissa halves.
        {0.9995f, 0.0f, 0.0f, 256u | 16u << 27},
        {0.5f, 0.25f, 0.125f, 256u | 128u << 9 | 64u << 18 | 15u << 27},
    };
    for (const Case& c : cases)
    {
        // Starting from all ones exposes bits that the packing fails to overwrite.
        uint32_t word = 0xFFFFFFFF;
        PackRGB9E5(c.r, c.g, c.b, word);
        EXPECT_EQ(word, c.expected) << c.r;
    }
    EXPECT_EQ(ClampRGB9E5(-2.0f), 0.0f);
    EXPECT_EQ(ClampRGB9E5(1e30f), 65408.0f);
}

TEST(PixelAccess, Wrapping)
{
    // Repeat brings -1 back to the last texel, and mode 1 clamps to the nearest edge. A size of 0
    // must give 0 in both modes, since a plain modulo would divide by zero.
    EXPECT_EQ(WrapCoordinate(-1, 4, kWrapRepeat), 3);
    EXPECT_EQ(WrapCoordinate(4, 4, kWrapRepeat), 0);
    EXPECT_EQ(WrapCoordinate(-1, 4, 1), 0);
    EXPECT_EQ(WrapCoordinate(4, 4, 1), 3);
    EXPECT_EQ(WrapCoordinate(7, 0, kWrapRepeat), 0);
    EXPECT_EQ(WrapCoordinate(7, 0, 1), 0);
    // The lift of INT_MIN overflows 32 bits; in 64 bits it lands on INT_MIN mod 3 = 1.
    EXPECT_EQ(WrapCoordinate(INT_MIN, 3, kWrapRepeat), 1);
    EXPECT_EQ(WrapCoordinate(INT_MAX, 3, kWrapRepeat), 1);

    Image image(2, 2, TextureFormat::RGBA32);
    std::memset(image.GetImageData(), 0, 16);
    // With repeat on a 2 x 2 image, (-1, 2) becomes (1, 0), whose red byte is at offset 4. The
    // read below clamps (5, -5) to the same pixel.
    image.SetImagePixel(-1, 2, kWrapRepeat, kWrapRepeat, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(image.GetImageData()[4], 255);
    EXPECT_EQ(GetImagePixel32(image.GetImageData(), 2, 2, TextureFormat::RGBA32, 1, 1, 5, -5), ColorRGBA32(255, 255, 255, 255));
}

TEST(PixelAccess, SetImagePixelsChecks)
{
    Image image(4, 4, TextureFormat::RGBA32);
    // The 4 x 4 image at four bytes a pixel occupies 64 bytes; this copy shows that refused calls
    // write nothing.
    std::vector<uint8_t> before(image.GetImageData(), image.GetImageData() + 64);
    std::vector<ColorRGBAf> colors(64, ColorRGBAf(1, 0, 0, 1));
    struct Case
    {
        TextureFormat format;
        int x, y, width, height;
        int64_t length;
        const char* message;
    };
    // The length counts colours, not bytes, so 15 is one short for a 4 x 4 rectangle. 65536 x
    // 65536 is 2^32, which would wrap to 0 in 32 bits and pass the length test. Likewise
    // 0x7FFFFFF0 + 32 exceeds INT_MAX, so the bounds test must not add in 32-bit signed
    // arithmetic.
    const Case cases[] = {
        {TextureFormat::DXT5, 0, 0, 1, 1, 64, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {TextureFormat::BGRA32, 0, 0, 1, 1, 64, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {TextureFormat::RGBA32, 0, 0, 0, 1, 64, "Width and height must be positive"},
        {TextureFormat::RGBA32, 0, 0, 4, 4, 15, "Array size must be at least width*height"},
        {TextureFormat::RGBA32, 0, 0, 65536, 65536, 64, "Array size must be at least width*height"},
        {TextureFormat::RGBA32, 0x7FFFFFF0, 0, 32, 1, 64, "Texture rectangle is out of bounds"},
        {TextureFormat::RGBA32, 0, 0x7FFFFFF0, 1, 32, 64, "Texture rectangle is out of bounds"},
        {TextureFormat::RGBA32, -1, 0, 1, 1, 64, "Texture rectangle is out of bounds"},
        {TextureFormat::RGBA32, 2, 2, 3, 1, 64, "Texture rectangle is out of bounds"},
    };
    for (const Case& c : cases)
    {
        // A capture per case keeps the count of 1 tied to that case's call.
        LogCapture log;
        EXPECT_FALSE(SetImagePixels(image.GetImageData(), 4, 4, c.format, c.x, c.y, c.width, c.height, c.length, colors.data()));
        EXPECT_EQ(log.Count(c.message), 1u) << c.message << " / " << log.All();
        EXPECT_EQ(std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 64), before);
    }
    // The length of 4 matches the 2 x 2 rectangle exactly. It covers columns 1 and 2 of rows 2 and
    // 3, so byte 12 of row 3, in column 3, must keep its old value.
    EXPECT_TRUE(SetImagePixels(image.GetImageData(), 4, 4, TextureFormat::RGBA32, 1, 2, 2, 2, 4, colors.data()));
    EXPECT_EQ(image.GetRowPtr(2)[4], 255);
    EXPECT_EQ(image.GetRowPtr(3)[8], 255);
    EXPECT_EQ(image.GetRowPtr(3)[12], before[3 * 16 + 12]);
}

TEST(PixelAccess, GetImagePixelsChecks)
{
    Image image(4, 4, TextureFormat::BGRA32);
    for (int i = 0; i < 64; ++i)
        image.GetImageData()[i] = uint8_t(i);
    std::vector<ColorRGBA32> out(16);
    {
        LogCapture log;
        // Both origins are negative, yet a single message is expected, and it quotes the y value.
        EXPECT_FALSE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::BGRA32, -2, -3, 1, 1, out.data()));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Texture rectangle is out of bounds (-3 < 0)");
    }
    {
        // One capture serves the four calls of this block, so the checks search for a message
        // instead of counting entries.
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::BGRA32, 3, 3, 2, 2, out.data()));
        EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (3 + 2 > 4)"));
        // The message prints the origin and the size separately, so the text stays right even
        // where their sum does not fit in an int.
        EXPECT_FALSE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::BGRA32, 0x7FFFFFF0, 0, 32, 1, out.data()));
        EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (2147483632 + 32 > 4)"));
        EXPECT_FALSE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::RG16, 0, 0, 1, 1, out.data()));
        EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."));
        EXPECT_FALSE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::DXT1Crunched, 0, 0, 1, 1, out.data()));
        EXPECT_TRUE(log.Contains("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch)."));
    }
    // Pixel (1, 1) starts at byte 16 + 4 = 20 and holds B, G, R, A = 20, 21, 22, 23, which reads
    // as (22, 21, 20, 23). The last pixel, (2, 2), starts at byte 40.
    ASSERT_TRUE(GetImagePixels32(image.GetImageData(), 4, 4, TextureFormat::BGRA32, 1, 1, 2, 2, out.data()));
    EXPECT_EQ(out[0], ColorRGBA32(22, 21, 20, 23));
    EXPECT_EQ(out[3], ColorRGBA32(42, 41, 40, 43));
}

TEST(PixelAccess, BlockRegionsMatchWholeDecode)
{
    const int kSize = 8;
    // An 8 x 8 DXT5 image is four 4 x 4 blocks of 16 bytes.
    std::vector<uint8_t> blocks = SeededBytes(4 * 16, 99);
    std::vector<uint8_t> whole(kSize * kSize * 4);
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::DXT5, TextureFormat::RGBA32, kSize, kSize, blocks.data(), kSize, kSize, whole.data()));
    std::vector<ColorRGBA32> rect(16);
    // Texels 1 to 4 on both axes touch all four blocks, so the copy has to join parts of different
    // blocks.
    ASSERT_TRUE(GetImagePixels32(blocks.data(), kSize, kSize, TextureFormat::DXT5, 1, 1, 4, 4, rect.data()));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            const uint8_t* p = &whole[((1 + j) * kSize + 1 + i) * 4];
            EXPECT_EQ(rect[j * 4 + i], ColorRGBA32(p[0], p[1], p[2], p[3])) << i << "," << j;
        }
    ColorRGBA32 single = GetImagePixel32(blocks.data(), kSize, kSize, TextureFormat::DXT5, 1, 1, 6, 5);
    const uint8_t* p = &whole[(5 * kSize + 6) * 4];
    EXPECT_EQ(single, ColorRGBA32(p[0], p[1], p[2], p[3]));

    // Texels 1 to 3 on both axes lie within the first block, so the decoded buffer is one block,
    // four texels, wide.
    DecompressedRegion region = DecompressImageRegion(blocks.data(), kSize, kSize, TextureFormat::DXT5, 1, 1, 3, 3);
    EXPECT_EQ(region.bufferWidth, 4);
    EXPECT_EQ(region.blockSize, 4);
    EXPECT_FALSE(region.isFloat);
    // The caller owns the region's buffer and must free it with the kMemTempAlloc label.
    TOVAN_FREE(kMemTempAlloc, region.buffer);

    // BC6H regions decode to floats; the 32-bit read quantises them.
    std::vector<uint8_t> hdr = SeededBytes(16, 5);
    hdr[0] = 0x03; // mode 11: ten-bit end points, one region
    float floats[16 * 4];
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::BC6H, TextureFormat::RGBAFloat, 4, 4, hdr.data(), 4, 4, floats));
    // Texel (2, 3) is number 3 x 4 + 2 = 14 of the block and must match the whole decode exactly.
    ColorRGBAf hdrPixel = GetImagePixel(hdr.data(), 4, 4, TextureFormat::BC6H, 1, 1, 2, 3);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(hdrPixel[c], floats[(3 * 4 + 2) * 4 + c]);
    ColorRGBA32 converted;
    ConvertFloatColorsToColor32(floats, &converted, 2, 3, 4, 4, 1, 1);
    EXPECT_EQ(GetImagePixel32(hdr.data(), 4, 4, TextureFormat::BC6H, 1, 1, 2, 3), converted);
}

TEST(PixelAccess, Bilinear)
{
    Image image(2, 2, TextureFormat::RGBAFloat);
    float* f = reinterpret_cast<float*>(image.GetImageData());
    // Pixel (0, 0) holds 0 to 3, (1, 0) holds 4 to 7, and the second row continues from 8, so a
    // blend can be read from its result.
    for (int i = 0; i < 16; ++i)
        f[i] = float(i);
    const uint8_t* pixels = image.GetImageData();
    ColorRGBAf origin = GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, 1, 1, 0.0f, 0.0f);
    EXPECT_EQ(origin, ColorRGBAf(0, 1, 2, 3));
    // A coordinate is multiplied by the size without a half-texel shift: 0.25 x 2 = 0.5 lies
    // midway between columns 0 and 1, giving (0 + 4) / 2 = 2 in red.
    ColorRGBAf between = GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, 1, 1, 0.25f, 0.0f);
    EXPECT_EQ(between, ColorRGBAf(2, 3, 4, 5));
    // Repeat at the right edge blends with column 0.
    ColorRGBAf wrapped = GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, kWrapRepeat, 1, 0.75f, 0.0f);
    EXPECT_EQ(wrapped, ColorRGBAf(2, 3, 4, 5));

    // Non-finite and huge coordinates read as defined pixels, clean under the sanitizers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, kWrapRepeat, kWrapRepeat, nan, nan), origin);
    // Infinity reads as the origin, whereas the finite 1e30 below clamps to the right-hand column.
    EXPECT_EQ(GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, 1, 1, inf, -inf), origin);
    ColorRGBAf huge = GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, 1, 1, 1e30f, 0.0f);
    EXPECT_EQ(huge, ColorRGBAf(4, 5, 6, 7));
    // For huge coordinates under repeat the test asks for finite channels, not for a particular
    // texel.
    ColorRGBAf hugeRepeat = GetImagePixelBilinear(pixels, 2, 2, TextureFormat::RGBAFloat, kWrapRepeat, kWrapRepeat, -3e9f, 1e20f);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(hugeRepeat[c]));

    // Block formats read the 2 x 2 neighbourhood from the decoded region.
    std::vector<uint8_t> blocks = SeededBytes(16, 3);
    std::vector<uint8_t> decoded(64);
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat::BC7, TextureFormat::RGBA32, 4, 4, blocks.data(), 4, 4, decoded.data()));
    // This lands at x = 1.5, y = 1, midway between texels 5 and 6. Their mean scaled to 0..1 is
    // the byte sum divided by 2 x 255 = 510.
    ColorRGBAf mean = GetImagePixelBilinear(blocks.data(), 4, 4, TextureFormat::BC7, 1, 1, 1.5f / 4, 1.0f / 4);
    EXPECT_NEAR(mean.r, (decoded[5 * 4] + decoded[6 * 4]) / 510.0f, 1e-6f);
    LogCapture log;
    // A failed read gives opaque white and must log one error in total, not one for each of the
    // blended neighbours.
    EXPECT_EQ(GetImagePixelBilinear(blocks.data(), 4, 4, TextureFormat::ETC_RGB4, 1, 1, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}
