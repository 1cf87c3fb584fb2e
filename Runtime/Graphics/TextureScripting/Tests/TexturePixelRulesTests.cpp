/*
 * Checks the arithmetic behind the pixel calls of the texture bindings: mip sides, block areas and
 * coordinates, with most cases placed at the limits.
 */
#include "Runtime/Graphics/TextureScripting/TexturePixelRules.h"
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace
{
TEST(TexturePixelRules, MipSidesShiftWithAFloorAndOnlyForLevelsTheShiftDefines)
{
    const struct
    {
        // A side of 64 at level 5 shifts to 2, which a minimum of 4 raises to 4. Levels outside 0
        // to 31 give 0 even with that minimum: the floor does not apply to them.
        int32_t side, mip, minimum, expected;
    } cases[] = {
        {64, 0, 1, 64}, {64, 3, 4, 8}, {64, 5, 4, 4}, {64, 5, 1, 2}, {128, 2, 1, 32}, {128, 9, 1, 1},
        {64, 31, 1, 1}, {64, -1, 1, 0}, {64, 32, 1, 0}, {64, 40, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MipSide(c.side, c.mip, c.minimum), c.expected) << c.side << " at " << c.mip;
}

TEST(TexturePixelRules, MinimumMipSizeByFormatFamily)
{
    const struct
    {
        // Neighbours such as 47 and 48 or 61 and 62 fix where a range of codes ends.
        int32_t format, minimum;
    } cases[] = {{4, 1}, {5, 1}, {10, 4}, {12, 4}, {24, 4}, {27, 4}, {30, 16}, {31, 16}, {32, 8}, {33, 8}, {34, 4}, {36, 4}, {41, 4}, {47, 4}, {48, 1}, {60, 8}, {61, 8}, {62, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(MinimumMipSizeForFormat(c.format), c.minimum) << c.format;
}

TEST(TexturePixelRules, BlockAreasAreCheckedInSixtyFourBits)
{
    EXPECT_TRUE(BlockFitsInArray(3, 3, 9));
    EXPECT_FALSE(BlockFitsInArray(3, 3, 8));
    EXPECT_FALSE(BlockFitsInArray(-1, 2, 100));
    // The area is 4294967296, which would wrap to 0 in 32 bits and seem to fit.
    EXPECT_FALSE(BlockFitsInArray(65536, 65536, 2147483647));
    EXPECT_TRUE(BlockFitsInArray(0, 5, 0));
}

TEST(TexturePixelRules, FloatCoordinatesBecomeDefinedIntegers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(PixelCoordinateOf(nan), 0);
    EXPECT_EQ(PixelCoordinateOf(2.9f), 2);
    // Truncation goes towards zero, so this is not -3.
    EXPECT_EQ(PixelCoordinateOf(-2.9f), -2);
    // Values beyond the integer range stop at its ends, where a plain cast would be undefined.
    EXPECT_EQ(PixelCoordinateOf(3e9f), INT32_MAX);
    EXPECT_EQ(PixelCoordinateOf(inf), INT32_MAX);
    EXPECT_EQ(PixelCoordinateOf(-inf), INT32_MIN);
}
}
