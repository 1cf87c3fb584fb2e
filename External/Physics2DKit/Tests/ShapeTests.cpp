/*
 * Checks the collision shapes on their own, without a world or bodies: mass, hull building, chain
 * links, point tests, bounds and ray casts. Each test sets up shapes directly, calls their queries
 * and compares the answers with values worked out by hand or, for a degenerate capsule, with a
 * circle's. Shapes are placed with the identity transform, so expected points and normals are in
 * the shape's own coordinates. Exact comparison is used where a value should be passed through or
 * come out without rounding, and a tolerance elsewhere. The tests share only two small helpers and
 * no state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

using namespace Physics2DKit;

namespace
{
b2Transform Identity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}

// Expects the box of half extent 1, counter-clockwise from its lower left corner. The count is
// asserted before the vertices are read; a failed assertion leaves only this helper, and the
// calling test goes on.
void ExpectUnitBox(const b2PolygonShape& polygon)
{
    ASSERT_EQ(polygon.m_count, 4);
    const b2Vec2 corners[4] = {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(polygon.m_vertices[i].x, corners[i].x);
        EXPECT_EQ(polygon.m_vertices[i].y, corners[i].y);
    }
    EXPECT_EQ(polygon.m_centroid.x, 0.0f);
    EXPECT_EQ(polygon.m_centroid.y, 0.0f);
}
}

TEST(Physics2DShapes, CapsuleMassIncludesBothCaps)
{
    b2CapsuleShape capsule;
    capsule.SetVertical(0.5f, 2.0f);
    b2MassData mass;
    capsule.ComputeMass(&mass, 1.0f);
    // The straight part is 1 wide and 2 long, area 2; the two half-disc caps add one disc of
    // radius 0.5, 0.785398. Density 1 makes mass and area equal.
    EXPECT_NEAR(mass.mass, 2.7853982f, 1e-6f);
    EXPECT_NEAR(mass.area, 2.7853982f, 1e-6f);
    EXPECT_EQ(mass.center.x, 0.0f);
    EXPECT_EQ(mass.center.y, 0.0f);
    // Rectangle and disc about the centre: 2 (0.25 + 4) / 12 + 0.785398 (0.125 + 1).
    EXPECT_NEAR(mass.I, 2.0f * 4.25f / 12.0f + 0.7853982f * 1.125f, 1e-5f);
}

TEST(Physics2DShapes, CircleAndBoxMass)
{
    b2CircleShape circle;
    circle.m_radius = 2.0f;
    circle.m_p.Set(1.0f, 0.0f);
    b2MassData mass;
    circle.ComputeMass(&mass, 0.5f);
    EXPECT_NEAR(mass.area, 4.0f * 3.1415927f, 1e-5f);
    EXPECT_NEAR(mass.mass, 2.0f * 3.1415927f, 1e-5f);
    // Inertia is about the shape's origin: r²/2 = 2 for the disc itself, plus 1 for the centre's
    // squared distance from the origin.
    EXPECT_NEAR(mass.I, mass.mass * (2.0f + 1.0f), 1e-4f);

    b2PolygonShape box;
    box.SetAsBox(1.0f, 2.0f, b2Vec2(3.0f, 0.0f), 0.0f);
    box.ComputeMass(&mass, 2.0f);
    EXPECT_NEAR(mass.area, 8.0f, 1e-5f);
    EXPECT_NEAR(mass.mass, 16.0f, 1e-5f);
    EXPECT_NEAR(mass.center.x, 3.0f, 1e-6f);
    EXPECT_NEAR(mass.center.y, 0.0f, 1e-6f);
    // The box is 2 by 4 with mass 16. Its own inertia is 16 · 20 / 12, about 26.67, and the shift
    // of the centre by 3 adds 16 · 9 = 144.
    EXPECT_NEAR(mass.I, 16.0f * (4.0f + 16.0f) / 12.0f + 16.0f * 9.0f, 1e-3f);
}

TEST(Physics2DShapes, PolygonSetUsesTheFirstEightPointsAndWeldsNearOnes)
{
    // The first eight points form a regular octagon on the unit circle, one every 45 degrees, so
    // all of them are hull corners.
    b2Vec2 points[10];
    for (int i = 0; i < 8; ++i)
        points[i].Set(std::cos(0.7853982f * i), std::sin(0.7853982f * i));
    // Far out, but past the first eight: ignored.
    points[8].Set(10.0f, 10.0f);
    points[9].Set(-10.0f, -10.0f);
    b2PolygonShape polygon;
    polygon.Set(points, 10);
    EXPECT_EQ(polygon.m_count, 8);
    for (int i = 0; i < polygon.m_count; ++i)
        EXPECT_LE(polygon.m_vertices[i].LengthSquared(), 1.0001f);

    // The third point lies 0.002 from the second, close enough to be welded to it; the others are
    // at least 1 apart, which leaves a triangle.
    const b2Vec2 welded[4] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1.002f, 0), b2Vec2(0, 1)};
    polygon.Set(welded, 4);
    EXPECT_EQ(polygon.m_count, 3);
}

TEST(Physics2DShapes, PolygonSetBuildsCounterClockwiseHullWithUnitNormals)
{
    // Four corners given clockwise and one inner point: the hull must reverse the order and drop
    // the point.
    const b2Vec2 points[5] = {b2Vec2(0, 0), b2Vec2(0, 2), b2Vec2(2, 2), b2Vec2(2, 0), b2Vec2(1, 1)};
    b2PolygonShape polygon;
    polygon.Set(points, 5);
    ASSERT_EQ(polygon.m_count, 4);
    // Starts at the largest x with the smaller y, then turns counter-clockwise.
    EXPECT_EQ(polygon.m_vertices[0].x, 2.0f);
    EXPECT_EQ(polygon.m_vertices[0].y, 0.0f);
    EXPECT_EQ(polygon.m_vertices[1].x, 2.0f);
    EXPECT_EQ(polygon.m_vertices[1].y, 2.0f);
    // Normal i belongs to the edge from vertex i to the next; the first edge runs up the right
    // side, so its outward normal is +x.
    EXPECT_EQ(polygon.m_normals[0].x, 1.0f);
    EXPECT_EQ(polygon.m_normals[0].y, 0.0f);
    EXPECT_NEAR(polygon.m_centroid.x, 1.0f, 1e-6f);
    EXPECT_NEAR(polygon.m_centroid.y, 1.0f, 1e-6f);
    // Passing 4 leaves out the inner point. Clockwise corners still validate, while two points are
    // too few for a polygon.
    EXPECT_TRUE(b2PolygonShape::Validate(points, 4));
    EXPECT_FALSE(b2PolygonShape::Validate(points, 2));
}

// Three ways to lack a hull: too few points, too few left after welding, and points on one line.
// Set replaces each with a usable box instead of leaving the polygon empty.
TEST(Physics2DShapes, DegeneratePolygonInputGivesTheUnitBox)
{
    const b2Vec2 two[2] = {b2Vec2(0, 0), b2Vec2(3, 0)};
    const b2Vec2 duplicated[3] = {b2Vec2(0, 0), b2Vec2(3, 0), b2Vec2(3, 0)};
    const b2Vec2 collinear[3] = {b2Vec2(0, 0), b2Vec2(1, 1), b2Vec2(2, 2)};
    for (const b2Vec2* points : {two, duplicated, collinear})
    {
        b2PolygonShape polygon;
        // The arrays decay to pointers in the loop's list and lose their lengths, so the count is
        // recovered by comparing the pointer.
        polygon.Set(points, points == two ? 2 : 3);
        ExpectUnitBox(polygon);
        b2MassData mass;
        polygon.ComputeMass(&mass, 1.0f);
        // Guards against a division by zero area; the centre and inertia are checked nowhere else
        // here.
        EXPECT_FALSE(std::isnan(mass.mass) || std::isnan(mass.center.x) || std::isnan(mass.I));
        EXPECT_NEAR(mass.mass, 4.0f, 1e-6f);
    }
    // Validate reports the collinear points that Set quietly replaces, so a caller who must know
    // has to ask it first.
    EXPECT_FALSE(b2PolygonShape::Validate(collinear, 3));
}

// Two vertices enclose no area, so an area-weighted centre would divide by zero. The centre is the
// vertex mean instead: x = (1 + 3) / 2 = 2, y = 1.
TEST(Physics2DShapes, MassOfAnOutlineWithoutAreaIsZeroAtTheVertexMean)
{
    b2PolygonShape segment;
    segment.SetAsSegment(b2Vec2(1, 1), b2Vec2(3, 1));
    b2MassData mass;
    segment.ComputeMass(&mass, 1.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    EXPECT_EQ(mass.area, 0.0f);
    EXPECT_FLOAT_EQ(mass.center.x, 2.0f);
    EXPECT_FLOAT_EQ(mass.center.y, 1.0f);
}

TEST(Physics2DShapes, LoopStoresItsFirstPointAgainAndLinksTheEnds)
{
    const b2Vec2 points[4] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)};
    b2ChainShape loop;
    loop.CreateLoop(points, 4);
    // Four points are stored as five, so the closing edge is read like any other, and the child
    // count is the stored count less one.
    ASSERT_EQ(loop.m_count, 5);
    EXPECT_EQ(loop.GetChildCount(), 4);
    b2EdgeShape edge;
    loop.GetChildEdge(&edge, 0);
    EXPECT_TRUE(edge.m_hasVertex0);
    // The neighbours wrap around: before the first edge comes the last distinct point.
    EXPECT_EQ(edge.m_vertex0, points[3]);
    loop.GetChildEdge(&edge, 3);
    EXPECT_TRUE(edge.m_hasVertex3);
    // The closing edge ends at points[0], so the vertex after it is points[1], not the stored copy
    // of the first point.
    EXPECT_EQ(edge.m_vertex3, points[1]);
    EXPECT_EQ(edge.m_vertex1, points[3]);
    EXPECT_EQ(edge.m_vertex2, points[0]);

    b2ChainShape shortLoop;
    shortLoop.CreateLoop(points, 2);
    // Two points can't enclose a loop; the call is refused and the chain stays empty, with no
    // array allocated.
    EXPECT_EQ(shortLoop.m_count, 0);
    EXPECT_EQ(shortLoop.m_vertices, nullptr);
}

TEST(Physics2DShapes, EmptyAndSinglePointChainsHaveNoChildren)
{
    const b2Vec2 point(1.0f, 2.0f);
    b2ChainShape chain;
    // An edge needs two points, so the child count must stop at 0 rather than give -1 for an empty
    // chain.
    EXPECT_EQ(chain.GetChildCount(), 0);
    chain.CreateChain(&point, 0);
    EXPECT_EQ(chain.GetChildCount(), 0);
    chain.CreateChain(&point, 1);
    EXPECT_EQ(chain.GetChildCount(), 0);
    // Even the stored point itself isn't inside, since only segments are tested.
    EXPECT_FALSE(chain.TestPoint(Identity(), point));

    b2BlockAllocator allocator;
    b2Shape* clone = chain.Clone(&allocator);
    EXPECT_EQ(clone->GetChildCount(), 0);
    ASSERT_EQ(static_cast<b2ChainShape*>(clone)->m_count, 1);
    // The clone has its own vertex array; a shared one would be released by both destructors.
    EXPECT_NE(static_cast<b2ChainShape*>(clone)->m_vertices, chain.m_vertices);
    // The clone lives in a block from the allocator, so it can't be deleted: its destructor runs
    // first, then the block goes back with the size of the concrete type, b2ChainShape.
    clone->~b2Shape();
    allocator.Free(clone, sizeof(b2ChainShape));
}

// A chain holds points within its rounding (the skin beyond the contact offset) of a segment; a
// skin at or below the offset rounds nothing, so only points on a segment are inside.
TEST(Physics2DShapes, ChainTestsPointsWithItsRoundingOnly)
{
    const b2Vec2 points[] = {b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f)};
    const struct
    {
        // The radius is the whole stored one, skin included; distance is how far the tested point
        // lies off a segment.
        float radius, distance;
        bool inside;
    } cases[] = {
        {0.5f * b2_polygonRadius, 0.0f, true},
        {0.5f * b2_polygonRadius, 0.4f * b2_polygonRadius, false},
        {b2_polygonRadius, 0.4f * b2_polygonRadius, false},
        {b2_polygonRadius + 0.1f, 0.09f, true},
        {b2_polygonRadius + 0.1f, 0.11f, false},
    };
    for (const auto& c : cases)
    {
        b2ChainShape chain;
        chain.CreateChain(points, 3);
        chain.m_radius = c.radius;
        // The points sit beside the middle of the first and of the second segment, on the outer
        // side, so the distance to the chain is exactly c.distance. With 0.1 of rounding, 0.09 is
        // inside and 0.11 is not.
        EXPECT_EQ(chain.TestPoint(Identity(), b2Vec2(1.0f, -c.distance)), c.inside) << c.radius << " " << c.distance;
        EXPECT_EQ(chain.TestPoint(Identity(), b2Vec2(2.0f + c.distance, 1.0f)), c.inside) << c.radius << " " << c.distance;
    }
}

TEST(Physics2DShapes, RoundedPolygonTestsPointsAndBoundsWithItsRounding)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2AABB aabb;
    const b2Transform xf = Identity();
    // The default skin is not rounding: points are tested exactly, the box widened by the skin.
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(1.001f, 0.0f)));
    // The last argument decides whether the skin is added: 1 + 0.01 with it, 1 without.
    box.ComputeAABB(&aabb, xf, 0, true);
    EXPECT_FLOAT_EQ(aabb.upperBound.x, 1.01f);
    box.ComputeAABB(&aabb, xf, 0, false);
    EXPECT_FLOAT_EQ(aabb.upperBound.x, 1.0f);

    // Of 0.51, the first 0.01 is the skin, which leaves a rounding of 0.5.
    box.m_radius = 0.51f;
    EXPECT_FLOAT_EQ(box.GetEffectiveRadius(), 0.5f);
    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(1.4f, 0.0f)));
    // The corner at (1, 1) is about 0.424 away, within the rounding. The point (1.4, 1.4) below is
    // about 0.566 away and outside, although the bounds contain it: corners are round, not square.
    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(1.3f, 1.3f)));
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(1.6f, 0.0f)));
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(1.4f, 1.4f)));
    box.ComputeAABB(&aabb, xf, 0, true);
    // A rounded box widens by its rounding alone, to 1.5 and not to 1.51.
    EXPECT_FLOAT_EQ(aabb.lowerBound.x, -1.5f);
    EXPECT_FLOAT_EQ(aabb.upperBound.y, 1.5f);

    b2RayCastOutput output;
    const b2RayCastInput ray = {b2Vec2(5.0f, 0.0f), b2Vec2(0.0f, 0.0f), 1.0f};
    ASSERT_TRUE(box.RayCast(&output, ray, xf, 0));
    EXPECT_NEAR(output.fraction, (5.0f - 1.5f) / 5.0f, 1e-5f);
    EXPECT_NEAR(output.normal.x, 1.0f, 1e-5f);
}

TEST(Physics2DShapes, RaysStartingInsideMiss)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.5f, 2.0f);
    const b2Shape* shapes[3] = {&circle, &box, &capsule};
    const b2Transform xf = Identity();
    for (const b2Shape* shape : shapes)
    {
        b2RayCastOutput output;
        // The start lies inside all three shapes and the ray leaves through their outlines, yet
        // the exit isn't reported as a hit.
        const b2RayCastInput inside = {b2Vec2(0.1f, 0.1f), b2Vec2(5.0f, 0.1f), 1.0f};
        EXPECT_FALSE(shape->RayCast(&output, inside, xf, 0)) << shape->GetType();
        const b2RayCastInput outside = {b2Vec2(0.0f, 5.0f), b2Vec2(0.0f, -5.0f), 1.0f};
        ASSERT_TRUE(shape->RayCast(&output, outside, xf, 0)) << shape->GetType();
        // From straight above, the circle's top, the box's upper face and the capsule's flat side
        // all face +y, so one expectation fits all.
        EXPECT_NEAR(output.normal.y, 1.0f, 1e-5f) << shape->GetType();
    }
}

TEST(Physics2DShapes, CapsuleRayHitsItsSidesAndCaps)
{
    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.5f, 2.0f);
    const b2Transform xf = Identity();
    struct Case
    {
        b2RayCastInput input;
        bool hit;
        float fraction;
        b2Vec2 normal;
    };
    // The capsule's centres are at x = -1 and 1, so its sides are at y = ±0.5 and its tips at x =
    // ±1.5. A ray from y = 3 to -3 meets the side after 2.5 of 6, one from x = 5 to -5 the tip
    // after 3.5 of 10. The last two miss: one ends at x = 2, the other passes at y = 0.6.
    const Case cases[] = {
        {{b2Vec2(0.5f, 3.0f), b2Vec2(0.5f, -3.0f), 1.0f}, true, 2.5f / 6.0f, b2Vec2(0.0f, 1.0f)},
        {{b2Vec2(0.5f, -3.0f), b2Vec2(0.5f, 3.0f), 1.0f}, true, 2.5f / 6.0f, b2Vec2(0.0f, -1.0f)},
        {{b2Vec2(5.0f, 0.0f), b2Vec2(-5.0f, 0.0f), 1.0f}, true, 3.5f / 10.0f, b2Vec2(1.0f, 0.0f)},
        {{b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f), 1.0f}, true, 3.5f / 10.0f, b2Vec2(-1.0f, 0.0f)},
        {{b2Vec2(5.0f, 0.0f), b2Vec2(2.0f, 0.0f), 1.0f}, false, 0.0f, b2Vec2(0.0f, 0.0f)},
        {{b2Vec2(-3.0f, 0.6f), b2Vec2(3.0f, 0.6f), 1.0f}, false, 0.0f, b2Vec2(0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        b2RayCastOutput output;
        const bool hit = capsule.RayCast(&output, c.input, xf, 0);
        ASSERT_EQ(hit, c.hit) << c.input.p1.x << "," << c.input.p1.y;
        // A miss promises nothing about the output, so it isn't compared.
        if (!hit)
            continue;
        EXPECT_NEAR(output.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR(output.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(output.normal.y, c.normal.y, 1e-5f);
    }
}

TEST(Physics2DShapes, EdgeIsHitFromBothSidesAndHoldsPointsWithinItsSkin)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    const b2Transform xf = Identity();
    // The skin of 0.01 counts for point tests on an edge, unlike on a polygon with the default
    // skin.
    EXPECT_TRUE(edge.TestPoint(xf, b2Vec2(0.3f, 0.0099f)));
    EXPECT_FALSE(edge.TestPoint(xf, b2Vec2(0.3f, 0.0101f)));
    b2RayCastOutput output;
    const b2RayCastInput down = {b2Vec2(0.0f, 1.0f), b2Vec2(0.0f, -1.0f), 1.0f};
    ASSERT_TRUE(edge.RayCast(&output, down, xf, 0));
    // The ray meets the line itself at y = 0, halfway; stopping at the skin would give 0.495. The
    // normal faces the side the ray came from.
    EXPECT_FLOAT_EQ(output.fraction, 0.5f);
    EXPECT_EQ(output.normal.y, 1.0f);
    const b2RayCastInput up = {b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f), 1.0f};
    ASSERT_TRUE(edge.RayCast(&output, up, xf, 0));
    EXPECT_EQ(output.normal.y, -1.0f);
    // Cut off at 0.4 of its length, the ray ends at y = 0.2, before the crossing at 0.5.
    const b2RayCastInput tooShort = {b2Vec2(0.0f, 1.0f), b2Vec2(0.0f, -1.0f), 0.4f};
    EXPECT_FALSE(edge.RayCast(&output, tooShort, xf, 0));
}

TEST(Physics2DShapes, CapsuleWithCoincidentCentresBehavesAsACircle)
{
    b2CapsuleShape capsule;
    // Equal centres leave the axis without length or direction, so anything that divides by its
    // length would fail.
    capsule.Set(b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 1.0f), 0.5f);
    b2CircleShape circle;
    circle.m_p.Set(1.0f, 1.0f);
    circle.m_radius = 0.5f;
    const b2Transform xf = Identity();
    b2MassData capsuleMass, circleMass;
    capsule.ComputeMass(&capsuleMass, 2.0f);
    circle.ComputeMass(&circleMass, 2.0f);
    EXPECT_NEAR(capsuleMass.mass, circleMass.mass, 1e-6f);
    EXPECT_NEAR(capsuleMass.I, circleMass.I, 1e-5f);
    b2RayCastOutput a, b;
    // The ray passes 0.2 above the centre, so it meets the round outline off its axis, at x of
    // about 1.458, and a wrong curve would show.
    const b2RayCastInput ray = {b2Vec2(3.0f, 1.2f), b2Vec2(-1.0f, 1.2f), 1.0f};
    ASSERT_TRUE(capsule.RayCast(&a, ray, xf, 0));
    ASSERT_TRUE(circle.RayCast(&b, ray, xf, 0));
    EXPECT_NEAR(a.fraction, b.fraction, 1e-6f);
    EXPECT_EQ(capsule.TestPoint(xf, b2Vec2(1.4f, 1.2f)), circle.TestPoint(xf, b2Vec2(1.4f, 1.2f)));
}

TEST(Physics2DShapes, ClosestPointsBetweenSegments)
{
    b2Vec2 c1, c2;
    // The second segment stands above the middle of the first, so the nearest pair is an inner
    // point (1, 0) and an end point (1, 1).
    b2ClosestPointsBetweenSegments(&c1, &c2, b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, 1), b2Vec2(1, 3));
    EXPECT_NEAR(c1.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c1.y, 0.0f, 1e-6f);
    EXPECT_NEAR(c2.y, 1.0f, 1e-6f);
    // Parallel and overlapping: the middle of the shared range.
    b2ClosestPointsBetweenSegments(&c1, &c2, b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, 1), b2Vec2(3, 1));
    // Both cover x from 1 to 2, where every facing pair is equally near; the expected choice is
    // the middle, 1.5, not an end.
    EXPECT_NEAR(c1.x, 1.5f, 1e-6f);
    EXPECT_NEAR(c2.x, 1.5f, 1e-6f);
    EXPECT_NEAR(c2.y, 1.0f, 1e-6f);
    // Parallel, the second wholly beyond the first's end.
    b2ClosestPointsBetweenSegments(&c1, &c2, b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(3, 1), b2Vec2(2, 1));
    // The second segment runs backwards, from x = 3 to 2, so its nearest point is its end, not its
    // start.
    EXPECT_EQ(c1, b2Vec2(1, 0));
    EXPECT_EQ(c2, b2Vec2(2, 1));
}
