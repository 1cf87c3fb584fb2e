// Outline geometry and simplification: collinear removal, segment tests, normals, bounds and
// clipping, vertex removal with its crossing guard, span refinement.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Geometry/Tests/OutlineTestSupport.h"

namespace
{
// A supplied outline (no final clip) from positions, with its saved points set.
Outline SuppliedOutline(const OutlinePoints& points, int32_t size = 100)
{
    Outline outline;
    outline.points = points;
    outline.savedPoints = points;
    // The points must be in place before this call, since SetSize takes the bounds from the points
    // held at that moment and clamps them to the image.
    outline.SetSize(size, size);
    return outline;
}

// A regular polygon of n points around (50, 50), positively oriented in (x, y).
OutlinePoints RegularPolygon(int32_t n, float radius)
{
    OutlinePoints points(kMemGeometry);
    for (int32_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * i / n;
        points.push_back(OutlinePoint(float(50.0 + radius * std::cos(a)), float(50.0 + radius * std::sin(a))));
    }
    return points;
}

bool SamePositions(const OutlinePoints& a, const OutlinePoints& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].Position() == b[i].Position()))
            return false;
    return true;
}
}

TEST(OutlineSimplify, RemoveCollinearPointsDropsMidpointsRepeatsAndTheCyclicFirstPoint)
{
    struct Case
    {
        const char* name;
        OutlinePoints input;
        size_t expected;
    };
    // Each expected count is the number of true corners. In the third case the start (2, 0) lies
    // between the last point (0, 0) and (4, 0), so it goes only if the check wraps round the list.
    const Case cases[] = {
        {"midpoints", PointsOf({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}}), 4},
        {"repeated point", PointsOf({{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}}), 4},
        {"first point on the closing edge", PointsOf({{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), 4},
        {"last point on the closing edge", PointsOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}), 4},
        {"triangle", PointsOf({{0, 0}, {4, 0}, {0, 4}}), 3},
    };
    for (const Case& c : cases)
    {
        OutlinePoints points = c.input;
        RemoveCollinearPoints(points);
        EXPECT_EQ(points.size(), c.expected) << c.name;
    }
    OutlinePoints first = PointsOf({{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    RemoveCollinearPoints(first);
    EXPECT_EQ(first[0].Position(), Vector2f(4, 0));
}

TEST(OutlineSimplify, SegmentsIntersectCountsTouchingEndsButNotCollinearOverlap)
{
    // Segments that meet only at a common end count as a hit, which is why the outline test below
    // has to skip edges sharing an end with the segment.
    EXPECT_TRUE(SegmentsIntersect({0, 0}, {2, 0}, {2, 0}, {2, 3}));
    EXPECT_TRUE(SegmentsIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}));
    // The two overlap from x = 1 to x = 2 on one line and still count as no hit.
    EXPECT_FALSE(SegmentsIntersect({0, 0}, {2, 0}, {1, 0}, {3, 0}));
    EXPECT_FALSE(SegmentsIntersect({0, 0}, {1, 0}, {2, 1}, {2, 3}));
}

TEST(OutlineSimplify, SegmentCrossesOutlineIgnoresEdgesSharingAnEnd)
{
    const Outline square = SuppliedOutline(PointsOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    // The diagonal between two neighbours of (4, 0) touches only edges that share its ends.
    EXPECT_FALSE(square.SegmentCrossesOutline({0, 0}, {4, 4}));
    EXPECT_TRUE(square.SegmentCrossesOutline({2, -1}, {2, 1}));
    EXPECT_FALSE(Outline().SegmentCrossesOutline({0, 0}, {1, 1}));
}

TEST(OutlineSimplify, NormalsPointOutwardsAndDegenerateEdgesGiveZero)
{
    Outline square = SuppliedOutline(PointsOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    // The edges meeting at (4, 0) face (0, -1) and (1, 0); their sum scaled to length one is
    // (0.7071, -0.7071). In this winding a corner that bulges outwards has convexity -1.
    ASSERT_TRUE(square.ComputeNormal(1));
    EXPECT_NEAR(square.points[1].normalX, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(square.points[1].normalY, -std::sqrt(0.5f), 1e-6f);
    ASSERT_TRUE(square.ComputeConvexity(1));
    EXPECT_EQ(square.points[1].convexity, -1);

    // The edge from point 1 to point 2 has no length and so no direction; the normal is then that
    // of the incoming edge alone, (0, -1).
    Outline repeated = SuppliedOutline(PointsOf({{0, 0}, {4, 0}, {4, 0}, {4, 4}}));
    ASSERT_TRUE(repeated.ComputeNormal(1));
    EXPECT_NEAR(repeated.points[1].normalX, 0.0f, 1e-6f);
    EXPECT_NEAR(repeated.points[1].normalY, -1.0f, 1e-6f);

    // The path runs to (4, 0) and straight back, so the edge normals (0, -1) and (0, 1) cancel.
    // The call still succeeds and leaves an exact zero, not the result of dividing by a zero
    // length.
    Outline spike = SuppliedOutline(PointsOf({{0, 0}, {4, 0}, {0, 0.0f}, {0, 4}}));
    spike.points[2] = OutlinePoint(0.0f, 0.0f);
    ASSERT_TRUE(spike.ComputeNormal(1));
    EXPECT_EQ(spike.points[1].normalX, 0.0f);
    EXPECT_EQ(spike.points[1].normalY, 0.0f);

    Outline two = SuppliedOutline(PointsOf({{0, 0}, {4, 0}}));
    EXPECT_FALSE(two.ComputeNormal(0));
    EXPECT_FALSE(two.ComputeConvexity(0));
}

TEST(OutlineSimplify, BoundsAreClampedToTheImageAndClippingRotatesTheStart)
{
    Outline outline = SuppliedOutline(PointsOf({{-2, 1}, {12, 1}, {12, 5}, {-2, 5}}), 10);
    EXPECT_EQ(outline.minX, 0.0f);
    EXPECT_EQ(outline.maxX, 10.0f);
    Outline empty;
    // With no points the bounds stay inverted, the minimum at the image size and the maximum at 0.
    empty.SetSize(7, 9);
    EXPECT_EQ(empty.minX, 7.0f);
    EXPECT_EQ(empty.minY, 9.0f);
    EXPECT_EQ(empty.maxX, 0.0f);

    outline.ClipToBoundsAllSides();
    for (const OutlinePoint& p : outline.points)
    {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 10.0f);
    }
    // What remains is 10 wide and 4 high, from y = 1 to y = 5; the absolute value keeps the check
    // independent of the winding.
    EXPECT_FLOAT_EQ(std::fabs(SignedArea(outline.points)), 40.0f);

    Outline inside = SuppliedOutline(PointsOf({{1, 1}, {3, 1}, {3, 3}, {1, 3}}), 10);
    // The normal serves as a marker. Clipping rebuilds the list even though no point is outside:
    // the old point 0 comes out last with its normal back at 0, so earlier indices and normals no
    // longer hold.
    inside.points[0].normalX = 0.5f;
    inside.ClipToBounds(Outline::kClipMinX);
    ASSERT_EQ(inside.points.size(), 4u);
    EXPECT_EQ(inside.points[0].Position(), Vector2f(3, 1));
    EXPECT_EQ(inside.points[3].Position(), Vector2f(1, 1));
    EXPECT_EQ(inside.points[3].normalX, 0.0f);
}

TEST(OutlineSimplify, VertexRemovalTakesOnePointAtZeroAndStopsAtFourAtOne)
{
    // A cross of 12 corners, wound so that its arms are bulges: vertex removal pulls it in to
    // its central square.
    Outline cross = SuppliedOutline(PointsOf({{40, 40}, {20, 40}, {20, 60}, {40, 60}, {40, 80}, {60, 80}, {60, 60}, {80, 60},
        {80, 40}, {60, 40}, {60, 20}, {40, 20}}));
    cross.Simplify(kOutlineSimplifyRemoveVertices, 0.0f);
    EXPECT_EQ(cross.points.size(), 11u);
    // Simplify starts again from savedPoints, so this run begins with all 12 corners, not with the
    // 11 left above. The area of 400 is the 20 by 20 centre.
    cross.Simplify(kOutlineSimplifyRemoveVertices, 1.0f);
    ASSERT_EQ(cross.points.size(), 4u);
    EXPECT_FLOAT_EQ(std::fabs(SignedArea(cross.points)), 400.0f);

    // Wound the other way its four notches are filled, and the octagon left has no removable
    // corner: each corner's neighbours have perpendicular normals.
    Outline filled = SuppliedOutline(PointsOf({{40, 20}, {60, 20}, {60, 40}, {80, 40}, {80, 60}, {60, 60}, {60, 80}, {40, 80},
        {40, 60}, {20, 60}, {20, 40}, {40, 40}}));
    // Joining the neighbours of a notch such as (60, 40) adds a triangle of area 20 * 20 / 2 =
    // 200, while cutting off a bulge would lose area, so the signed areas show which kind of
    // corner went.
    filled.Simplify(kOutlineSimplifyRemoveVertices, 1.0f);
    EXPECT_EQ(filled.points.size(), 8u);
    EXPECT_GT(SignedArea(filled.points), SignedArea(filled.savedPoints));
}

TEST(OutlineSimplify, RepeatedSimplificationStartsFromTheSavedPoints)
{
    const AlphaMask blob = MaskFromFunction(64, 64, [](int32_t x, int32_t y) {
        const float dx = x - 31.5f, dy = y - 31.5f;
        return dx * dx + dy * dy < 24.0f * 24.0f && !(x > 28 && x < 36 && y < 20);
    });
    OutlineGenerator generator;
    generator.GenerateFromPixels(blob.rgba.data(), 64, 64, 0, true, 0.0f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
    ASSERT_EQ(generator.GetOutlines().size(), 1u);
    for (int32_t mode : {kOutlineSimplifyRemoveVertices, 0})
    {
        Outline twice = generator.GetOutlines()[0];
        Outline once = generator.GetOutlines()[0];
        // If the second run worked on the points left by the first, the outlines could differ. The
        // size check makes sure that 0.8 removed something, since two untouched outlines would
        // match as well.
        twice.Simplify(mode, 0.3f);
        twice.Simplify(mode, 0.8f);
        once.Simplify(mode, 0.8f);
        EXPECT_TRUE(SamePositions(twice.points, once.points)) << mode;
        EXPECT_LT(once.points.size(), once.savedPoints.size()) << mode;
    }
}

TEST(OutlineSimplify, RemovalWhoseNewEdgeCrossesTheOutlineIsRefused)
{
    // Removing the notch at (5, 5) would join (0, 0) and (10, 0) straight through the spike
    // that reaches up to (5, -3).
    Outline outline = SuppliedOutline(PointsOf({{0, 0}, {5, 5}, {10, 0}, {10, 10}, {6, 10}, {5, -3}, {4, 10}, {0, 10}}));
    // A cost of -1 marks a point as not removable, which leaves point 1, set by hand below, as the
    // one candidate.
    for (OutlinePoint& p : outline.points)
        p.removalCost = -1.0f;
    outline.points[1].convexity = 1;
    outline.points[1].removalCost = 1.0f;
    // The refusal writes -1 into the point's cost, so a loop that keeps asking for the cheapest
    // point is not handed the same one again.
    EXPECT_FALSE(outline.RemoveCheapestVertex());
    EXPECT_EQ(outline.points.size(), 8u);
    EXPECT_EQ(outline.points[1].removalCost, -1.0f);

    // Without the spike the same removal goes through and marks its neighbours dirty.
    Outline open = SuppliedOutline(PointsOf({{0, 0}, {5, 5}, {10, 0}, {10, 10}, {6, 10}, {4, 10}, {0, 10}}));
    for (OutlinePoint& p : open.points)
        p.removalCost = -1.0f;
    open.points[1].convexity = 1;
    open.points[1].removalCost = 1.0f;
    EXPECT_TRUE(open.RemoveCheapestVertex());
    EXPECT_EQ(open.points.size(), 6u);
    // Index 1 now holds the former point 2, (10, 0), so these two are the ends of the new edge.
    EXPECT_EQ(open.points[0].accumulatedError, 1.0f);
    EXPECT_EQ(open.points[1].accumulatedError, 1.0f);
}

TEST(OutlineSimplify, ParallelOrOpposedNeighbourNormalsMakeACornerUnremovable)
{
    Outline outline = SuppliedOutline(RegularPolygon(8, 10.0f));
    const struct
    {
        Vector2f previous, next;
    } cases[] = {{{1, 0}, {1, 0}}, {{1, 0}, {0, 1}}, {{1, 0}, {-1, 0}}};
    for (const auto& c : cases)
    {
        outline.points[1].normalX = c.previous.x;
        outline.points[1].normalY = c.previous.y;
        outline.points[3].normalX = c.next.x;
        outline.points[3].normalY = c.next.y;
        // A true result says only that the cost was worked out; the refusal itself is the cost of
        // -1 with no offset.
        EXPECT_TRUE(outline.ComputeOffsetRemovalCost(2));
        EXPECT_EQ(outline.points[2].removalCost, -1.0f);
        EXPECT_EQ(outline.points[2].removalOffset, 0.0f);
    }
}

TEST(OutlineSimplify, SpanRefinementKeepsTheFarthestPairAndStopsAtTheTarget)
{
    Outline outline = SuppliedOutline(RegularPolygon(16, 10.0f));
    outline.Simplify(0, 0.75f);
    // T = 4: the farthest pair and two further pops.
    ASSERT_EQ(outline.points.size(), 4u);
    // Opposite points of the polygon are 2 * 10 = 20 apart. Finding that distance again from index
    // 0 shows that the pair outlived the reduction and that index 0 holds one end of it.
    const int32_t far = outline.FindFarthestPoint(0);
    EXPECT_NEAR(std::hypot(outline.points[size_t(far)].x - outline.points[0].x, outline.points[size_t(far)].y - outline.points[0].y), 20.0f, 1e-4f);
    Outline small = SuppliedOutline(PointsOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    small.Simplify(0, 1.0f);
    EXPECT_EQ(small.points.size(), 4u);
}
