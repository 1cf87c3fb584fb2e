/*
 * Pins the format table by row number: names, component counts, fallback chains, sizes and
 * predicates. Rows are given as plain integers and cast by F, so inserting or reordering a row in
 * the table breaks these tests. Some tests spot-check single rows with known values, others sweep
 * a range of rows for a rule that must hold throughout it. The last test leaves the table and
 * converts pixels between two of its formats.
 */
#include "Runtime/Image/GfxFormat.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{
GfxFormat F(int row)
{
    return GfxFormat(row);
}

TEST(GfxFormatTable, NamesFollowTheBuilderRules)
{
    struct Case
    {
        int row;
        const char* name;
    };
    const Case cases[] = {
        {0, "None"},
        {1, "R8 sRGB"},
        {8, "RGBA8 UNorm"},
        {12, "RGBA8 SNorm"},
        {16, "RGBA8 UInt"},
        {30, "RG16 UInt"},
        {44, "RGBA32 SInt"},
        {48, "RGBA16 SFloat"},
        {52, "RGBA32 SFloat"},
        {53, "R5G6B5 UNorm"},
        {59, "RGB9E5 UFloat"},
        {61, "Alpha8 UNorm"},
        {62, "Alpha16 UNorm"},
        {66, "BGRA8 UNorm"},
        {73, "B5G6B5 UNorm"},
        {86, "ARGB32 SFloat"},
        {89, "D24 UInt S8 UInt"},
        {92, "S8 UInt"},
        {94, "RGB Compressed DXT1 UNorm"},
        {103, "RGB Compressed BC6H UFloat"},
        {120, "RGBA Compressed ETC2 punchthrough sRGB"},
        {139, "RGBA Compressed ASTC12X12 UNorm"},
        {140, "YUV"},
        {141, "RGBA4 UNorm"},
        {143, "RGBA4"},
        {144, "RGBA4"},
        {145, "YUV"},
    };
    // The row number goes into the message because names repeat: rows 143 and 144 are both
    // "RGBA4", and 140 and 145 are both "YUV".
    for (const Case& c : cases)
        EXPECT_STREQ(GetGfxFormatName(F(c.row)).c_str(), c.name) << "row " << c.row;
}

TEST(GfxFormatTable, FamilyRowsShareTheirFourChannelRow)
{
    // Rows 1 to 52 are 13 families of four, ordered by component count. Family 0 is rows 1 to 4
    // and family 12 is rows 49 to 52, and the last row of each is the alpha format of all four.
    for (int family = 0; family < 13; ++family)
    {
        int four = 4 * family + 4;
        for (int c = 0; c < 4; ++c)
        {
            int row = 4 * family + 1 + c;
            EXPECT_EQ(GetAlphaFormat(F(row)), four) << row;
            EXPECT_EQ(GetComponentCount(F(row)), c + 1) << row;
            EXPECT_FALSE(IsSwizzledFormat(F(row))) << row;
        }
    }
    // Bytes per pixel for plain formats: four 32-bit floats make 16, one 16-bit float makes 2.
    EXPECT_EQ(GetBlockSize(F(52)), 16);
    EXPECT_EQ(GetBlockSize(F(45)), 2);
    EXPECT_EQ(GetGfxFormatDesc(F(37)).fallbackFormat, 0);  // 32-bit integer rows fall back to nothing
    EXPECT_EQ(GetTextureFormatOfGfxFormat(F(5)), 63);
    EXPECT_EQ(GetRenderTextureFormatOfGfxFormat(F(1)), kGfxRenderTextureFormatNone);
    EXPECT_EQ(GetRenderTextureFormatOfGfxFormat(F(32)), 24);
    EXPECT_TRUE(IsHalfFloatFormat(F(48)));
    EXPECT_TRUE(IsFloat32Format(F(52)));
    EXPECT_FALSE(IsFloat32Format(F(44)));
}

TEST(GfxFormatTable, FallbackChainEndsAtNone)
{
    std::vector<int> chain;
    for (GfxFormat f = F(47);; f = GetGfxFormatDesc(f).fallbackFormat)
    {
        chain.push_back(f);
        if (f == kGfxFormatNone)
            break;
    }
    // Three half floats widen to four, then to four 32-bit floats, and then the chain stops.
    EXPECT_EQ(chain, (std::vector<int>{47, 48, 52, 0}));
    // Every chain of the table ends, none loops.
    for (int row = 0; row < kGfxFormatCount; ++row)
    {
        GfxFormat f = F(row);
        int steps = 0;
        // The step limit turns a loop into a failure instead of a hang: a chain that has not
        // reached None after kGfxFormatCount steps must have visited some row twice.
        while (f != kGfxFormatNone && steps < kGfxFormatCount)
        {
            f = GetGfxFormatDesc(f).fallbackFormat;
            ++steps;
        }
        EXPECT_EQ(f, kGfxFormatNone) << "row " << row;
    }
}

TEST(GfxFormatTable, MipSizes)
{
    EXPECT_EQ(ComputeMipSize(1, 1, F(108)), 64);   // PVRTC 2BPP raised to one 16 x 8 block, then 16 x 16
    EXPECT_EQ(ComputeMipSize(6, 6, F(119)), 18);   // ETC2 RGB
    EXPECT_EQ(ComputeMipSize(5, 5, F(94)), 32);    // DXT1: 2 x 2 blocks
    // A zero dimension gives zero bytes; it is not raised to one pixel or one block.
    EXPECT_EQ(ComputeMipSize(0, 4, F(8)), 0);
    EXPECT_EQ(ComputeMipSize(4, 0, F(94)), 0);
    EXPECT_EQ(ComputeMipSize(4, 4, F(0)), 0);
    EXPECT_EQ(ComputeMipSize(3, 2, F(8)), 24);
    EXPECT_EQ(ComputeMipSizeWithDepth(3, 2, 4, F(8)), 96);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 hold 21 pixels. The size is 84 because each counts 4 bytes,
    // although row 7 has three components. Setting the last flag multiplies the total by six
    // faces, to 504.
    EXPECT_EQ(ComputeMipChainSize(4, 4, 1, F(7), 3, 1, false), 84);
    EXPECT_EQ(ComputeMipChainSize(4, 4, 1, F(7), 3, 1, true), 504);
    EXPECT_EQ(ComputeMipChainSize(4, 4, 1, F(8), 10, 1, false), 84);  // at most the full chain
    // Eight pixels span two DXT1 blocks of 8 bytes.
    EXPECT_EQ(ComputeRowBytes(8, F(94)), 16);
    EXPECT_EQ(GetMinimumDimension(F(108)), 16);
    EXPECT_EQ(GetMinimumDimension(F(94)), 1);
}

TEST(GfxFormatTable, Predicates)
{
    for (int row = 0; row <= 52; ++row)
        EXPECT_FALSE(IsSwizzledFormat(F(row))) << row;
    for (int row = 61; row <= 86; ++row)
        EXPECT_TRUE(IsSwizzledFormat(F(row))) << row;
    for (int row = 87; row <= 92; ++row)
        EXPECT_FALSE(IsSwizzledFormat(F(row))) << row;
    EXPECT_TRUE(IsDepthFormat(F(143)));
    EXPECT_TRUE(IsStencilFormat(F(89)));
    EXPECT_TRUE(IsCompressedFormat(F(94)));
    EXPECT_TRUE(IsSRGBFormat(F(93)));
    EXPECT_TRUE(IsAlphaOnlyFormat(F(61)));
    EXPECT_TRUE(IsNonNormalizedFormat(F(16)));
    EXPECT_FALSE(IsNonNormalizedFormat(F(8)));
    EXPECT_TRUE(IsUNormFormat(F(8)));
    // Both ends of the PVRTC range are tested, with the first row after it.
    EXPECT_TRUE(IsPVRTCFormat(F(107)) && IsPVRTCFormat(F(114)) && !IsPVRTCFormat(F(115)));
    EXPECT_TRUE(IsETCFormat(F(117)) && !IsETCFormat(F(124)));
    EXPECT_TRUE(IsEACFormat(F(127)));
    // Row 54 exists as a render texture format only, so the two lookups must disagree.
    EXPECT_FALSE(HasTextureFormat(F(54)));
    EXPECT_TRUE(HasRenderTextureFormat(F(54)));
    FormatUsageCapabilityBit bit = GetFormatUsageCapabilityBit(2);
    // The two fields are numbered differently: usage 2 has capability bit index 5, while its usage
    // flag is the mask 1 << 2 = 4.
    EXPECT_EQ(bit.bit, 5);
    EXPECT_EQ(bit.usageFlag, 4u);
}

TEST(GfxFormatTable, ConvertImagesBlitsEachImage)
{
    // Two 2 x 1 RGBA8 UNorm images into BGRA8 UNorm.
    const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t destination[16] = {};
    // The images lie back to back without padding, 8 bytes each. Red and blue swap places, so 1,
    // 2, 3, 4 becomes 3, 2, 1, 4.
    ConvertImagesPacked(F(8), source, F(66), destination, 2, 1, 2);
    const uint8_t expected[16] = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(0, memcmp(destination, expected, 16));
}
}
