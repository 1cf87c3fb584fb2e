// The edge grid that speeds up the crossing guard of vertex removal: its answers, and whole
// simplifications run through it and the cheapest-point queue, must match scanning every edge and
// every point bit for bit.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/Geometry/Outline/OutlineEdgeGrid.h"
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Geometry/Tests/OutlineTestSupport.h"

namespace
{
// Thresholded value noise: many regions, holes and long ragged outlines.
AlphaMask NoiseMask(int32_t size, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // One lattice value every 6 pixels, plus two so that the right and lower neighbours exist. For
    // size 160 that is 28 values, and the last pixel reads 159 / 6 = 26 and 27.
    const int32_t cells = size / 6 + 2;
    std::vector<float> lattice(size_t(cells) * cells);
    for (float& v : lattice)
        v = unit(engine);
    // Blends the four surrounding lattice values bilinearly, so neighbouring pixels mostly fall on
    // the same side of 0.5 and form regions rather than speckle.
    return MaskFromFunction(size, size, [&](int32_t x, int32_t y) {
        const float fx = x / 6.0f, fy = y / 6.0f;
        const int32_t ix = int32_t(fx), iy = int32_t(fy);
        const float tx = fx - ix, ty = fy - iy;
        auto at = [&](int32_t cx, int32_t cy) { return lattice[size_t(cy) * cells + cx]; };
        const float v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) + (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
        return v > 0.5f;
    });
}

// A star-shaped polygon with random radii and off-grid coordinates, spiky enough that random
// segments cross it in many places.
Outline RandomStar(std::mt19937& engine, int32_t n)
{
    // Around the centre (64, 64) these radii keep points between 4 and 124, inside the 128 x 128
    // size set below. The angle only grows, so the star does not cross itself.
    std::uniform_real_distribution<float> radius(5.0f, 60.0f);
    Outline outline;
    for (int32_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * i / n;
        const float r = radius(engine);
        outline.points.push_back(OutlinePoint(float(64.0 + r * std::cos(a)), float(64.0 + r * std::sin(a))));
    }
    outline.savedPoints = outline.points;
    outline.SetSize(128, 128);
    return outline;
}

// Compares the raw bytes of x and y, so even 0 and -0 count as different, which == would accept.
bool SameBits(const OutlinePoints& a, const OutlinePoints& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].x, &b[i].x, sizeof(float)) != 0 || std::memcmp(&a[i].y, &b[i].y, sizeof(float)) != 0)
            return false;
    return true;
}

// Segments between outline points, near them and anywhere around the outline.
void ExpectQueriesMatchTheScan(const Outline& outline, std::mt19937& engine, int32_t queries)
{
    OutlineEdgeGrid grid;
    grid.Build(outline);
    // The range includes both ends, so the outline must have at least one point.
    std::uniform_int_distribution<int32_t> pick(0, outline.Count() - 1);
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    // Reaches 20 units past the outline's width on either side, so some segments start or end
    // outside it. The width serves both axes, as the outlines used here come from square areas.
    std::uniform_real_distribution<float> anywhere(-20.0f, float(outline.width + 20));
    int32_t crossings = 0;
    for (int32_t q = 0; q < queries; ++q)
    {
        Vector2f a = outline.points[size_t(pick(engine))].Position();
        Vector2f b = outline.points[size_t(pick(engine))].Position();
        // Rotates through four kinds of segment: between two outline points, possibly the same
        // one; a short one beside a point; one from near a point to another point; and one placed
        // anywhere. Ends that sit exactly on vertices are where a shortcut is likeliest to differ
        // from the scan.
        switch (q % 4)
        {
            case 1: b = a + Vector2f(jitter(engine), jitter(engine)); break;
            case 2: a = a + Vector2f(jitter(engine), jitter(engine)); break;
            case 3: a = Vector2f(anywhere(engine), anywhere(engine)); b = Vector2f(anywhere(engine), anywhere(engine)); break;
            default: break;
        }
        // The outline's own method is the reference, and the grid is handed the same outline again
        // with each query.
        const bool expected = outline.SegmentCrossesOutline(a, b);
        crossings += expected ? 1 : 0;
        // Stops this helper at the first mismatch and prints the segment. The calling test carries
        // on with its next outline.
        ASSERT_EQ(grid.SegmentCrossesOutline(outline, a, b), expected) << "(" << a.x << ", " << a.y << ")-(" << b.x << ", " << b.y << ")";
    }
    // Both answers occur, so the comparison means something.
    EXPECT_GT(crossings, 0);
    EXPECT_LT(crossings, queries);
}
}

TEST(OutlineEdgeGrid, AnswersLikeTheScanOnRandomOutlines)
{
    std::mt19937 engine(1234);
    // The star is drawn before the helper body runs, so its queries continue the same random
    // sequence.
    for (int32_t n : {8, 70, 300, 2000})
        ExpectQueriesMatchTheScan(RandomStar(engine, n), engine, 2000);
    for (uint32_t seed : {1u, 2u})
    {
        const AlphaMask mask = NoiseMask(160, seed);
        OutlineGenerator generator;
        generator.GenerateFromPixels(mask.rgba.data(), mask.width, mask.height, 0, true, 0.0f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
        // Noise yields many tiny outlines, and only those with at least 64 points are queried.
        for (const Outline& outline : generator.GetOutlines())
            if (outline.Count() >= 64)
                ExpectQueriesMatchTheScan(outline, engine, 500);
    }
}

TEST(OutlineEdgeGrid, SimplificationThroughTheGridAndQueueEqualsScanning)
{
    std::mt19937 engine(99);
    dynamic_array<Outline> outlines(kMemGeometry);
    for (int32_t n : {64, 500, 3000})
        outlines.push_back(RandomStar(engine, n));
    // Other seeds and a larger mask than in the test above, so the simplified outlines are new
    // shapes.
    for (uint32_t seed : {3u, 4u, 5u})
    {
        const AlphaMask mask = NoiseMask(256, seed);
        OutlineGenerator generator;
        generator.GenerateFromPixels(mask.rgba.data(), mask.width, mask.height, 0, true, 0.0f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
        // Outlines are copied into the list, because the generator that owns them ends with this
        // loop pass.
        for (const Outline& outline : generator.GetOutlines())
            if (outline.Count() >= 64)
                outlines.push_back(outline);
    }
    // Three entries are the stars, so the masks must have supplied at least eight more for the
    // comparison to cover traced shapes.
    ASSERT_GT(outlines.size(), 10u);
    for (const Outline& source : outlines)
        for (float s : {0.0f, 0.3f, 0.7f, 1.0f})
        {
            // Simplify changes the outline in place, so each run at each strength starts from its
            // own copy of the source.
            Outline indexed = source;
            Outline scanned = source;
            // The last argument picks the path: true goes through the grid and queue, false scans.
            // Because each removal affects later choices, a single differing answer would usually
            // show in the final points.
            indexed.Simplify(kOutlineSimplifyRemoveVertices, s, true);
            scanned.Simplify(kOutlineSimplifyRemoveVertices, s, false);
            EXPECT_TRUE(SameBits(indexed.points, scanned.points)) << source.Count() << " points at " << s;
        }
}
