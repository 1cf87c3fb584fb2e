// Dilation and downsampling of GI input images, byte for byte.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "External/GIKit/GeoTextures.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIImageFilters.h"
#include "Runtime/Image/ImageReference.h"

namespace
{
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::vector<Rgba> Dilated(std::vector<Rgba> image, int32_t width, int32_t height, const GIChartMap* chart = nullptr)
{
    std::vector<Rgba> other(image.size(), Rgba{0, 0, 0, 0});
    uint8_t* source = &image[0].r;
    uint8_t* destination = &other[0].r;
    DilateRGBA8(source, destination, width, height, width, chart);
    std::vector<Rgba> result(image.size());
    memcpy(result.data(), source, image.size() * 4);
    return result;
}
}  // namespace

TEST(GIImageFilters, ACoveredTexelSpreadsToItsEightNeighbours)
{
    std::vector<Rgba> image(25, Rgba{0, 0, 0, 0});
    image[12] = {200, 100, 50, 255};
    std::vector<Rgba> result = Dilated(image, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(result[y * 5 + x], (near ? Rgba{200, 100, 50, 255} : Rgba{0, 0, 0, 0})) << x << "," << y;
        }
    // An empty image stays empty.
    std::vector<Rgba> empty(9, Rgba{0, 0, 0, 0});
    EXPECT_EQ(Dilated(empty, 3, 3), empty);
}

TEST(GIImageFilters, AveragesTruncateInSinglePrecision)
{
    struct Case
    {
        Rgba left, right;
        Rgba expected;
    } cases[] = {
        {{1, 1, 1, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},           // 0.5 truncated
        {{255, 255, 255, 128}, {255, 255, 255, 128}, {255, 255, 255, 128}},
    };
    for (const Case& c : cases)
    {
        // A 3 x 1 image: the middle texel sees only its two neighbours.
        std::vector<Rgba> result = Dilated({c.left, Rgba{0, 0, 0, 0}, c.right}, 3, 1);
        EXPECT_EQ(result[1], c.expected) << int(result[1].r) << " " << int(result[1].a);
    }
}

TEST(GIImageFilters, AChartMapConfinesColoursAndOneOfAnotherSizeIsNotUsed)
{
    // Charts: left column 0, the rest 1. The red texel is in chart 0, the green one in chart 1.
    std::vector<Rgba> image(9, Rgba{0, 0, 0, 0});
    image[0] = {255, 0, 0, 255};
    image[2] = {0, 255, 0, 255};
    GIChartMap* chart = CreateGIChartMap(3, 3);
    for (int i = 0; i < 9; ++i)
        chart->values[i] = i % 3 == 0 ? 0 : 1;
    std::vector<Rgba> confined = Dilated(image, 3, 3, chart);
    EXPECT_EQ(confined[1], (Rgba{0, 255, 0, 255}));  // borders red but is in green's chart
    EXPECT_EQ(confined[3], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(confined[6], (Rgba{0, 0, 0, 0}));      // chart 0, no covered neighbour in it
    GIChartMap* small = CreateGIChartMap(2, 2);
    for (int i = 0; i < 4; ++i)
        small->values[i] = i;
    std::vector<Rgba> unconfined = Dilated(image, 3, 3, small);
    EXPECT_EQ(unconfined[1].a, 255);
    EXPECT_EQ(unconfined[1].r, 127);  // both neighbours count without the map
    EXPECT_EQ(unconfined[1].g, 127);
    DestroyGIChartMap(chart);
    DestroyGIChartMap(small);
}

TEST(GIImageFilters, DownsamplingTwiceLeavesTheTruncatedMeanOfSixteen)
{
    std::vector<Rgba> image(16);
    for (int i = 0; i < 16; ++i)
        image[i] = {static_cast<uint8_t>(i * 10 + 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), 255};
    ImageReference reference(4, 4, 16, TextureFormat::RGBA32, image.data());
    Rgba out = {0, 0, 0, 0};
    PostProcessAlbedoImage(reference, 2, 0, &out, nullptr);
    // Each step rounds down: first the four 2 x 2 means, then their mean.
    int means[4][4];
    for (int q = 0; q < 4; ++q)
    {
        int x = (q % 2) * 2, y = (q / 2) * 2;
        const Rgba* t[4] = {&image[y * 4 + x], &image[y * 4 + x + 1], &image[(y + 1) * 4 + x], &image[(y + 1) * 4 + x + 1]};
        means[q][0] = (t[0]->r + t[1]->r + t[2]->r + t[3]->r) >> 2;
        means[q][1] = (t[0]->g + t[1]->g + t[2]->g + t[3]->g) >> 2;
        means[q][2] = (t[0]->b + t[1]->b + t[2]->b + t[3]->b) >> 2;
    }
    EXPECT_EQ(out.r, (means[0][0] + means[1][0] + means[2][0] + means[3][0]) >> 2);
    EXPECT_EQ(out.g, (means[0][1] + means[1][1] + means[2][1] + means[3][1]) >> 2);
    EXPECT_EQ(out.b, (means[0][2] + means[1][2] + means[2][2] + means[3][2]) >> 2);
    EXPECT_EQ(out.a, 255);
}

// Wide rows go through several texels at a time with a tail after them; every output texel and
// channel must still be the rounded-down mean of its four inputs, also in a row with spare
// texels at its end, and the step works in place.
TEST(GIImageFilters, DownsamplingAWideRowMatchesTheMeanOfEachBlock)
{
    const int32_t width = 20, height = 6, pitch = 24;
    std::vector<uint8_t> texels(static_cast<size_t>(pitch) * height * 4);
    uint32_t state = 12345;
    for (uint8_t& byte : texels)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    const std::vector<uint8_t> input = texels;
    DownsampleRGBA8(texels.data(), width, height, pitch);
    const int32_t outPitch = pitch / 2;
    for (int32_t y = 0; y < height / 2; ++y)
        for (int32_t x = 0; x < width / 2; ++x)
            for (int32_t k = 0; k < 4; ++k)
            {
                auto at = [&](int32_t row, int32_t column) { return input[(static_cast<size_t>(row) * pitch + column) * 4 + k]; };
                const int expected = (at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1)) >> 2;
                ASSERT_EQ(texels[(static_cast<size_t>(y) * outPitch + x) * 4 + k], expected) << x << ", " << y << " channel " << k;
            }
}

TEST(GIImageFilters, OddSizesKeepTheirLastRowAndColumn)
{
    std::vector<Rgba> image(9, Rgba{0, 0, 0, 255});
    image[8] = {200, 200, 200, 255};
    ImageReference reference(3, 3, 12, TextureFormat::RGBA32, image.data());
    Rgba out[4] = {};
    PostProcessAlbedoImage(reference, 1, 0, out, nullptr);
    EXPECT_EQ(out[3].r, 200);  // the corner texel repeated into its 2 x 2 block
    EXPECT_EQ(out[1].r, 0);
}

TEST(GIImageFilters, HalfEmissionSpreadsUnchanged)
{
    const uint16_t half = Geo::FloatToHalf(0.5f), one = Geo::FloatToHalf(1.0f);
    std::vector<uint16_t> image(9 * 4, 0);
    for (int k = 0; k < 3; ++k)
        image[4 * 4 + k] = half;
    image[4 * 4 + 3] = one;
    ImageReference reference(3, 3, 24, TextureFormat::RGBAHalf, image.data());
    std::vector<uint16_t> out(9 * 4, 0xffff);
    PostProcessEmissionImage(reference, 0, 1, out.data(), nullptr);
    for (int t = 0; t < 9; ++t)
    {
        EXPECT_EQ(out[t * 4], half) << t;
        EXPECT_EQ(out[t * 4 + 3], one) << t;
    }
}

TEST(GIChartMap, StreamsOfSizeZeroReadWithoutAllocating)
{
    GIChartMap* map = CreateGIChartMap(0, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->values, nullptr);
    const int32_t zero[2] = {0, 5};
    Geo::GeoMemoryStream in(zero, sizeof(zero));
    EXPECT_TRUE(ReadGIChartMap(*map, in, sizeof(zero)));
    EXPECT_EQ(map->values, nullptr);
    EXPECT_EQ(CreateGIChartMap(100000, 100000), nullptr);
    DestroyGIChartMap(map);
}
