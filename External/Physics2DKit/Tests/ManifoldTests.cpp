/*
 * Places pairs of shapes with transforms, runs the collide functions on them and checks the
 * manifolds that come back: the number of points, the type, and the normal and reference point in
 * local coordinates. Several tests pass one manifold to call after call, so a check for zero
 * points also shows that the call cleared what the previous one left. Where world values matter,
 * the manifold goes on to b2WorldManifold::Initialize, which has to be given the transforms and
 * radii the manifold was made with.
 */
#include <gtest/gtest.h>

#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

using namespace Physics2DKit;

namespace
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// The centre m_p is not set here. The tests rely on it being the shape's origin, so that the
// transform alone places the circle.
b2CircleShape Circle(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

b2PolygonShape Segment(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape polygon;
    polygon.SetAsSegment(a, b);
    // The radius is a skin around the bare segment. Writing it after SetAsSegment makes the
    // requested value stand whatever that call stores.
    polygon.m_radius = radius;
    return polygon;
}
}

TEST(Physics2DManifold, CirclesTouchAtExactlyTheirRadiiAndNoFarther)
{
    const b2CircleShape a = Circle(0.5f), b = Circle(0.5f);
    b2Manifold manifold;
    // The radii add up to 0.5 + 0.5 = 1.0, exactly the distance between the centres, so the limit
    // itself has to count as touching.
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(1.0f, 0));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_circles);
    EXPECT_EQ(manifold.points[0].id.key, 0u);
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(1.0001f, 0));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST(Physics2DManifold, CircleCentredOnAFaceGetsTheFaceNormalAndMidpoint)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    const b2CircleShape circle = Circle(0.5f);
    b2Manifold manifold;
    // The centre lies on the right face, so the separation is 0 and the normal has to come from
    // the face. The local point is the middle of the face from (1, -1) to (1, 1), not the circle's
    // projection (1, 0.3).
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.0f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
    EXPECT_EQ(manifold.localNormal, b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(manifold.localPoint, b2Vec2(1.0f, 0.0f));
    // Beyond a corner the normal runs from the corner to the centre.
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.3f, 1.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_NEAR(manifold.localNormal.x, 0.70710677f, 1e-6f);
    EXPECT_EQ(manifold.localPoint, b2Vec2(1.0f, 1.0f));
    // The corner is now 0.4 * sqrt(2) = 0.566 away, more than the circle's 0.5 plus the box's thin
    // skin; at (1.3, 1.3) it was 0.424. The distance to either face is just 0.4, so a test against
    // faces alone would still report a touch.
    b2CollidePolygonAndCircle(&manifold, &box, At(0, 0), &circle, At(1.4f, 1.4f));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST(Physics2DManifold, ChainVertexCoveredByThePreviousSegmentIsLeftToIt)
{
    b2EdgeShape next, previous;
    next.Set(b2Vec2(0, 0), b2Vec2(2, 0));
    next.m_vertex0.Set(-2, 0);
    next.m_hasVertex0 = true;
    previous.Set(b2Vec2(-2, 0), b2Vec2(0, 0));
    previous.m_vertex3.Set(2, 0);
    previous.m_hasVertex3 = true;
    const b2CircleShape circle = Circle(0.5f);
    b2Manifold manifold;
    // The centre is 0.316 from the shared vertex (0, 0), well within the radius, yet it projects
    // onto the previous segment. Reporting it here too would give the circle two contacts at one
    // joint.
    b2CollideEdgeAndCircle(&manifold, &next, At(0, 0), &circle, At(-0.1f, 0.3f));
    EXPECT_EQ(manifold.pointCount, 0);
    b2CollideEdgeAndCircle(&manifold, &previous, At(0, 0), &circle, At(-0.1f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
    EXPECT_EQ(manifold.localNormal, b2Vec2(0.0f, 1.0f));
    // Without the neighbour the edge's own end vertex takes it.
    next.m_hasVertex0 = false;
    b2CollideEdgeAndCircle(&manifold, &next, At(0, 0), &circle, At(-0.1f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, b2Manifold::e_circles);
    EXPECT_EQ(manifold.points[0].id.cf.typeA, b2ContactFeature::e_vertex);
}

TEST(Physics2DManifold, RestingBoxKeepsItsTwoPointsFromStepToStep)
{
    b2PolygonShape ground, box;
    ground.SetAsBox(5.0f, 0.5f);
    box.SetAsBox(0.5f, 0.5f);
    b2Manifold first, second;
    // The ground's top is at 0.5 and the box's bottom at 0.995 - 0.5 = 0.495, an overlap of 0.005.
    // The second pose differs by a tiny shift and turn, like the next step of a resting body.
    b2CollidePolygons(&first, &ground, At(0, 0), &box, At(0.0f, 0.995f));
    b2CollidePolygons(&second, &ground, At(0, 0), &box, At(0.001f, 0.994f, 0.001f));
    ASSERT_EQ(first.pointCount, 2);
    ASSERT_EQ(second.pointCount, 2);
    EXPECT_EQ(first.type, b2Manifold::e_faceA);
    b2PointState state1[2], state2[2];
    // Points are matched by their feature ids, not by position. If the ids changed between the two
    // poses, the states would be add and remove, and a solver could not carry its impulses over.
    b2GetPointStates(state1, state2, &first, &second);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(state1[i], b2_persistState);
        EXPECT_EQ(state2[i], b2_persistState);
    }
    b2WorldManifold world;
    world.Initialize(&first, At(0, 0), ground.m_radius, At(0.0f, 0.995f), box.m_radius);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    // The geometric overlap of 0.005 grows by both polygon skins, 0.01 each. The contact point
    // lies halfway between the two surfaces: (0.5 + 0.495) / 2 = 0.4975.
    EXPECT_NEAR(world.separations[0], -0.005f - 0.02f, 1e-5f);
    EXPECT_NEAR(world.points[0].y, 0.4975f, 1e-5f);
}

TEST(Physics2DManifold, ReferenceFaceMovesToBOnlyBeyondTheTolerance)
{
    // A wider box tilted by theta over a narrower one: its face separation exceeds the lower
    // box's by (2 - 1) sin(theta).
    b2PolygonShape lower, upper;
    lower.SetAsBox(1.0f, 1.0f);
    upper.SetAsBox(2.0f, 0.5f);
    struct Case
    {
        float theta;
        b2Manifold::Type type;
    };
    // At 0.0004 the face of B is better by about 0.0004 and A is kept; at 0.0006 B takes over, so
    // the tolerance lies between the two. Favouring A on near ties keeps the reference face, and
    // with it the point ids, from flipping between steps.
    for (const Case& c : {Case{0.0004f, b2Manifold::e_faceA}, Case{0.0006f, b2Manifold::e_faceB}})
    {
        b2Manifold manifold;
        b2CollidePolygons(&manifold, &lower, At(0, 0), &upper, At(0.0f, 1.498f, c.theta));
        EXPECT_EQ(manifold.type, c.type) << c.theta;
        EXPECT_EQ(manifold.pointCount, 2) << c.theta;
    }
}

TEST(Physics2DManifold, RoundedSegmentsEndToEndTouchOnlyWithinBothRadii)
{
    const b2PolygonShape left = Segment(b2Vec2(-1, 0), b2Vec2(0, 0), 0.2f);
    b2Manifold manifold;
    // The gap between the ends is 0.5, more than 0.2 + 0.2. Measured across the segments the
    // separation is 0, so it takes the distance between the end points to tell that they are
    // apart.
    const b2PolygonShape farRight = Segment(b2Vec2(0.5f, 0), b2Vec2(1.5f, 0), 0.2f);
    b2CollideRoundedPolygons(&manifold, &left, At(0, 0), &farRight, At(0, 0));
    EXPECT_EQ(manifold.pointCount, 0);
    // 0.3 apart the skins overlap and the pair touches.
    const b2PolygonShape nearRight = Segment(b2Vec2(0.3f, 0), b2Vec2(1.3f, 0), 0.2f);
    b2CollideRoundedPolygons(&manifold, &left, At(0, 0), &nearRight, At(0, 0));
    EXPECT_GE(manifold.pointCount, 1);
    // Side by side they touch along their faces with two points.
    const b2PolygonShape above = Segment(b2Vec2(-1, 0.35f), b2Vec2(0, 0.35f), 0.2f);
    b2CollideRoundedPolygons(&manifold, &left, At(0, 0), &above, At(0, 0));
    EXPECT_EQ(manifold.pointCount, 2);
}

TEST(Physics2DManifold, EdgeAgainstPolygonUsesTheSideTheBoxIsOn)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-2, 0), b2Vec2(2, 0));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Manifold manifold;
    // The front of an edge is the side of its right-hand normal (e.y, -e.x): here below.
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.0f, -0.51f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.type, b2Manifold::e_faceA);
    EXPECT_EQ(manifold.localNormal, b2Vec2(0.0f, -1.0f));
    // The box's bottom is 0.01 above the edge, a gap that the two skins together close. At a
    // height of 0.6 the gap is 0.1 and they no longer do.
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.0f, 0.51f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.localNormal, b2Vec2(0.0f, 1.0f));
    b2WorldManifold world;
    world.Initialize(&manifold, At(0, 0), edge.m_radius, At(0.0f, 0.51f), box.m_radius);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.0f, 0.6f));
    EXPECT_EQ(manifold.pointCount, 0);

    // Convex neighbours on both sides: the back normal needs all three offsets negative, as for
    // a box above the middle of the segment.
    edge.m_vertex0.Set(-3.0f, 1.0f);
    edge.m_vertex3.Set(3.0f, 1.0f);
    edge.m_hasVertex0 = true;
    edge.m_hasVertex3 = true;
    // The box's centre (0, 0.51) is about 1.77 behind each neighbour's line and 0.51 behind the
    // edge's own, so all three offsets are negative. Below the edge the middle offset becomes
    // positive, which is enough for the front normal.
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.0f, 0.51f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.localNormal, b2Vec2(0.0f, 1.0f));
    b2CollideEdgeAndPolygon(&manifold, &edge, At(0, 0), &box, At(0.0f, -0.51f));
    ASSERT_EQ(manifold.pointCount, 2);
    EXPECT_EQ(manifold.localNormal, b2Vec2(0.0f, -1.0f));
}

TEST(Physics2DManifold, WorldManifoldOfCoincidentCirclesPointsAlongX)
{
    const b2CircleShape a = Circle(0.5f), b = Circle(0.25f);
    b2Manifold manifold;
    b2CollideCircles(&manifold, &a, At(1, 1), &b, At(1, 1));
    ASSERT_EQ(manifold.pointCount, 1);
    b2WorldManifold world;
    // With both centres at one point there is no direction to normalise, so the normal falls back
    // to the x axis. The separation along it is then minus the sum of the radii: -(0.5 + 0.25) =
    // -0.75.
    world.Initialize(&manifold, At(1, 1), a.m_radius, At(1, 1), b.m_radius);
    EXPECT_EQ(world.normal, b2Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(world.separations[0], -0.75f);
}
