/*
 * Checks the steps of atlas layout one by one and then together: rounding the maximum size,
 * halving oversized images, choosing a start size, and placing the images. The layout tests read
 * the image sizes after the call, because the layout may shrink them in place. Placement is judged
 * by its properties, bounds and overlap, and not by fixed positions.
 */
#include "Runtime/Geometry/AtlasLayout.h"
#include <vector>
#include <gtest/gtest.h>

namespace
{
TEST(AtlasLayout, MaximumSizeIsAPowerOfTwoOfAtLeastEight)
{
    struct Case { int32_t requested, expected; };
    // Sizes round up to a power of two, never down, and small or negative requests end at 8.
    const Case cases[] = {{5, 8}, {-3, 8}, {8, 8}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AtlasMaximumSize(c.requested)) << c.requested;
}

TEST(AtlasLayout, ReductionHalvesEachSideSeparately)
{
    struct Case { AtlasImageSize size; int32_t maxSize; AtlasImageSize expected; bool reduced; };
    // Halving is integer division and stops at the first value that fits: 3000 runs 1500, 750,
    // 375, 187, 93, 46, 23, 11, 5. The height of 6 already fits 8 and stays.
    const Case cases[] = {
        {{4096, 4096}, 1024, {1024, 1024}, true},
        {{4096, 64}, 1024, {1024, 64}, true},
        {{3000, 6}, 8, {5, 6}, true},
        {{64, 64}, 1024, {64, 64}, false},
    };
    for (const Case& c : cases)
    {
        AtlasImageSize size = c.size;
        EXPECT_EQ(c.reduced, ReduceToAtlasMaximum(&size, 1, c.maxSize));
        EXPECT_EQ(c.expected.width, size.width);
        EXPECT_EQ(c.expected.height, size.height);
    }
}

// A total area past 2^32 must not wrap: the start size then stays at the maximum instead of a
// quarter of it.
TEST(AtlasLayout, StartSizeUsesTheWholeArea)
{
    // 70000 * 65536 is 4587520000, just past 2^32; a wrapped sum would leave 292552704, whose root
    // is only about 17104.
    std::vector<AtlasImageSize> sizes(70000, AtlasImageSize{256, 256});
    AtlasLayout layout;
    AtlasStartSize(sizes.data(), sizes.size(), 65536, layout);
    EXPECT_EQ(65536, layout.width);
    EXPECT_EQ(65536, layout.height);

    AtlasImageSize two[] = {{64, 64}, {64, 32}};
    AtlasStartSize(two, 2, 1024, layout);
    EXPECT_EQ(128, layout.width) << "sqrt(6144) = 78 rounds up to 128";
    EXPECT_EQ(64, layout.height) << "6144 / 128 = 48, below the tallest image";
}

TEST(AtlasLayout, GrowsUntilEverythingFitsWithoutOverlap)
{
    std::vector<AtlasImageSize> sizes = {{100, 40}, {30, 90}, {64, 64}, {12, 7}, {50, 50}};
    std::vector<Vector2f> positions(sizes.size());
    AtlasLayout layout;
    ASSERT_TRUE(LayoutAtlas(1024, 2, 0, sizes.data(), sizes.size(), positions.data(), layout));
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        EXPECT_LE(positions[i].x + sizes[i].width, float(layout.width));
        EXPECT_LE(positions[i].y + sizes[i].height, float(layout.height));
        for (size_t j = 0; j < i; ++j)
        {
            // Two rectangles are apart when one axis separates them; shared edges count as apart.
            const bool apart = positions[i].x >= positions[j].x + sizes[j].width || positions[j].x >= positions[i].x + sizes[i].width ||
                               positions[i].y >= positions[j].y + sizes[j].height || positions[j].y >= positions[i].y + sizes[i].height;
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
}

TEST(AtlasLayout, ShrinksWhenTheMaximumIsTooSmall)
{
    AtlasImageSize sizes[] = {{8, 8}, {8, 8}};
    Vector2f positions[2];
    AtlasLayout layout;
    ASSERT_TRUE(LayoutAtlas(8, 0, 1, sizes, 2, positions, layout));
    EXPECT_EQ(0, layout.copyMode) << "shrunk images no longer match their blocks";
    EXPECT_EQ(4, sizes[0].width) << "8 shrinks to 6, which still does not fit twice, then to 4";
    // The images shrink while the atlas stays at its maximum.
    EXPECT_EQ(8, layout.width);
}
}
