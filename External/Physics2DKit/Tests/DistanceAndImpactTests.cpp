/*
 * Checks the distance query and the time of impact on shapes whose answers can be worked out by
 * hand. The helpers wrap the shapes in proxies for child 0, fill in the input and return the whole
 * output. Distance tests place shapes with transforms, while impact tests describe motion as
 * sweeps over the time from 0 to 1.
 */
#include <gtest/gtest.h>

#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/TimeOfImpact.h"

using namespace Physics2DKit;

namespace
{
b2Transform PlacedAt(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// Without a cache the query starts cold from a local one. A cache passed in is both read and
// rewritten, so a second call with it starts from the result of the first.
b2DistanceOutput DistanceBetween(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB, bool useRadii,
                                 b2SimplexCache* cache = nullptr)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    b2SimplexCache cold;
    // A count of 0 says that the cache holds no vertices to start from.
    cold.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, cache != nullptr ? cache : &cold, &input);
    return output;
}

// Start and end are equal, so the shape rests. Tests make it move by changing the end values, c or
// a, and leaving the start values alone.
b2Sweep StillSweep(float x, float y, float angle = 0.0f)
{
    b2Sweep sweep = {};
    sweep.c0.Set(x, y);
    sweep.c = sweep.c0;
    sweep.a0 = angle;
    sweep.a = angle;
    return sweep;
}

b2TOIOutput ImpactOf(const b2Shape& a, const b2Sweep& sweepA, const b2Shape& b, const b2Sweep& sweepB, float tMax = 1.0f)
{
    b2TOIInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    input.tMax = tMax;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    return output;
}
}

TEST(Physics2DDistance, CirclesThreeApartWithAndWithoutRadii)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    // With radii the gap is 3 - 1 - 1 = 1, and the closest points lie on the circles at x = 1 and
    // x = 2.
    const b2DistanceOutput withRadii = DistanceBetween(circle, PlacedAt(0, 0), circle, PlacedAt(3, 0), true);
    EXPECT_NEAR(withRadii.distance, 1.0f, 1e-6f);
    EXPECT_NEAR(withRadii.pointA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(withRadii.pointB.x, 2.0f, 1e-6f);
    const b2DistanceOutput centres = DistanceBetween(circle, PlacedAt(0, 0), circle, PlacedAt(3, 0), false);
    EXPECT_NEAR(centres.distance, 3.0f, 1e-6f);
}

TEST(Physics2DDistance, OverlappingShapesMeetAtOnePoint)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    const b2DistanceOutput output = DistanceBetween(box, PlacedAt(0, 0), box, PlacedAt(1.5f, 0.2f), true);
    EXPECT_EQ(output.distance, 0.0f);
    EXPECT_EQ(output.pointA, output.pointB);
    // Turned by 0.3, the second box reaches left to about 3 - 1.25 = 1.75. The first ends at x =
    // 1, so the gap is roughly three quarters.
    const b2DistanceOutput apart = DistanceBetween(box, PlacedAt(0, 0), box, PlacedAt(3.0f, 0.5f, 0.3f), false);
    EXPECT_GT(apart.distance, 0.0f);
    EXPECT_LT(apart.distance, 1.0f);
}

TEST(Physics2DDistance, StaleCacheIsDiscardedAndMatchesAColdStart)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2PolygonShape wide;
    wide.SetAsBox(3.0f, 0.5f);
    b2SimplexCache cache;
    cache.count = 0;
    const b2DistanceOutput first = DistanceBetween(box, PlacedAt(0, 0), wide, PlacedAt(0.3f, 3.0f, 0.01f), false, &cache);
    // Two cached vertices form an edge whose length is the metric; with a single vertex there
    // would be no length to compare.
    ASSERT_EQ(cache.count, 2);
    // The cached edge is now far longer than it was: the warm start must not be trusted.
    cache.metric *= 0.4f;
    const b2DistanceOutput warm = DistanceBetween(box, PlacedAt(0, 0), wide, PlacedAt(0.3f, 3.0f, 0.01f), false, &cache);
    // Exact equality is intended: a discarded cache leads to the same calculation as the cold
    // start. The metric was cut to 0.4 of its value, so the real edge looks 2.5 times as long as
    // the cached one.
    EXPECT_EQ(warm.distance, first.distance);
    EXPECT_EQ(warm.pointA, first.pointA);
    EXPECT_EQ(warm.pointB, first.pointB);
    // A good cache converges at once.
    const b2DistanceOutput again = DistanceBetween(box, PlacedAt(0, 0), wide, PlacedAt(0.3f, 3.0f, 0.01f), false, &cache);
    // The previous call rewrote the cache with a valid metric, so this one starts at the answer.
    EXPECT_LE(again.iterations, 1);
    EXPECT_NEAR(again.distance, first.distance, 1e-6f);
}

TEST(Physics2DDistance, BoxesWhoseSkinsTouchOverlap)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    // Each polygon has a skin of 0.01, so the boxes meet up to 1 + 1 + 0.02 = 2.02 between
    // centres; 2.021 is just beyond.
    EXPECT_TRUE(b2TestOverlap(&box, 0, &box, 0, PlacedAt(0, 0), PlacedAt(2.02f, 0)));
    EXPECT_FALSE(b2TestOverlap(&box, 0, &box, 0, PlacedAt(0, 0), PlacedAt(2.021f, 0)));
}

TEST(Physics2DDistance, LastSegmentOfALoopEndsAtTheFirstVertex)
{
    const b2Vec2 points[3] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(0, 2)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2DistanceProxy proxy;
    // Children 0 and 1 join the points in order. Index 2 starts at the last point, and its end
    // wraps round to the first.
    proxy.Set(&chain, 2);
    ASSERT_EQ(proxy.count, 2);
    EXPECT_EQ(proxy.vertices[0], points[2]);
    EXPECT_EQ(proxy.vertices[1], points[0]);
    EXPECT_EQ(proxy.radius, chain.m_radius);
}

TEST(Physics2DTimeOfImpact, HeadOnCirclesTouchThreeSlopsDeep)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Sweep moving = StillSweep(0.0f, 0.0f);
    moving.c.Set(4.0f, 0.0f);
    const b2TOIOutput output = ImpactOf(circle, moving, circle, StillSweep(3.0f, 0.0f));
    ASSERT_EQ(output.state, b2TOIOutput::e_touching);
    // The moving centre is at 4t. Contact is reported when the centres are 1 - 0.015 = 0.985
    // apart, so t is about 2.015 / 4 = 0.504.
    EXPECT_NEAR(3.0f - 4.0f * output.t, 0.985f, 0.00125f);
}

TEST(Physics2DTimeOfImpact, OverlappedAtTheStartAndSeparatedThroughout)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2Sweep moving = StillSweep(0.0f, 0.0f);
    moving.c.Set(0.0f, 5.0f);
    const b2TOIOutput overlapped = ImpactOf(box, moving, box, StillSweep(0.5f, 0.5f));
    EXPECT_EQ(overlapped.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(overlapped.t, 0.0f);
    const b2TOIOutput separated = ImpactOf(box, moving, box, StillSweep(10.0f, 0.0f), 0.75f);
    EXPECT_EQ(separated.state, b2TOIOutput::e_separated);
    // A separated result returns the end of the searched interval, here 0.75, and not 1.
    EXPECT_EQ(separated.t, 0.75f);
}

TEST(Physics2DTimeOfImpact, WholeTurnsInTheSweepAngleDoNotChangeTheResult)
{
    b2PolygonShape bar;
    bar.SetAsBox(2.0f, 0.1f);
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    b2Sweep spinning = StillSweep(0.0f, 0.0f);
    spinning.a0 = 7.0f;
    spinning.a = 8.0f;
    b2Sweep reduced = spinning;
    // Both angles lose the same full turn, 7 - 6.2831855 = 0.7168145, so the bar still turns by 1
    // radian.
    reduced.a0 = 0.7168145f;
    reduced.a = 1.7168145f;
    // The bar turns from about 41 to 98 degrees into the box, clear of it at the start.
    const b2Sweep target = StillSweep(-0.5f, 1.5f);
    const b2TOIOutput a = ImpactOf(bar, spinning, box, target);
    const b2TOIOutput b = ImpactOf(bar, reduced, box, target);
    ASSERT_EQ(a.state, b2TOIOutput::e_touching);
    EXPECT_EQ(b.state, a.state);
    // The angles are rounded differently in the two runs, so the times agree only within a
    // tolerance.
    EXPECT_NEAR(a.t, b.t, 1e-4f);
    EXPECT_GT(a.t, 0.0f);
    EXPECT_LT(a.t, 1.0f);
}
