// Alpha outline tracing on masks written as text: exact paths, areas, holes, nesting and the
// outcome of a full generation.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Geometry/Tests/OutlineTestSupport.h"

namespace
{
// The area is positive for solids and holes alike; only the sign tells them apart.
struct TracedSummary
{
    int32_t sign;
    float area;
};

std::vector<TracedSummary> TraceAll(const AlphaMask& mask, int32_t dilation = 0)
{
    OutlineGenerator generator;
    std::vector<TracedSummary> paths;
    if (!generator.PrepareGrids(mask.rgba.data(), mask.width, mask.height, 0, dilation))
        return paths;
    TracedPath path;
    // Each call hands out the next path and returns false once none is left, so PrepareGrids has
    // to come first.
    while (generator.TraceNextPath(path))
        paths.push_back(TracedSummary{path.sign, path.area});
    return paths;
}

int32_t GenerateCount(const AlphaMask& mask, bool keepHoles, float simplification, int32_t dilation)
{
    OutlineGenerator generator;
    generator.GenerateFromPixels(mask.rgba.data(), mask.width, mask.height, 0, keepHoles, simplification, 1.0f, dilation,
        kOutlineSimplifyRemoveVertices);
    return int32_t(generator.GetOutlines().size());
}

AlphaMask Rectangles(int32_t w, int32_t h, int32_t gap)
{
    return MaskFromFunction(w, h, [&](int32_t x, int32_t y) {
        (void)y;
        const int32_t half = (w - gap) / 2;
        return x < half || x >= half + gap;
    });
}
}

TEST(OutlineTrace, TwoByTwoBlockTracesItsEightCornersWithAreaFour)
{
    const AlphaMask mask = MaskFromRows({"##", "##"});
    OutlineGenerator generator;
    ASSERT_TRUE(generator.PrepareGrids(mask.rgba.data(), mask.width, mask.height, 0, 0));
    TracedPath path;
    ASSERT_TRUE(generator.TraceNextPath(path));
    // A path runs through pixel corners in unit steps, so a straight side keeps its middle points:
    // 2 * (2 + 2) = 8 in all. The ninth corner, (1, 1), is inside and not on the path.
    const Vector2f expected[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    ASSERT_EQ(path.points.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(path.points[i].Position(), expected[i]) << i;
    EXPECT_EQ(path.sign, kOutlineSolid);
    EXPECT_EQ(path.area, 4.0f);
    EXPECT_FALSE(generator.TraceNextPath(path));
}

TEST(OutlineTrace, SinglePixelIsDroppedUnlessDilated)
{
    const AlphaMask mask = MaskFromRows({".....", ".....", "..#..", ".....", "....."});
    EXPECT_TRUE(TraceAll(mask).empty());
    EXPECT_EQ(GenerateCount(mask, true, 0.0f, 0), 0);
    // Dilation by 1 grows the pixel by city-block distance into a plus of five pixels, which is
    // large enough to be kept.
    EXPECT_EQ(GenerateCount(mask, true, 0.0f, 1), 1);
}

TEST(OutlineTrace, EmptyAndTransparentImagesGiveNoOutlines)
{
    const AlphaMask clear = MaskFromRows({"....", "...."});
    EXPECT_EQ(GenerateCount(clear, true, 0.0f, 0), 0);
    OutlineGenerator generator;
    generator.GenerateFromPixels(nullptr, 0, 0, 0, true, 0.0f, 1.0f, 0, 1);
    EXPECT_TRUE(generator.GetOutlines().empty());
}

TEST(OutlineTrace, SquareWithHoleGivesOutlineAndOptionalHole)
{
    const AlphaMask mask = NestedSquares(8, {8, 4});
    const std::vector<TracedSummary> paths = TraceAll(mask);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].sign, kOutlineSolid);
    EXPECT_EQ(paths[0].area, 64.0f);
    EXPECT_EQ(paths[1].sign, kOutlineHole);
    // The transparent square is 4 pixels wide, but the corners on its rim belong to the ring's
    // pixels. The hole runs through the unset corners within, x and y from 3 to 5, so its area is
    // 2 * 2 = 4, not 16.
    EXPECT_EQ(paths[1].area, 4.0f);

    // With simplification 0 the flag alone decides about this hole. In the automatic run, picked
    // by -1, its area of 4 falls below 64 / 4 = 16.
    EXPECT_EQ(GenerateCount(mask, false, 0.0f, 0), 1);
    EXPECT_EQ(GenerateCount(mask, true, 0.0f, 0), 2);
    // An automatic run drops holes below a quarter of the image.
    EXPECT_EQ(GenerateCount(mask, true, -1.0f, 0), 1);
}

TEST(OutlineTrace, NestedRegionsComeOutersFirst)
{
    const std::vector<TracedSummary> paths = TraceAll(NestedSquares(14, {14, 10, 4}));
    ASSERT_EQ(paths.size(), 3u);
    // The gap between ring and core is 10 pixels wide, yet its hole measures (10 - 2) * (10 - 2) =
    // 64, as the corners on its rim are set; the solids keep their full 14 * 14 and 4 * 4.
    const TracedSummary expected[] = {{kOutlineSolid, 196.0f}, {kOutlineHole, 64.0f}, {kOutlineSolid, 16.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(paths[i].sign, expected[i].sign) << i;
        EXPECT_EQ(paths[i].area, expected[i].area) << i;
    }
}

TEST(OutlineTrace, OnePixelGapJoinsRegionsAndTwoKeepThemApart)
{
    // Tracing works on corners, not pixels. With one blank column the left part sets corners up to
    // x = 4 and the right part from x = 5, which are neighbours; with two, corner x = 5 stays
    // unset between 4 and 6 and parts them.
    EXPECT_EQ(TraceAll(Rectangles(9, 4, 1)).size(), 1u);
    EXPECT_EQ(TraceAll(Rectangles(10, 4, 2)).size(), 2u);
}

TEST(OutlineTrace, OpaqueImageBecomesItsRectangle)
{
    const AlphaMask mask = MaskFromFunction(16, 16, [](int32_t, int32_t) { return true; });
    OutlineGenerator generator;
    generator.GenerateFromPixels(mask.rgba.data(), 16, 16, 0, true, 0.75f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
    ASSERT_EQ(generator.GetOutlines().size(), 1u);
    const OutlinePoints& points = generator.GetOutlines()[0].points;
    ASSERT_EQ(points.size(), 4u);
    const Vector2f expected[] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    // The check does not rely on which corner the list starts with: it looks for (0, 0) and
    // compares from there, wrapping round. The winding still has to match.
    size_t start = 0;
    while (start < 4 && !(points[start].Position() == expected[0]))
        ++start;
    ASSERT_LT(start, 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(points[(start + i) % 4].Position(), expected[i]) << i;
}

TEST(OutlineTrace, EveryOutputCoordinateIsWhole)
{
    const AlphaMask disc = MaskFromFunction(48, 40, [](int32_t x, int32_t y) {
        const float dx = x - 23.5f, dy = y - 19.5f;
        return dx * dx + dy * dy < 15.0f * 15.0f || (x > 40 && y > 30);
    });
    for (float simplification : {0.0f, 0.5f, 1.0f, -1.0f})
    {
        OutlineGenerator generator;
        generator.GenerateFromPixels(disc.rgba.data(), disc.width, disc.height, 0, true, simplification, 1.0f, 2,
            kOutlineSimplifyRemoveVertices);
        // Without this the loops below would pass on an empty result.
        ASSERT_FALSE(generator.GetOutlines().empty());
        for (const Outline& outline : generator.GetOutlines())
            for (const OutlinePoint& p : outline.points)
            {
                EXPECT_EQ(p.x, std::floor(p.x));
                EXPECT_EQ(p.y, std::floor(p.y));
            }
    }
}

TEST(OutlineTrace, ReduceAtCornersKeepsTheCornersOfAStraightEdgedPath)
{
    const AlphaMask mask = MaskFromFunction(6, 4, [](int32_t, int32_t) { return true; });
    OutlineGenerator generator;
    ASSERT_TRUE(generator.PrepareGrids(mask.rgba.data(), 6, 4, 0, 0));
    TracedPath path;
    ASSERT_TRUE(generator.TraceNextPath(path));
    Outline outline;
    outline.points = path.points;
    // The trace of a 6 by 4 block has 2 * (6 + 4) = 20 unit-step points; the reduction leaves the
    // four corners, and the area of 6 * 4 = 24 shows that the rectangle kept its shape and
    // winding.
    outline.ReduceAtCorners(0.0f);
    ASSERT_EQ(outline.points.size(), 4u);
    EXPECT_FLOAT_EQ(SignedArea(outline.points), 24.0f);
    // The reduced outline ends with the former point 0.
    EXPECT_EQ(outline.points.back().Position(), Vector2f(0, 0));
}

TEST(OutlineTrace, AutomaticSimplificationWeighsAreaAgainstKeptPoints)
{
    OutlineGenerator generator;
    Outline solid;
    solid.sign = kOutlineSolid;
    for (int32_t i = 0; i < 12; ++i)
        solid.points.push_back(OutlinePoint(float(i), 0.0f));
    Outline hole;
    hole.sign = kOutlineHole;
    generator.GetOutlines().push_back(solid);
    generator.GetOutlines().push_back(hole);
    // sum = (12 - 2) + 2 = 12
    EXPECT_FLOAT_EQ(generator.ComputeAutoSimplification(6.0f, 1.0f), 0.5f);
    // The three results fit 1 - area / sum held to the range 0 to 1: 1 - 6 / 12 = 0.5, while 1000
    // and -1000 go past the two ends.
    EXPECT_EQ(generator.ComputeAutoSimplification(1000.0f, 1.0f), 0.0f);
    EXPECT_EQ(generator.ComputeAutoSimplification(-1000.0f, 1.0f), 1.0f);
}

namespace
{
// The corner grid as the two-pass city-block distance defines it, pixel by pixel.
std::vector<bool> ReferenceCorners(const AlphaMask& mask, int32_t dilation)
{
    const int32_t w = mask.width, h = mask.height;
    // The start value w + h stands for no opaque pixel found, since two pixels are at most (w - 1)
    // + (h - 1) apart. In a fully transparent image it stays in place everywhere, so a dilation of
    // w + h or more still sets every corner.
    std::vector<int32_t> distance(size_t(w) * h);
    for (size_t i = 0; i < distance.size(); ++i)
        distance[i] = mask.rgba[i * 4 + 3] > 0 ? 0 : w + h;
    // This pass carries distances down and right, the next one up and left. The scan order
    // matters, as each pixel reads neighbours already finished in the same pass.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            int32_t& d = distance[size_t(y) * w + x];
            if (y > 0)
                d = std::min(d, distance[size_t(y - 1) * w + x] + 1);
            if (x > 0)
                d = std::min(d, distance[size_t(y) * w + x - 1] + 1);
        }
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = w - 1; x >= 0; --x)
        {
            int32_t& d = distance[size_t(y) * w + x];
            if (y + 1 < h)
                d = std::min(d, distance[size_t(y + 1) * w + x] + 1);
            if (x + 1 < w)
                d = std::min(d, distance[size_t(y) * w + x + 1] + 1);
        }
    std::vector<bool> corners(size_t(w + 1) * (h + 1), false);
    // k from 0 to 3 gives the pixel's four corners, with row offset k / 2 and column offset k % 2.
    // A negative dilation matches no distance and acts like 0.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (distance[size_t(y) * w + x] == 0 || (dilation != 0 && distance[size_t(y) * w + x] <= dilation))
                for (int32_t k = 0; k < 4; ++k)
                    corners[size_t(y + k / 2) * (w + 1) + x + k % 2] = true;
    return corners;
}
}

TEST(OutlineTrace, CornerGridMatchesThePixelByPixelDistanceDefinition)
{
    std::mt19937 engine(5);
    struct Case
    {
        int32_t w, h;
        float density;
        int32_t dilation;
    };
    // The two 9 by 7 masks have density 0 and so no opaque pixel. Their w + h is 16, so dilation
    // 16 sets every corner and 15 sets none. Widths of 63, 64, 129 and 130 lie on or next to
    // multiples of 64.
    const Case cases[] = {{70, 33, 0.02f, 0}, {70, 33, 0.02f, 1}, {130, 65, 0.01f, 3}, {64, 64, 0.001f, 40}, {63, 5, 0.05f, 2},
        {129, 2, 0.1f, -2}, {9, 7, 0.0f, 16}, {9, 7, 0.0f, 15}, {200, 3, 0.0f, 1}};
    for (const Case& c : cases)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const AlphaMask mask = MaskFromFunction(c.w, c.h, [&](int32_t, int32_t) { return unit(engine) < c.density; });
        CornerGrid grid;
        ASSERT_TRUE(grid.BuildFromAlpha(mask.rgba.data(), c.w, c.h, 0, c.dilation));
        const std::vector<bool> expected = ReferenceCorners(mask, c.dilation);
        int32_t differences = 0;
        for (int32_t y = 0; y <= c.h; ++y)
            for (int32_t x = 0; x <= c.w; ++x)
                differences += grid.Get(x, y) != expected[size_t(y) * (c.w + 1) + x] ? 1 : 0;
        EXPECT_EQ(differences, 0) << c.w << "x" << c.h << " dilation " << c.dilation;
    }
}
