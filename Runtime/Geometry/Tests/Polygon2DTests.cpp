// Polygon paths: path editing and its errors, primitives, sanitising, nearest queries and the
// stored form with a hostile point count.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"

namespace
{
Polygon2DPath PathOf(std::initializer_list<Vector2f> points)
{
    // These paths use the temporary memory label; one stored in a polygon must end up under the
    // polygon's own label, which the first SetPath test checks.
    Polygon2DPath path(kMemTempAlloc);
    for (const Vector2f& p : points)
        path.push_back(p);
    return path;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint32_t Bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
}

TEST(Polygon2D, SetPathAddsOnlyPathZeroOfAnEmptyPolygon)
{
    Polygon2D polygon;
    {
        LogCapture log;
        polygon.SetPath(1, PathOf({{1, 2}}));
        EXPECT_EQ(log.Count("Failed setting path. Index is out of bounds."), 1u);
        EXPECT_EQ(polygon.GetPathCount(), 0);
    }
    polygon.SetPath(0, PathOf({{1, 2}, {3, 4}}));
    ASSERT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(3, 4));
    EXPECT_EQ(polygon.GetPath(0).get_memory_label(), polygon.GetMemoryLabel());
    LogCapture log;
    // Index 1 is one past the only path. SetPath does not extend a polygon that already has paths,
    // even there; SetPathCount has to make room first.
    polygon.SetPath(1, PathOf({{5, 6}}));
    polygon.SetPath(-1, PathOf({{5, 6}}));
    EXPECT_EQ(log.Count("Failed setting path. Index is out of bounds."), 2u);
    EXPECT_EQ(polygon.GetTotalPointCount(), 2);
}

TEST(Polygon2D, SetPointsAndPathCountResizeThePathList)
{
    Polygon2D polygon;
    // No points still make one path, an empty one, which is not the same as a polygon without
    // paths.
    polygon.SetPoints(nullptr, 0);
    EXPECT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetTotalPointCount(), 0);

    const Vector2f points[] = {{1, 1}, {2, 2}};
    polygon.SetPoints(points, 2);
    ASSERT_TRUE(polygon.SetPathCount(3));
    EXPECT_EQ(polygon.GetPath(0).size(), 2u);
    EXPECT_TRUE(polygon.GetPath(2).empty());
    ASSERT_TRUE(polygon.SetPathCount(1));
    EXPECT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(2, 2));

    LogCapture log;
    // A refused count changes nothing: the path and its two points are as they were.
    EXPECT_FALSE(polygon.SetPathCount(-1));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_EQ(polygon.GetPathCount(), 1);
    EXPECT_EQ(polygon.GetTotalPointCount(), 2);
}

TEST(Polygon2D, CopyFromTakesExactlyTheOthersPaths)
{
    Polygon2D source, target, empty;
    source.SetPoints(nullptr, 0);
    source.SetPathCount(2);
    source.SetPath(1, PathOf({{7, 8}, {9, 10}}));
    target.SetPathCount(5);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetPathCount(), 2);
    EXPECT_EQ(target.GetPath(1)[1], Vector2f(9, 10));
    target.CopyFrom(empty);
    EXPECT_EQ(target.GetPathCount(), 0);
}

TEST(Polygon2D, PrimitivesAccumulateTheirAngleInSinglePrecision)
{
    Polygon2D polygon;
    ASSERT_TRUE(polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0)));
    // The first point is straight above the centre and the rest follow counter-clockwise with y
    // up. The tolerance is there because sine and cosine of a rounded quarter turn are not exact.
    const Vector2f square[] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(polygon.GetPath(0)[i].x, square[i].x, 1e-6f) << i;
        EXPECT_NEAR(polygon.GetPath(0)[i].y, square[i].y, 1e-6f) << i;
    }
    ASSERT_TRUE(polygon.CreatePrimitive(5, Vector2f(2, 1), Vector2f(3, 4)));
    // Scale comes before centre: the unit point (0, 1) becomes (0 * 2 + 3, 1 * 1 + 4) = (3, 5).
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(3, 5));

    // float32 emulation of the accumulated angle (sin and cos rounded from double).
    const uint32_t seven[7][2] = {{0x40400000, 0x40A00000}, {0x3FB7D9E4, 0x4093F3A1}, {0x3F866B20, 0x4071C238},
        {0x40087680, 0x40465686}, {0x40778981, 0x40465687}, {0x409E6538, 0x4071C237}, {0x40920988, 0x4093F3A1}};
    ASSERT_TRUE(polygon.CreatePrimitive(7, Vector2f(2, 1), Vector2f(3, 4)));
    ASSERT_EQ(polygon.GetPath(0).size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        // Points 3 and 4 mirror each other, yet their expected y differs in the last bit, because
        // rounding in the running angle builds up. Working out each angle afresh as i times the
        // step could fail here.
        EXPECT_EQ(Bits(polygon.GetPath(0)[i].x), seven[i][0]) << i;
        EXPECT_EQ(Bits(polygon.GetPath(0)[i].y), seven[i][1]) << i;
    }

    LogCapture log;
    EXPECT_FALSE(polygon.CreatePrimitive(0, Vector2f(1, 1), Vector2f(0, 0)));
    EXPECT_FALSE(polygon.CreatePrimitive(-3, Vector2f(1, 1), Vector2f(0, 0)));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
    EXPECT_EQ(polygon.GetPath(0).size(), 7u);
}

TEST(Polygon2D, SetDefaultAppendsTheSquare)
{
    Polygon2D polygon;
    polygon.SetDefault();
    ASSERT_EQ(polygon.GetPathCount(), 1);
    const Vector2f square[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(polygon.GetPath(0)[i], square[i]);
}

TEST(Polygon2D, SanitizeClearsOnlyNonFinitePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One bad coordinate clears the whole point, so the finite 3 beside nan goes too. 1e30 is
    // finite and stays, though its square overflows a float; a test on squared length would take
    // it for infinite.
    const Vector2f points[] = {{nan, 3}, {inf, 0}, {-0.0f, 5}, {1e30f, 1}};
    Polygon2D polygon;
    polygon.SetPoints(points, 4);
    polygon.SanitizePoints();
    const Polygon2DPath& path = polygon.GetPath(0);
    EXPECT_EQ(path[0], Vector2f(0, 0));
    EXPECT_EQ(path[1], Vector2f(0, 0));
    EXPECT_EQ(Bits(path[2].x), Bits(-0.0f));
    EXPECT_EQ(path[3], Vector2f(1e30f, 1));
}

TEST(Polygon2D, NearestPointAndEdgeTakeTheFirstOnTies)
{
    Polygon2D polygon;
    int32_t path = -1, point = -1, start = -1, end = -1;
    float distance = -1.0f;
    // With no points the query fails and leaves path at the -1 set above.
    EXPECT_FALSE(polygon.FindNearestPoint(Vector2f(0, 0), path, point, distance));
    EXPECT_EQ(path, -1);

    const Vector2f points[] = {{1, 0}, {-1, 0}, {0, 5}};
    polygon.SetPoints(points, 3);
    ASSERT_TRUE(polygon.FindNearestPoint(Vector2f(0, 0), path, point, distance));
    EXPECT_EQ(point, 0);
    EXPECT_EQ(distance, 1.0f);
    // Edge 1 to 2 is about 0.29 away and edge 2 to 0 about 0.69.
    ASSERT_TRUE(polygon.FindNearestEdgePoint(Vector2f(-0.5f, 4), path, start, end, distance, true));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);

    const Vector2f single[] = {{2, 2}};
    polygon.SetPoints(single, 1);
    // With true, the single point forms an edge from 0 back to 0, at distance 5 - 2 = 3; with
    // false it has no edge and the query fails.
    ASSERT_TRUE(polygon.FindNearestEdgePoint(Vector2f(2, 5), path, start, end, distance, true));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(distance, 3.0f);
    EXPECT_FALSE(polygon.FindNearestEdgePoint(Vector2f(2, 5), path, start, end, distance, false));
}

TEST(Polygon2D, ClosestPointOnSegmentClampsToTheEnds)
{
    // The position along the segment is limited to 0 to 1: (5, 1) falls at 5 / 2 = 2.5 and is held
    // at 1, (-5, 1) falls at -2.5 and is held at 0, and (1, 1) stays at 0.5.
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(5, 1), Vector2f(0, 0), Vector2f(2, 0)), Vector2f(2, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(-5, 1), Vector2f(0, 0), Vector2f(2, 0)), Vector2f(0, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(1, 1), Vector2f(0, 0), Vector2f(2, 0)), Vector2f(1, 0));
    // The squared length here is about 1e-12, small enough to be taken for zero. The bound accepts
    // either end of the segment, but not a point thrown far off by a division.
    const Vector2f tiny = ClosestPointOnSegment2D(Vector2f(1, 1), Vector2f(0, 0), Vector2f(1e-6f, 0));
    EXPECT_LE(std::hypot(tiny.x, tiny.y), 1e-5f);
}

TEST(Polygon2D, SpritesAnswerNothingUntilTheirLibraryIsWired)
{
    Polygon2D polygon;
    // The square gives the polygon a path to lose: the count of 0 below shows that the call clears
    // what was there even when it has nothing to put in.
    polygon.SetDefault();
    // Never read: the unwired hooks do not look at the sprite.
    alignas(16) static const unsigned char storage[16] = {};
    polygon.GenerateFromSprite(reinterpret_cast<const Sprite&>(storage), Vector2f(1, 1), 200, 0.25f, true);
    EXPECT_EQ(polygon.GetPathCount(), 0);
}

TEST(Polygon2D, StoredFormRoundTripsAndRefusesCountsBeyondItsBytes)
{
    Polygon2D polygon;
    polygon.SetPoints(nullptr, 0);
    // Path 1 stays empty between two filled ones, so a point count of zero in the middle of the
    // stream is covered.
    polygon.SetPathCount(3);
    polygon.SetPath(0, PathOf({{1, 2}, {3, 4}}));
    polygon.SetPath(2, PathOf({{-5, 6.5f}}));
    dynamic_array<uint8_t> bytes = WriteBinary(polygon);
    ASSERT_FALSE(bytes.empty());

    Polygon2D read;
    ASSERT_TRUE(ReadBinary(bytes, read));
    ASSERT_EQ(read.GetPathCount(), 3);
    EXPECT_EQ(read.GetPath(0)[1], Vector2f(3, 4));
    EXPECT_TRUE(read.GetPath(1).empty());
    EXPECT_EQ(read.GetPath(2)[0], Vector2f(-5, 6.5f));

    // The first path's point count claims far more points than the stream holds.
    const int32_t huge = 0x7FFFFFF0;
    // The number of paths takes the first 4 bytes, so the first path's count is at offset 4. The
    // value is still positive as an int32_t, and at 8 bytes a point it asks for about 17 GB, more
    // than a 32-bit size can hold.
    std::memcpy(bytes.data() + 4, &huge, sizeof(huge));
    Polygon2D damaged;
    LogCapture log;
    EXPECT_FALSE(ReadBinary(bytes, damaged));
    EXPECT_GE(log.CountOfType(kLogTypeError), 1u);
}
