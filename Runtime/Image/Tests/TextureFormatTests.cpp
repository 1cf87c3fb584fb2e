/*
 * Pins the numeric format codes to their properties: validity, byte and block sizes, channel
 * content, names, bit layout and the storage of images and mip chains. Many checks use raw codes
 * instead of enumerators, so they also cover gaps and values outside the valid ranges, where the
 * lookups must return a defined fallback. The last tests work on the block data itself, padding it
 * to a larger image and changing DXT1 blocks into DXT5 blocks. Renumbering a format or changing a
 * table entry therefore has to be matched here.
 */
#include "Runtime/Image/TextureFormat.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/PixelFormatDesc.h"

namespace
{
// Turns a raw code into the enum type, so tests can pass values that have no enumerator.
TextureFormat F(int code)
{
    return TextureFormat(code);
}
}

TEST(TextureFormat, ValidAndCompressedSets)
{
    // The range runs past both ends and over the gap from 37 to 40. Codes from 1000 count as
    // invalid here, although the next test shows that some of them have a byte size.
    for (int code = -2; code <= 1003; ++code)
    {
        bool valid = (code >= 1 && code <= 36) || (code >= 41 && code <= 63);
        EXPECT_EQ(IsValidTextureFormat(F(code)), valid) << code;
        bool compressed = (code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59);
        EXPECT_EQ(IsCompressedTextureFormat(F(code)), compressed) << code;
        if (compressed)
        {
            // Compressed formats have no whole number of bytes per pixel, so 0 stands for "none"
            // and callers must not divide by it.
            EXPECT_EQ(GetBytesFromTextureFormat(F(code)), 0) << code;
        }
    }
    EXPECT_TRUE(IsCrunchedTextureFormat(TextureFormat::DXT1Crunched));
    EXPECT_TRUE(IsCrunchedTextureFormat(TextureFormat::DXT5Crunched));
    EXPECT_FALSE(IsCrunchedTextureFormat(TextureFormat::DXT5));
}

TEST(TextureFormat, SizesAndBlocks)
{
    struct Case
    {
        int code;
        int bytes, blockSize, minWidth, minHeight;
    };
    // The minimum mip size is independent of the block size: code 30 has block size 1 but needs at
    // least 16 x 8 texels. Code 0 still gets harmless defaults of 0 bytes and 1 for the rest.
    const Case cases[] = {
        {1, 1, 1, 1, 1}, {6, 16, 1, 1, 1}, {10, 0, 4, 4, 4}, {28, 0, 4, 1, 1}, {29, 0, 4, 1, 1}, {30, 0, 1, 16, 8},
        {33, 0, 1, 8, 8}, {34, 0, 4, 4, 4}, {47, 0, 4, 4, 4}, {48, 0, 1, 1, 1}, {60, 0, 1, 8, 8}, {61, 0, 1, 8, 8},
        {62, 2, 1, 1, 1}, {63, 1, 1, 1, 1}, {1000, 4, 1, 1, 1}, {1001, 1, 1, 1, 1}, {1002, 2, 1, 1, 1}, {0, 0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetBytesFromTextureFormat(F(c.code)), c.bytes) << c.code;
        EXPECT_EQ(GetTextureFormatBlockSize(F(c.code)), c.blockSize) << c.code;
        EXPECT_EQ(GetMinimumTextureMipWidth(F(c.code)), c.minWidth) << c.code;
        EXPECT_EQ(GetMinimumTextureMipHeight(F(c.code)), c.minHeight) << c.code;
        EXPECT_EQ(GetTextureFormatPaddingBytes(F(c.code)), 16);
    }
    // Ten RGB24 pixels take exactly 30 bytes, so rows are not rounded up to a multiple of four.
    // DXT1 gives 0 because it has no per-pixel size.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, TextureFormat::RGB24), 30);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, TextureFormat::DXT1), 0);
}

TEST(TextureFormat, Predicates)
{
    // The lists are complete for codes 0 to 64, so the loop catches a format wrongly included as
    // well as one left out. Half and float formats are disjoint, and both are subsets of the HDR
    // list, which also holds 22 and 24.
    const int alpha[] = {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59, 61};
    const int hdr[] = {6, 15, 16, 17, 18, 19, 20, 22, 23, 24};
    const int floats[] = {6, 18, 19, 20, 23};
    auto in = [](const int* list, size_t n, int code) { return std::find(list, list + n, code) != list + n; };
    for (int code = 0; code <= 64; ++code)
    {
        EXPECT_EQ(HasAlphaTextureFormat(F(code)), in(alpha, std::size(alpha), code)) << code;
        EXPECT_EQ(IsHDRTextureFormat(F(code)), in(hdr, std::size(hdr), code)) << code;
        EXPECT_EQ(IsFloatTextureFormat(F(code)), in(floats, std::size(floats), code)) << code;
        EXPECT_EQ(IsHalfTextureFormat(F(code)), code >= 15 && code <= 17) << code;
    }
    // The replacement depends on the format: some compressed formats move to an uncompressed one,
    // others to a compressed relative with alpha. BC7 is returned unchanged.
    EXPECT_EQ(GetTextureFormatWithAlpha(TextureFormat::ETC_RGB4), TextureFormat::ARGB16);
    EXPECT_EQ(GetTextureFormatWithAlpha(TextureFormat::RGB24), TextureFormat::ARGB32);
    EXPECT_EQ(GetTextureFormatWithAlpha(TextureFormat::DXT1), TextureFormat::DXT5);
    EXPECT_EQ(GetTextureFormatWithAlpha(TextureFormat::ETC_RGB4_3DS), TextureFormat::ETC_RGBA8_3DS);
    EXPECT_EQ(GetTextureFormatWithAlpha(TextureFormat::BC7), TextureFormat::BC7);

    // The answer depends on the pair, not on either argument alone: 11 suits Alpha8 but not
    // BGRA32, and 17 suits RGBAHalf but not Alpha8.
    EXPECT_TRUE(CanReadPixelsIntoFormat(TextureFormat::Alpha8, 11));
    EXPECT_FALSE(CanReadPixelsIntoFormat(TextureFormat::Alpha8, 17));
    EXPECT_FALSE(CanReadPixelsIntoFormat(TextureFormat::BGRA32, 11));
    EXPECT_TRUE(CanReadPixelsIntoFormat(TextureFormat::RGBAHalf, 17));

    EXPECT_TRUE(IsDepthRenderTextureFormat(3));
    EXPECT_TRUE(IsHalfRenderTextureFormat(13));
    EXPECT_TRUE(IsFloatRenderTextureFormat(14));
    EXPECT_TRUE(IsHDRRenderTextureFormat(22));
    EXPECT_FALSE(IsHDRRenderTextureFormat(0));
}

TEST(TextureFormat, Names)
{
    EXPECT_STREQ(GetTextureFormatDisplayName(TextureFormat::DXT1), "RGB Compressed DXT1");
    EXPECT_STREQ(GetTextureFormatDisplayName(TextureFormat::ASTC_RGBA_10x10), "RGBA Compressed ASTC 10x10 block");
    // Codes 21, 22, 23, 62 and 63 are valid formats yet have no display name, so "Unsupported"
    // must not be used as a validity test.
    for (int code : {0, 21, 22, 23, 37, 40, 62, 63, 64, 1000, -5})
        EXPECT_STREQ(GetTextureFormatDisplayName(F(code)), "Unsupported") << code;
    EXPECT_STREQ(GetTextureFormatKindName(TextureFormat::ETC_RGB4_3DS), "ETC1 (3DS)");
    EXPECT_STREQ(GetTextureFormatKindName(TextureFormat::DXT5Crunched), "Crunch");
    EXPECT_STREQ(GetTextureFormatKindName(TextureFormat::RGBA32), "Uncompressed");
    // The kind name falls back to "Uncompressed" even for 38, which is not a valid format.
    EXPECT_STREQ(GetTextureFormatKindName(F(38)), "Uncompressed");
    EXPECT_STREQ(GetTextureColorSpaceName(1), "sRGB");
    EXPECT_STREQ(GetTextureColorSpaceName(2), "Unsupported");
}

TEST(PixelFormatDesc, RecordsAndFallback)
{
    const PixelFormatDesc& rgba = GetPixelFormatDesc(TextureFormat::RGBA32);
    // Addresses are compared, so codes without a record of their own must return the RGBA32 record
    // itself, not a copy. Callers thus get a usable reference for unknown codes too.
    for (int code : {10, 9, 22, 1001, 999, 0})
        EXPECT_EQ(&GetPixelFormatDesc(F(code)), &rgba) << code;
    // Shifts refer to the little-endian word: alpha is the fourth byte of RGBA32, hence 24, and
    // the first byte of ARGB32, hence 0.
    EXPECT_EQ(rgba.alpha.shift, 24);
    EXPECT_EQ(GetPixelFormatDesc(TextureFormat::ARGB32).alpha.shift, 0);
    EXPECT_EQ(std::memcmp(&GetPixelFormatDesc(TextureFormat::Packed16), &GetPixelFormatDesc(TextureFormat::RG16), sizeof(PixelFormatDesc)), 0);

    const PixelFormatDesc& rgb16 = GetPixelFormatDesc(TextureFormat::RGB16);
    EXPECT_EQ(rgb16.red.mask, 0xF800);
    EXPECT_EQ(rgb16.green.mask, 0x07E0);
    EXPECT_EQ(rgb16.blue.mask, 0x001F);
    EXPECT_EQ(rgb16.alpha.mask, 0);

    const PixelFormatDesc& half = GetPixelFormatDesc(TextureFormat::RGBAHalf);
    EXPECT_EQ(half.kind, 1);
    // For half and float formats the shift is a channel index and the mask is 1 << index. Alpha is
    // channel 3 of RGBAHalf, giving 8, and blue takes that place in ARGBFloat.
    EXPECT_EQ(half.alpha.shift, 3);
    EXPECT_EQ(half.alpha.mask, 8);
    const PixelFormatDesc& argbFloat = GetPixelFormatDesc(TextureFormat::ARGBFloat);
    EXPECT_EQ(argbFloat.kind, 0);
    EXPECT_EQ(argbFloat.bytesPerPixel, 16);
    EXPECT_EQ(argbFloat.blue.mask, 8);
    EXPECT_EQ(GetPixelFormatDesc(TextureFormat::ARGB1555).alpha.mask, 0x8000);
}

TEST(ImageSize, PerFormatRules)
{
    struct Case
    {
        int width, height, code;
        int64_t bytes;
    };
    // Compressed sizes round up to whole blocks: 5 x 5 at code 12 takes 2 x 2 blocks of 16 bytes,
    // 64 in all. Minimum dimensions apply as well, so 1 x 1 at code 30 is stored as 16 x 8 and
    // takes 32 bytes. A zero or negative dimension gives 0. The last case, 10^10 pixels of 16
    // bytes, needs 64-bit arithmetic.
    const Case cases[] = {
        {1, 1, 10, 8}, {1, 1, 30, 32}, {1, 1, 31, 32}, {1, 1, 32, 32}, {1, 1, 33, 32}, {1, 1, 34, 8}, {1, 1, 43, 16},
        {6, 6, 49, 64}, {1, 1, 28, 0}, {64, 64, 29, 0}, {0, 4, 4, 0}, {4, -1, 4, 0}, {5, 5, 12, 64}, {5, 3, 21, 30},
        {3, 2, 6, 96}, {17, 17, 53, 64}, {100000, 100000, 20, 160000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, F(c.code)), c.bytes) << c.code << " " << c.width;

    EXPECT_EQ(CalculateMipMapCount3D(256, 128, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    // The count is the floor of log2 of the largest dimension, plus one: 300 halves through 150,
    // 75, 37, 18, 9, 4 and 2 to 1, nine levels.
    EXPECT_EQ(CalculateMipMapCount3D(300, 1, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 take 64 + 16 + 4 = 84 bytes.
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, TextureFormat::RGBA32, 3), 84);
    EXPECT_EQ(CalculateImageMipMapSize(0, 4, TextureFormat::RGBA32, 3), 0);
    EXPECT_EQ(CalculateImageFullMipMapSize(4, 4, TextureFormat::RGBA32), 84);
    // Level 2 of 8 x 2 is 2 x 1, as height stops at 1, and that still occupies a whole 8-byte
    // block.
    EXPECT_EQ(CalculateImageMipLevelSize(8, 2, TextureFormat::DXT1, 2), 8);
}

TEST(ImageSize, PadCompressedImageData)
{
    // 6 x 6 DXT1: two block rows of two blocks, into 8 x 12: three block rows of two blocks.
    std::vector<uint8_t> source(32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(48, 0xEE);
    PadCompressedImageData(TextureFormat::DXT1, source.data(), 6, 6, destination.data(), 8, 12, true);
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 32), 0);
    // The third block row has no source, so its 16 bytes must be cleared from the 0xEE fill.
    EXPECT_EQ(std::vector<uint8_t>(destination.begin() + 32, destination.end()), std::vector<uint8_t>(16, 0));

    // Wider destination rows: the rest of each copied row is zeroed too.
    std::vector<uint8_t> wide(3 * 16, 0xEE);
    std::vector<uint8_t> one(8, 7);
    // The 12 x 4 destination is one row of three 8-byte blocks. The first is copied and the next
    // two are cleared up to byte 23; byte 24 lies beyond the image and must stay as it was.
    PadCompressedImageData(TextureFormat::BC4, one.data(), 4, 4, wide.data(), 12, 4, true);
    EXPECT_EQ(wide[7], 7);
    EXPECT_EQ(wide[8], 0);
    EXPECT_EQ(wide[23], 0);
    EXPECT_EQ(wide[24], 0xEE);
}

TEST(ImageSize, DXT1BlocksBecomeOpaqueDXT5)
{
    uint8_t source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i);
    uint8_t destination[64];
    std::memset(destination, 0xAA, sizeof(destination));
    ConvertDXT1BlocksToDXT5(source, 8, 4, destination, 16);
    for (int b = 0; b < 2; ++b)
    {
        // With both alpha end points at 255 and all index bits set, each texel selects DXT5's
        // fixed alpha of 255, so the block is opaque.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(destination[b * 16 + i], 0xFF);
        EXPECT_EQ(std::memcmp(destination + b * 16 + 8, source + b * 8, 8), 0);
    }
    // Two blocks fill 32 bytes, so the next byte must be untouched.
    EXPECT_EQ(destination[32], 0xAA);
}
