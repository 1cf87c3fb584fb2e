/*
 * Pins down the geometry behind obstacle shapes with small hand-computed cases. Boxes and capsules
 * are cut by a height band into flat footprints, whose points hold world x and z, and those
 * footprints are tested against a circle for overlap and depth. The hull and polygon tests cover
 * the flat steps alone, and the later ones go through corners, outlines and whole shapes. No state
 * passes between the tests.
 */
#include "Modules/AI/Geometry/ObstacleShape.h"
#include <cmath>
#include <gtest/gtest.h>

namespace Tovan
{
namespace
{
const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

void AxisBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents) { GetBoxCorners(corners, centre, extents, kX, kY, kZ); }
} // namespace

TEST(ObstacleShape, HullRunsClockwiseFromTheSmallestPointAndDropsInnerPoints)
{
    dynamic_array<Vector2f> input{Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0.5f, 0.5f)};
    dynamic_array<Vector2f> hull;
    ConvexHull2D(hull, input);
    // With x to the right and y up, the walk goes up the left side first. The centre point (0.5,
    // 0.5) is gone, and the corners compare exactly because they are input points.
    const Vector2f expected[] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    ASSERT_EQ(hull.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hull[i], expected[i]) << i;
}

TEST(ObstacleShape, HullOfNaNPointsStaysWithinItsInput)
{
    // A NaN among the points must not break the sort (the plain < is no strict weak order then).
    dynamic_array<Vector2f> input;
    // Every third point, 14 of the 40, has a NaN x and a finite y; the others repeat on a small
    // grid. No particular hull is expected, only one no larger than the input.
    for (int i = 0; i < 40; ++i)
        input.push_back(i % 3 == 0 ? Vector2f(std::nanf(""), float(i)) : Vector2f(float(i % 7), float(i % 5)));
    dynamic_array<Vector2f> hull;
    ConvexHull2D(hull, input);
    EXPECT_LE(hull.size(), input.size());
}

TEST(ObstacleShape, UnitSquarePenetration)
{
    // Depth is the circle's radius plus the distance to the nearest edge inside, or minus it
    // outside. With radius 0.25 the centre gives 0.5 + 0.25 = 0.75, a point at y 0.9 gives 0.1 +
    // 0.25 = 0.35, and one at y 1.2 gives 0.25 - 0.2 = 0.05. At y 1.3 the gap of 0.3 exceeds the
    // radius.
    const dynamic_array<Vector2f> square{Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    struct Case
    {
        Vector2f point;
        bool overlap;
        float depth;
    } const cases[] = {
        {Vector2f(0.5f, 0.5f), true, 0.75f},
        {Vector2f(0.5f, 1.2f), true, 0.05f},
        {Vector2f(0.5f, 1.3f), false, 0.0f},
        {Vector2f(0.5f, 0.9f), true, 0.35f},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so the miss also proves that zero is written when
        // there is no overlap.
        float depth = -1.0f;
        EXPECT_EQ(ConvexPolygonPenetration(&depth, square, c.point, 0.25f), c.overlap) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.point.x << "," << c.point.y;
    }
}

TEST(ObstacleShape, BoxSlabPointsUseStrictBandAndEdgeCrossings)
{
    Vector3f corners[8];
    dynamic_array<Vector2f> points;
    // Standing on yMin with its top above yMax: only the four vertical edges' crossings of yMax.
    AxisBoxCorners(corners, Vector3f(0, 1, 0), Vector3f(1, 1, 2));
    // The box spans y 0 to 2. Its lower corners lie on the band's lower plane and do not count as
    // inside, so only the cuts at y 1.5 remain.
    CollectBoxSlabPoints(points, corners, 0.0f, 1.5f);
    ASSERT_EQ(points.size(), 4u);
    const Vector2f crossings[] = {Vector2f(1, -2), Vector2f(-1, -2), Vector2f(1, 2), Vector2f(-1, 2)};  // in edge order
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points[i], crossings[i]) << i;
    // Faces exactly on both planes: nothing.
    CollectBoxSlabPoints(points, corners, 0.0f, 2.0f);
    // The array still held four points from the call before, so this also shows that the output is
    // replaced and not added to.
    EXPECT_TRUE(points.empty());
}

TEST(ObstacleShape, BoxOutlineSegmentsArePushedOutwards)
{
    Vector3f corners[8];
    AxisBoxCorners(corners, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Segment2D segments[kMaxBoxOutlinePoints];
    Vector2f points[kMaxBoxOutlinePoints];
    ASSERT_EQ(GetBoxOutlineSegments(segments, points, corners, -1.0f, 1.0f, 0.1f), 4);
    EXPECT_EQ(points[0], Vector2f(-0.5f, -0.5f));
    // The first edge runs up the side at x -0.5, and its outward normal is -x. The push of 0.1
    // therefore moves both ends to x -0.6 and leaves their z alone.
    EXPECT_NEAR(segments[0].start.x, -0.6f, 1e-6f);
    EXPECT_NEAR(segments[0].start.y, -0.5f, 1e-6f);
    EXPECT_NEAR(segments[0].end.x, -0.6f, 1e-6f);
    EXPECT_NEAR(segments[0].end.y, 0.5f, 1e-6f);

    Vector3f outline[kMaxBoxOutlinePoints];
    ASSERT_EQ(GetBoxOutline(outline, corners, -1.0f, 1.0f), 4);
    // Outline points are placed at the band's lower height, -1, not at the box's own bottom of
    // -0.5. Index 2 is the corner diagonally opposite the starting one.
    ExpectNear(outline[2], Vector3f(0.5f, -1.0f, 0.5f));

    float depth = -1.0f;
    // The point's height of 5 plays no part. In the plane it is 0.1 beyond the side at z 0.5, so a
    // radius of 0.2 reaches 0.1 deep.
    EXPECT_TRUE(BoxFootprintPenetration(&depth, corners, Vector3f(0, 5, 0.6f), 0.2f, -1.0f, 1.0f));
    EXPECT_NEAR(depth, 0.1f, 1e-5f);

    // A band above the box leaves no section.
    EXPECT_EQ(GetBoxOutlineSegments(segments, points, corners, 2.0f, 3.0f, 0.1f), 0);
    EXPECT_FALSE(BoxFootprintPenetration(&depth, corners, Vector3f(0, 0, 0), 0.2f, 2.0f, 3.0f));
    // Depth held 0.1 from the hit above, so a miss must overwrite it.
    EXPECT_EQ(depth, 0.0f);
}

TEST(ObstacleShape, WorldHalfSizesAndBounds)
{
    Vector3f half;
    GetCapsuleWorldHalfSize(&half, Vector3f(0.5f, 1, 0.5f), kX, kY, kZ);
    ExpectNear(half, Vector3f(0.5f, 1.0f, 0.5f));
    // The capsule's own y axis now points along world x, so its half height of 1 moves to x and
    // the radius of 0.5 is left on the other two.
    GetCapsuleWorldHalfSize(&half, Vector3f(0.5f, 1, 0.5f), kY, kX, kZ);
    ExpectNear(half, Vector3f(1.0f, 0.5f, 0.5f));
    // A box turned 90 degrees about y swaps its x and z reach.
    GetBoxWorldHalfSize(&half, Vector3f(1, 2, 3), kZ, kY, Vector3f(-1, 0, 0));
    ExpectNear(half, Vector3f(3, 2, 1));

    float radius = 0, halfSegment = -1;
    // The half height of 0.3 is less than the radius, so 0.3 - 0.5 is held at zero and the capsule
    // becomes a sphere.
    GetCapsuleSegment(&radius, &halfSegment, Vector3f(0.5f, 0.3f, 0.4f));
    EXPECT_EQ(radius, 0.5f);
    EXPECT_EQ(halfSegment, 0.0f);

    ObstacleShape box;
    box.shape = kObstacleShapeBox;
    box.position = Vector3f(1, 2, 3);
    box.extents = Vector3f(1, 2, 3);
    // Only shape, position and extents are set; the bounds come out as position minus and plus
    // extents, for example y from 2 - 2 to 2 + 2.
    UpdateObstacleShapeBounds(box);
    ExpectNear(box.boundsMin, Vector3f(0, 0, 0));
    ExpectNear(box.boundsMax, Vector3f(2, 4, 6));
}

TEST(ObstacleShape, CapsuleFootprints)
{
    // Vertical capsule: radius 0.5, segment from y 1.5 to 2.5.
    const Vector3f centre(0, 2, 0), extents(0.5f, 1, 0.5f);
    Vector2f segment[2];
    float radius = 0;
    // The lower cap dips 0.3 into a band wholly below the segment: a circle.
    EXPECT_EQ(GetCapsuleFootprint(segment, &radius, centre, extents, kY, 0.0f, 1.2f), kCapsuleFootprintCircle);
    // The band's top at 1.2 is 0.3 below the cap's centre at 1.5, which leaves a circle of radius
    // sqrt(0.25 - 0.09) = 0.4.
    EXPECT_NEAR(radius, 0.4f, 1e-6f);
    EXPECT_EQ(segment[0], Vector2f(0, 0));
    // The capsule's lowest point is at y 1, above this band's top of 0.9.
    EXPECT_EQ(GetCapsuleFootprint(segment, &radius, centre, extents, kY, 0.0f, 0.9f), kCapsuleFootprintNone);
    EXPECT_EQ(GetCapsuleFootprint(segment, &radius, centre, extents, kY, 1.8f, 2.0f), kCapsuleFootprintSegment);
    // This band cuts the straight part, so the full radius applies.
    EXPECT_EQ(radius, 0.5f);
    // A capsule lying along x (up axis given downwards, so it is flipped) overlapping the band:
    // segment from x -0.5 to 0.5 at radius 0.5.
    EXPECT_EQ(GetCapsuleFootprint(segment, &radius, centre, extents, Vector3f(-1, -0.0f, 0), 1.5f, 2.5f), kCapsuleFootprintSegment);
    // Only the length is checked, so the order of the two ends is left open.
    EXPECT_NEAR(std::fabs(segment[1].x - segment[0].x), 1.0f, 1e-6f);

    struct Case
    {
        Vector3f point;
        float radius;
        bool overlap;
        float depth;
    } const cases[] = {
        {Vector3f(0.5f, 0, 0), 0.2f, true, 0.1f},     // against the 0.4 circle of the band 0..1.2
        {Vector3f(0.7f, 0, 0), 0.2f, false, 0.0f},
        {Vector3f(0, 0, 0), 0.1f, true, 0.5f},
    };
    // Overlap needs the distance to be below the sum of the radii, and depth is what is left over:
    // 0.4 + 0.2 - 0.5 = 0.1 for the first case, while 0.7 lies beyond 0.6 in the second.
    for (const Case& c : cases)
    {
        float depth = -1;
        EXPECT_EQ(CapsuleFootprintPenetration(&depth, centre, extents, kY, c.point, c.radius, 0.0f, 1.2f), c.overlap) << c.point.x;
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.point.x;
    }
}
} // namespace Tovan
