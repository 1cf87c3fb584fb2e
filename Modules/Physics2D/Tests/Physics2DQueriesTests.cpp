/*
 * Runs ray, line, overlap, shape-cast and distance queries against small scenes and compares the
 * answers with values worked out by hand. The helpers place static colliders whose z coordinate
 * serves as their depth, and the tests pass the fixture's filter, sometimes altered, to the query
 * calls. Ray and cast results are checked in order along the path, overlap results in order of
 * rising world z. Some tests also change project settings or move a transform between two queries,
 * so the order of their statements matters.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <cmath>
#include <limits>
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/Physics2DQueries.h"
#include "Runtime/Geometry/Ray.h"

namespace physics2dtests
{
namespace
{
// Serves both as the unbounded length of a query and as an out-of-range depth in the filter test.
// With an unbounded length there is nothing finite to divide by, so fractions come back in world
// units.
const float kInf = std::numeric_limits<float>::infinity();

// The test framework builds a new fixture object for each test, so changes one test makes to the
// filter do not reach the next.
class Physics2DQueries2D : public Physics2DWorld
{
protected:
    // The position is the centre, so the default 1 by 1 box at x 5 spans 4.5 to 5.5; the expected
    // hit points below rest on that half unit.
    Collider2D& Box(const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f))
    {
        BoxCollider2D& box = *Get<BoxCollider2D>(Make("Box", position, {BoxCollider2D::GetTypeStatic()}));
        box.SetSize(size);
        return box;
    }
    // The z of the position has no influence on the circle's outline, but it decides where the
    // collider comes in depth-ordered results.
    Collider2D& Circle(const Vector3f& position, float radius)
    {
        CircleCollider2D& circle = *Get<CircleCollider2D>(Make("Circle", position, {CircleCollider2D::GetTypeStatic()}));
        circle.SetRadius(radius);
        return circle;
    }
    // Left untouched, it lets ordinary colliders through at any depth used here; tests that need
    // layers, triggers or depth limits switch them on one by one.
    QueryFilter2D filter;
};
} // namespace

TEST_F(Physics2DQueries2D, RaysListEachColliderByFractionAndScaleInfiniteFractionsToDistance)
{
    Collider2D& near = Box(Vector3f(5.0f, 0.0f, 0.0f));
    Collider2D& far = Box(Vector3f(10.0f, 0.0f, 0.0f));
    RaycastHitList2D hits;
    // The direction has length 2, yet the expected distance is 4.5 and not 2.25: the direction is
    // normalised, so its length does not scale the result.
    ASSERT_EQ(Physics2DQueries::RaycastAll(Vector2f(), Vector2f(2.0f, 0.0f), filter, nullptr, false, hits, kInf), 2);
    EXPECT_EQ(hits[0].collider, &near);
    EXPECT_EQ(hits[1].collider, &far);
    EXPECT_NEAR(hits[0].fraction, 4.5f, 0.011f);
    EXPECT_NEAR(hits[1].fraction, 9.5f, 0.011f);
    EXPECT_NEAR(hits[0].distance, 4.5f, 0.011f);
    // Both boxes are entered through their left face, so the normals point back toward the origin
    // of the ray.
    for (const RaycastHit2D& hit : hits)
    {
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
    }

    RaycastHit2D one[2];
    // The last argument is the capacity of the buffer. Two boxes lie on the path, and with room
    // for one the nearer must be the one kept.
    ASSERT_EQ(Physics2DQueries::Raycast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, one, kInf, 1), 1);
    EXPECT_EQ(one[0].collider, &near);
    // Now the buffer has room for two, but the far box begins at x 9.5, beyond the length of 7.
    // The fraction is relative to that length: 4.5 / 7 is about 0.643.
    ASSERT_EQ(Physics2DQueries::Raycast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, one, 7.0f, 2), 1);
    EXPECT_NEAR(one[0].fraction, 4.5f / 7.0f, 0.002f);
    // A capacity of zero is a legal call that reports no hits, even though a box is in reach.
    EXPECT_EQ(Physics2DQueries::Raycast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, one, 7.0f, 0), 0);

    // Starting inside the first box: a record at fraction 0 facing back along the ray.
    hits.clear_dealloc();
    // The ray starts at the centre of the near box and still goes on to the far one, whose left
    // face is 4.5 units ahead, well within the length of 20.
    ASSERT_EQ(Physics2DQueries::RaycastAll(Vector2f(5.0f, 0.0f), Vector2f(1.0f, 0.0f), filter, nullptr, true, hits, 20.0f), 2);
    EXPECT_EQ(hits[0].collider, &near);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f);
    // A line the other way ignoring the far box sees only the near one.
    hits.clear_dealloc();
    // Travelling from x 12 toward 0, the line would meet the far box first at 10.5. With that box
    // ignored, the first surface is the right face of the near one at 5.5, hence a normal of +1.
    EXPECT_EQ(Physics2DQueries::LinecastAll(Vector2f(12.0f, 0.0f), Vector2f(0.0f, 0.0f), filter, &far, false, hits), 1);
    EXPECT_NEAR(hits[0].point.x, 5.5f, 0.011f);
    EXPECT_NEAR(hits[0].normal.x, 1.0f, 1e-5f);
}

// A trigger is found when both the filter and the project setting allow it; either one alone hides
// it. The layer and depth checks that follow need it to be visible.
TEST_F(Physics2DQueries2D, TriggersAreHitOnlyWithBothSwitchesAndLayerAndDepthFilter)
{
    // Depth 2 is chosen to lie inside the range 1 to 3 used at the end of the test.
    Collider2D& trigger = Box(Vector3f(5.0f, 0.0f, 2.0f));
    trigger.SetIsTrigger(true);
    struct Case
    {
        bool useTriggers;
        bool hitTriggers;
        // The pair with both switches on has to stay last: the loop leaves its values in the
        // filter and the settings, and the code after the loop relies on them.
        int expected;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases)
    {
        filter.useTriggers = c.useTriggers;
        settings->SetQueriesHitTriggers(c.hitTriggers);
        RaycastHitList2D hits;
        EXPECT_EQ(Physics2DQueries::RaycastAll(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 10.0f), c.expected)
            << c.useTriggers << c.hitTriggers;
    }
    trigger.GetGameObject().SetLayer(4);
    filter.useLayerMask = true;
    // This mask has every bit set but that of layer 4, so the trigger is rejected; the next mask
    // has just that bit and accepts it.
    filter.layerMask = ~(1 << 4);
    RaycastHitList2D hits;
    EXPECT_EQ(Physics2DQueries::RaycastAll(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 10.0f), 0);
    filter.layerMask = 1 << 4;
    filter.useDepth = true;
    filter.minDepth = 3.0f;
    filter.maxDepth = 1.0f;  // reversed on purpose: put in order
    EXPECT_EQ(Physics2DQueries::RaycastAll(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 10.0f), 1);
    // The same range now selects what lies outside it. Depth 2 is within 1 to 3, so the collider
    // that was just found is dropped.
    filter.useOutsideDepth = true;
    hits.clear_dealloc();
    EXPECT_EQ(Physics2DQueries::RaycastAll(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 10.0f), 0);
}

TEST_F(Physics2DQueries2D, FilterRangesAreMadeConsistent)
{
    QueryFilter2D f;
    // Both ends are infinite and reversed. They must come out finite and in order, as the lowest
    // and highest float values.
    f.minDepth = kInf;
    f.maxDepth = -kInf;
    // 400 is above the upper limit for angles and also larger than the maximum of 10. After
    // clamping and ordering, 10 becomes the minimum and the limit becomes the maximum.
    f.minNormalAngle = 400.0f;
    f.maxNormalAngle = 10.0f;
    f.MakeConsistent();
    EXPECT_EQ(f.minDepth, -3.4028235e38f);
    EXPECT_EQ(f.maxDepth, 3.4028235e38f);
    EXPECT_EQ(f.minNormalAngle, 10.0f);
    EXPECT_EQ(f.maxNormalAngle, kNormalAngleUpperLimit);
    // NaN compares false with every number, so ordinary clamping or swapping by comparison can let
    // it through. It has to turn into 0, as does the negative maximum.
    f.minNormalAngle = std::nanf("");
    f.maxNormalAngle = -5.0f;
    f.MakeConsistent();
    EXPECT_EQ(f.minNormalAngle, 0.0f);
    EXPECT_EQ(f.maxNormalAngle, 0.0f);
}

TEST_F(Physics2DQueries2D, AnEmptyWorldAnswersNothingAndLeavesTheOutputAlone)
{
    RaycastHit2D hit;
    // A marker no miss would produce by itself. Finding it unchanged after the call shows that a
    // query without hits does not write to the caller's record.
    hit.fraction = 42.0f;
    EXPECT_EQ(Physics2DQueries::Raycast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, true, &hit, kInf, 1), 0);
    EXPECT_EQ(hit.fraction, 42.0f);
    EXPECT_EQ(Physics2DQueries::OverlapPoint(Vector2f(), filter, nullptr), nullptr);
    EXPECT_FALSE(manager->IntersectRay(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), ~0u, hit, kInf));
}

// These queries take a 3D ray and test the point where it crosses the z plane of a collider, so
// distances run along z here.
TEST_F(Physics2DQueries2D, RayIntersectionOrdersByDepthAlongTheRay)
{
    Collider2D& deep = Box(Vector3f(0.0f, 0.0f, 3.0f));
    // Shifted to x 0.2 so the two boxes are not identical, while the ray at x 0.1 still passes
    // through both.
    Collider2D& shallow = Box(Vector3f(0.2f, 0.0f, -2.0f));
    RaycastHitList2D hits;
    // Starting at z -10, the ray meets z -2 after 8 units and z 3 after 13. The length is
    // infinite, so the fraction equals the distance.
    ASSERT_EQ(Physics2DQueries::GetRayIntersectionAll(Ray(Vector3f(0.1f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), -1, nullptr, hits, kInf), 2);
    EXPECT_EQ(hits[0].collider, &shallow);
    EXPECT_EQ(hits[1].collider, &deep);
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-4f);
    EXPECT_NEAR(hits[1].fraction, 13.0f, 1e-4f);
    // From the other side z 3 comes first, after 7 units, then z -2 after 12: the order follows
    // the ray and not the z value. The list still held the earlier hits, so its first entry must
    // have been replaced.
    ASSERT_EQ(Physics2DQueries::GetRayIntersectionAll(Ray(Vector3f(0.1f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f)), -1, nullptr, hits, kInf), 2);
    EXPECT_EQ(hits[0].collider, &deep);
    // A ray that does not cross depth finds nothing; a slanted one that leaves the box at the
    // box's plane is dropped.
    EXPECT_EQ(Physics2DQueries::GetRayIntersectionAll(Ray(Vector3f(0.1f, 0.0f, 10.0f), Vector3f(1.0f, 0.0f, 0.0f)), -1, nullptr, hits, kInf), 0);
    // With equal x and z steps, the ray has moved to x 8.1 on reaching z -2 and to 13.1 on
    // reaching z 3, far beyond both boxes.
    EXPECT_EQ(Physics2DQueries::GetRayIntersectionAll(Ray(Vector3f(0.1f, 0.0f, -10.0f), Vector3f(1.0f, 0.0f, 1.0f)), -1, nullptr, hits, kInf), 0);

    RaycastHit2D hit;
    ASSERT_TRUE(manager->IntersectRay(Ray(Vector3f(0.1f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), ~0u, hit, kInf));
    // The single-hit form has to pick the nearer box on its own, as there is no list to sort
    // afterwards.
    EXPECT_EQ(manager->GetHitGameObject(hit), shallow.GetGameObjectPtr());
    // A layer mask of zero admits no layer, so the very ray that just hit now finds nothing.
    EXPECT_FALSE(manager->IntersectRay(Ray(Vector3f(0.1f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), 0u, hit, kInf));
}

TEST_F(Physics2DQueries2D, OverlapsListEachColliderOnceByDepth)
{
    Collider2D& deep = Box(Vector3f(0.0f, 0.0f, 3.0f));
    // The circle spans x -0.4 to 0.6 and the box -0.5 to 0.5. The later checks use the strip
    // between -0.5 and -0.4, where just the box is present.
    Collider2D& shallow = Circle(Vector3f(0.1f, 0.0f, -2.0f), 0.5f);
    ColliderList2D found;
    ASSERT_EQ(Physics2DQueries::OverlapPointAll(Vector2f(0.05f, 0.0f), filter, nullptr, found), 2);
    EXPECT_EQ(found[0], &shallow);
    EXPECT_EQ(found[1], &deep);
    // The single-result form returns the entry that heads the sorted list, the one with the lowest
    // z.
    EXPECT_EQ(Physics2DQueries::OverlapPoint(Vector2f(0.05f, 0.0f), filter, nullptr), &shallow);
    // Radius 0 is the point test.
    EXPECT_EQ(Physics2DQueries::OverlapCircle(Vector2f(0.05f, 0.0f), filter, nullptr, 0.0f), &shallow);
    EXPECT_EQ(Physics2DQueries::OverlapCircle(Vector2f(0.0f, 5.0f), filter, nullptr, 0.0f), nullptr);
    // A radius of 0.55 around x -1 reaches -0.45, past the edge of the box at -0.5 but short of
    // the circle at -0.4. The deeper collider is therefore the answer.
    EXPECT_EQ(Physics2DQueries::OverlapCircle(Vector2f(-1.0f, 0.0f), filter, nullptr, 0.55f), &deep);
    // A box of size zero acts as a point; at -0.6 it lies outside both colliders.
    EXPECT_EQ(Physics2DQueries::OverlapBox(Vector2f(-0.6f, 0.0f), Vector2f(0.0f, 0.0f), filter, nullptr, 0.0f), nullptr);
    // Turned by 45 degrees, a unit box reaches half its diagonal, about 0.707, and so extends from
    // -1.15 to -0.443 and touches the box. Unrotated it would stop at -0.65 and miss, so this
    // fails if the angle is ignored.
    EXPECT_EQ(Physics2DQueries::OverlapBox(Vector2f(-1.15f, 0.0f), Vector2f(1.0f, 1.0f), filter, nullptr, 45.0f), &deep);
    found.clear_dealloc();
    // The collider being tested is not listed among its own overlaps, and the gap of 5 in depth
    // does not keep the circle out.
    EXPECT_EQ(Physics2DQueries::OverlapCollider(deep, nullptr, filter, found), 1);
    EXPECT_EQ(found[0], &shallow);
}

// A child's depth is the world z its parents give it, read at the query.
TEST_F(Physics2DQueries2D, OverlapsOrderAChildByItsWorldDepth)
{
    GameObject& parent = Make("Parent", Vector3f(0.0f, 0.0f, 4.0f), {});
    // The position given is in world space: under a parent at z 4, world z -2 becomes local z -6.
    // Sorting by local z would pass this first check, which is why the parent is moved later.
    Collider2D& child = *Get<CircleCollider2D>(Make("Child", Vector3f(0.0f, 0.0f, -2.0f), {CircleCollider2D::GetTypeStatic()}, &TransformOf(parent)));
    Collider2D& root = Box(Vector3f(0.0f, 0.0f, 1.0f));
    ColliderList2D found;
    ASSERT_EQ(Physics2DQueries::OverlapPointAll(Vector2f(0.0f, 0.0f), filter, nullptr, found), 2);
    EXPECT_EQ(found[0], &child);
    EXPECT_EQ(found[1], &root);

    // Local z stays -6; the world z becomes 2, behind the box.
    TransformOf(parent).SetPosition(Vector3f(0.0f, 0.0f, 8.0f));
    found.clear_dealloc();
    ASSERT_EQ(Physics2DQueries::OverlapPointAll(Vector2f(0.0f, 0.0f), filter, nullptr, found), 2);
    EXPECT_EQ(found[0], &root);
    EXPECT_EQ(found[1], &child);
}

// More colliders than the query keeps on the stack: every one listed once, all in depth order.
TEST_F(Physics2DQueries2D, AnOverlapOfManyCollidersListsEachOnceByDepth)
{
    // Depths run from 40 down to 1 as the boxes are created, the reverse of the expected order, so
    // a list in creation order would fail.
    const int count = 40;
    for (int i = 0; i < count; ++i)
        Box(Vector3f(float(i), 0.0f, float(count - i)), Vector2f(0.5f, 0.5f));
    ColliderList2D found;
    // Centred at x 20 and 42 wide, the query covers -1 to 41, which takes in the boxes at 0 to 39
    // with room at both ends.
    ASSERT_EQ(Physics2DQueries::OverlapBoxAll(Vector2f(float(count) * 0.5f, 0.0f), Vector2f(float(count) + 2.0f, 1.0f), filter, nullptr, found, 0.0f), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(TransformOf(found[size_t(i)]->GetGameObject()).GetPosition().z, float(i + 1)) << i;
}

TEST_F(Physics2DQueries2D, HorizontalCapsuleOverlapReachesAlongItsLength)
{
    Collider2D& alongX = Circle(Vector3f(1.9f, 0.0f, 0.0f), 0.05f);
    Circle(Vector3f(0.0f, 1.9f, 0.0f), 0.05f);
    ColliderList2D found;
    // Direction 1 lays the capsule along x: it spans -2 to 2 in x and -0.5 to 0.5 in y. The circle
    // at x 1.9 lies within the rounded end, while the one at y 1.9 would be found if the axes were
    // swapped.
    ASSERT_EQ(Physics2DQueries::OverlapCapsuleAll(Vector2f(), Vector2f(4.0f, 1.0f), 1, filter, nullptr, found, 0.0f), 1);
    EXPECT_EQ(found[0], &alongX);
}

TEST_F(Physics2DQueries2D, CircleCastStopsAtTheFirstTouchAndListsAColliderOnce)
{
    Collider2D& box = Box(Vector3f(5.0f, 0.0f, 0.0f));
    // A second shape on the same collider, further along the path.
    Physics2DKit::b2CircleShape extra;
    extra.m_radius = 0.5f;
    extra.m_p.Set(7.0f, 0.0f);  // body space: the ground body's is the world
    ShapeList2D shapes;
    shapes.push_back(&extra);
    box.AddShapes(shapes, false);
    // Confirms that the collider really has two shapes; with one, the check for a single hit below
    // would prove nothing.
    ASSERT_EQ(box.GetShapeCount(), 2);

    RaycastHit2D hits[4];
    // The moving circle stops with its centre one radius short of the face at 4.5, so at x 4, and
    // 4 of 10 units gives the fraction 0.4. It would touch the second shape at centre x 6, but a
    // collider is reported once, at its earliest touch.
    ASSERT_EQ(Physics2DQueries::CircleCast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 0.5f, 10.0f, 4), 1);
    EXPECT_EQ(hits[0].collider, &box);
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.02f);
    EXPECT_NEAR(hits[0].centroid.y, 0.0f, 0.02f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hits[0].point.y, 0.0f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.40f, 0.002f);
    EXPECT_NEAR(hits[0].distance, 4.0f, 0.02f);

    RaycastHitList2D all;
    ASSERT_EQ(Physics2DQueries::CircleCastAll(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, all, 0.5f, kInf), 1);
    EXPECT_NEAR(all[0].fraction, 4.0f, 0.02f);
    // Degenerate sizes answer nothing.
    EXPECT_EQ(Physics2DQueries::BoxCast(Vector2f(), Vector2f(1e-5f, 2.0f), Vector2f(1.0f, 0.0f), filter, nullptr, false, 0.0f, 10.0f, hits, 4), 0);
    // A radius of 0.0001 counts as no shape at all, just as a box that is too thin in one
    // dimension does, although the path crosses the collider.
    EXPECT_EQ(Physics2DQueries::CircleCast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, hits, 1e-4f, 10.0f, 4), 0);
    ASSERT_EQ(Physics2DQueries::BoxCast(Vector2f(), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f), filter, nullptr, false, 0.0f, 10.0f, hits, 4), 1);
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.03f);
    // The capsule lies along x with a half length of 2, so its centre stops at 4.5 - 2 = 2.5.
    ASSERT_EQ(Physics2DQueries::CapsuleCast(Vector2f(), Vector2f(4.0f, 1.0f), 1, Vector2f(1.0f, 0.0f), filter, nullptr, 0.0f, 10.0f, false, hits, 4), 1);
    EXPECT_NEAR(hits[0].centroid.x, 2.5f, 0.03f);
}

// The cast begins at the centre of the box. The arguments of the two calls are the same, so the
// project setting alone decides whether the initial overlap counts.
TEST_F(Physics2DQueries2D, CastStartingInsideIsReportedOnlyWhenQueriesStartInColliders)
{
    Collider2D& box = Box(Vector3f(0.0f, 0.0f, 0.0f));
    RaycastHit2D hit;
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(Physics2DQueries::CircleCast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, &hit, 0.25f, 5.0f, 1), 0);
    settings->SetQueriesStartInColliders(true);
    ASSERT_EQ(Physics2DQueries::CircleCast(Vector2f(), Vector2f(1.0f, 0.0f), filter, nullptr, false, &hit, 0.25f, 5.0f, 1), 1);
    EXPECT_EQ(hit.collider, &box);
    EXPECT_EQ(hit.fraction, 0.0f);
}

TEST_F(Physics2DQueries2D, ColliderCastWithIgnoreSiblingsNeverReportsItsBodysColliders)
{
    GameObject& bodyObject = Make("Body", Vector3f(), {Rigidbody2D::GetTypeStatic(), BoxCollider2D::GetTypeStatic()});
    Get<Rigidbody2D>(bodyObject)->SetGravityScale(0.0f);
    // Parented to the body and without a Rigidbody2D of its own, this collider belongs to the same
    // body as the caster, and it lies between the caster and the wall.
    GameObject& sibling = Make("Sibling", Vector3f(3.0f, 0.0f, 0.0f), {CircleCollider2D::GetTypeStatic()}, &TransformOf(bodyObject));
    Collider2D& wall = Box(Vector3f(6.0f, 0.0f, 0.0f));
    Collider2D& caster = *Get<BoxCollider2D>(bodyObject);
    RaycastHit2D hits[4];
    // With siblings ignored, the cast passes through the circle at x 3. The caster is half a unit
    // wide on each side, so its centre stops at 5.0 before the wall face at 5.5.
    ASSERT_EQ(Physics2DQueries::CastCollider(caster, Vector2f(1.0f, 0.0f), filter, true, hits, 4, 10.0f), 1);
    EXPECT_EQ(hits[0].collider, &wall);
    EXPECT_NEAR(hits[0].centroid.x, 5.0f, 0.03f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    // Now the sibling is reported first and the wall second. The caster itself is still absent,
    // although it overlaps its own start position.
    ASSERT_EQ(Physics2DQueries::CastCollider(caster, Vector2f(1.0f, 0.0f), filter, false, hits, 4, 10.0f), 2);
    EXPECT_EQ(hits[0].collider, Get<CircleCollider2D>(sibling));
    EXPECT_EQ(hits[1].collider, &wall);
}

TEST_F(Physics2DQueries2D, DistanceMeasuresSeparatedAndOverlappingCircles)
{
    Collider2D& a = Circle(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    Collider2D& b = Circle(Vector3f(5.0f, 0.0f, 0.0f), 1.0f);
    // The gap is the centre distance minus both radii, 5 - 2 = 3, with the closest points at x 1
    // and x 4.
    DistanceResult2D d = Physics2DQueries::Distance(a, b);
    ASSERT_EQ(d.valid, 1);
    EXPECT_NEAR(d.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(d.pointA.x, 1.0f, 1e-4f);
    EXPECT_NEAR(d.pointB.x, 4.0f, 1e-4f);
    EXPECT_NEAR(d.normal.x, -1.0f, 1e-5f);  // from B toward A

    // The circle is moved through its transform without a simulation step, and the measurement
    // must already use the new place. Centres 1.5 apart with radii adding up to 2 give -0.5, the
    // depth of the overlap.
    TransformOf(b.GetGameObject()).SetPosition(Vector3f(1.5f, 0.0f, 0.0f));
    d = Physics2DQueries::Distance(a, b);
    ASSERT_EQ(d.valid, 1);
    EXPECT_NEAR(d.distance, -0.5f, 1e-4f);
    EXPECT_NEAR(d.pointA.x, 1.0f, 1e-4f);
    EXPECT_NEAR(d.pointB.x, 0.5f, 1e-4f);
    EXPECT_NEAR(d.normal.x, 1.0f, 1e-5f);  // the points have crossed: from A toward B
}

TEST_F(Physics2DQueries2D, DistanceOfAColliderWithoutShapesIsInvalid)
{
    Collider2D& a = Circle(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    Collider2D& b = Circle(Vector3f(5.0f, 0.0f, 0.0f), 1.0f);
    // Disabling the collider takes its shapes out of the world, so there is nothing to measure
    // against.
    b.SetEnabled(false);
    const DistanceResult2D d = Physics2DQueries::Distance(a, b);
    EXPECT_EQ(d.valid, 0);
    // An invalid result holds zeros, and a distance of 0 would otherwise read as touching. Callers
    // have to look at the valid field first.
    EXPECT_EQ(d.distance, 0.0f);
    EXPECT_EQ(d.normal.x, 0.0f);
}
TEST_F(Physics2DQueries2D, DistanceOfPairsTheWorldCannotMeasureStaysInvalid)
{
    // Two crossing edges: touching cores, and no contact exists for an edge pair.
    Collider2D* colliders[2] = {&Box(Vector3f()), &Box(Vector3f())};
    // One edge runs along x and the other along y, so they cross at the origin.
    const Physics2DKit::b2Vec2 ends[2][2] = {{{-1.0f, 0.0f}, {1.0f, 0.0f}}, {{0.0f, -1.0f}, {0.0f, 1.0f}}};
    for (int i = 0; i < 2; ++i)
    {
        // The range includes its last index, hence the count minus one. The box outline has to go,
        // or it would be measured in place of the edge.
        colliders[i]->RemoveShapes(0, colliders[i]->GetShapeCount() - 1, false);
        Physics2DKit::b2EdgeShape edge;
        edge.Set(ends[i][0], ends[i][1]);
        ShapeList2D shapes;
        shapes.push_back(&edge);
        colliders[i]->AddShapes(shapes, false);
        ASSERT_EQ(colliders[i]->GetShapeCount(), 1);
    }
    const DistanceResult2D d = Physics2DQueries::Distance(*colliders[0], *colliders[1]);
    EXPECT_EQ(d.valid, 0);
    EXPECT_EQ(d.distance, 0.0f);
    EXPECT_EQ(d.pointA.x, 0.0f);
    EXPECT_EQ(d.normal.y, 0.0f);
}
} // namespace physics2dtests
