/*
 * Checks the conversions between depth bits and formats and the test for a single set bit.
 */
#include "Runtime/Graphics/TextureScripting/RenderTextureRules.h"
#include <gtest/gtest.h>

namespace
{
TEST(RenderTextureRules, DepthBitsRoundTripThroughTheThreeFormats)
{
    const struct
    {
        // Bits are rounded up to a format, not kept: 8 reads back as 16, while 32 is capped at 24.
        int32_t bits, format, readBack;
    } cases[] = {{-5, 0, 0}, {0, 0, 0}, {8, 1, 16}, {16, 1, 16}, {17, 2, 24}, {24, 2, 24}, {32, 2, 24}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DepthFormatOfBits(c.bits), c.format) << c.bits;
        EXPECT_EQ(DepthBitsOfFormat(DepthFormatOfBits(c.bits)), c.readBack) << c.bits;
    }
}

TEST(RenderTextureRules, ZeroCountsAsAPowerOfTwo)
{
    EXPECT_TRUE(HasAtMostOneBit(0));
    EXPECT_TRUE(HasAtMostOneBit(256));
    EXPECT_TRUE(HasAtMostOneBit(512));
    // 300 is 256 + 32 + 8 + 4, so four bits are set.
    EXPECT_FALSE(HasAtMostOneBit(300));
}
}
