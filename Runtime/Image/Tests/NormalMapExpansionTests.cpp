/*
 * Checks the in-place expansion of a two-channel normal map: x comes from alpha, y from green, z
 * is rebuilt from them, and an image without width or height is left alone.
 */
#include "Runtime/Image/NormalMapExpansion.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Image/ImageReference.h"

namespace
{
TEST(NormalMapExpansion, ReconstructsZFromAlphaAndGreen)
{
    struct Case
    {
        uint8_t alpha, green;
        uint8_t expected[4];
    };
    // Bytes map to -1..1, then z = sqrt(1 - x * x - y * y) is stored as z * 255, cut to an
    // integer. For 200 and 100: x = 0.569, y = -0.216, z = 0.794, giving 202. A negative value
    // under the root gives 0.
    const Case cases[] = {
        {128, 128, {128, 128, 254, 255}},
        {255, 255, {255, 255, 0, 255}}, // x = y = 1: outside the unit circle, z is NaN
        {0, 0, {0, 0, 0, 255}},
        {200, 100, {200, 100, 202, 255}},
        {255, 128, {255, 128, 0, 255}},
    };
    uint8_t pixels[5 * 4] = {};
    for (size_t i = 0; i < 5; ++i)
    {
        // 9 and 7 are the red and blue inputs, which must not reach the result.
        const uint8_t input[4] = {9, cases[i].green, 7, cases[i].alpha};
        std::memcpy(pixels + 4 * i, input, 4);
    }
    // One row of five pixels; a row-bytes value that would skip pixels is ignored.
    ImageReference image(5, 1, 64, TextureFormat::RGBA32, pixels);
    ExpandTwoChannelNormalMap(image);
    for (size_t i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(cases[i].expected[b], pixels[4 * i + b]) << "pixel " << i << " byte " << b;
}

TEST(NormalMapExpansion, EmptyImageIsLeftUntouched)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    ImageReference noWidth(0, 1, 4, TextureFormat::RGBA32, pixel);
    ImageReference noHeight(1, 0, 4, TextureFormat::RGBA32, pixel);
    ExpandTwoChannelNormalMap(noWidth);
    ExpandTwoChannelNormalMap(noHeight);
    EXPECT_EQ(1, pixel[0]);
    EXPECT_EQ(4, pixel[3]);
}
}
