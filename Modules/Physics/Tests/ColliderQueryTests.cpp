/*
 * Tests queries made on a single collider: its bounds, the closest point on those bounds, and a
 * raycast against that shape alone. The bounds test pushes the transform changes itself before
 * asking, while the raycast test turns on automatic syncing and leaves that to the query.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include <limits>
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"

namespace physicstests
{
using ColliderQueries = PhysicsWorld;

TEST_F(ColliderQueries, BoundsAndClosestPointFollowTheScaledShape)
{
    GameObject& go = Make("Ball", Vector3f(0.0f, 3.0f, 0.0f), {SphereCollider::GetTypeStatic()});
    TransformOf(go).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // The scale was set after the collider was made, so the shape has to be brought up to date
    // before its bounds are read.
    manager->SyncTransforms();
    SphereCollider& ball = *Get<SphereCollider>(go);
    const AABB bounds = ball.GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(1.0f, 1.0f, 1.0f));

    // The bounds reach from (-1, 2, -1) to (1, 4, 1). The last point is clamped to (-1, 2, 0), 2
    // away on both x and y, so 4 + 4 = 8. That spot is off the ball, which shows that the box
    // counts and not the sphere. A point inside is its own closest point.
    struct Case
    {
        Vector3f point, closest;
        float squaredDistance;
    } cases[] = {
        {Vector3f(5.0f, 3.0f, 0.0f), Vector3f(1.0f, 3.0f, 0.0f), 16.0f},
        {Vector3f(0.5f, 3.5f, 0.0f), Vector3f(0.5f, 3.5f, 0.0f), 0.0f},
        {Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(-1.0f, 2.0f, 0.0f), 8.0f},
    };
    for (const Case& c : cases)
    {
        Vector3f closest;
        // No squared distance is negative, so the expected 0 of the inside point must have been
        // written by the call.
        float squaredDistance = -1.0f;
        ball.ClosestPointOnBounds(c.point, closest, squaredDistance);
        EXPECT_EQ(closest, c.closest);
        EXPECT_FLOAT_EQ(squaredDistance, c.squaredDistance);
    }

    // Without a shape the transform's position stands in.
    ball.SetEnabled(false);
    EXPECT_EQ(ball.GetBounds().m_Extent, Vector3f());
    Vector3f closest;
    float squaredDistance = 0.0f;
    ball.ClosestPointOnBounds(Vector3f(0.0f, 5.0f, 0.0f), closest, squaredDistance);
    EXPECT_EQ(closest, Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_FLOAT_EQ(squaredDistance, 4.0f);
}

TEST_F(ColliderQueries, RaycastHitsOnlyThisShapeFromOutside)
{
    manager->SetAutoSyncTransforms(true);
    GameObject& go = Make("Box", Vector3f(), {BoxCollider::GetTypeStatic()});
    BoxCollider& box = *Get<BoxCollider>(go);
    // Covers y from 4.5 to 5.5, between the rays' start and the box. A query of the whole scene
    // would stop here.
    Make("Blocker", Vector3f(0.0f, 5.0f, 0.0f), {BoxCollider::GetTypeStatic()});
    // Moved without a step: the query pushes the change first.
    TransformOf(go).SetPosition(Vector3f(0.0f, 1.0f, 0.0f));

    const float infinity = std::numeric_limits<float>::infinity();
    // The moved box spans y from 0.5 to 1.5, so a ray from y = 10 travels 8.5 and a limit of 8
    // falls short. The misses that follow start inside the box, pass beside it at x = 3, and have
    // NaN as the limit.
    struct Case
    {
        Ray ray;
        float maxDistance;
        bool hits;
        float distance;
    } cases[] = {
        {Ray(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), infinity, true, 8.5f},
        {Ray(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), 8.0f, false, 0.0f},
        {Ray(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), infinity, false, 0.0f},
        {Ray(Vector3f(3.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), infinity, false, 0.0f},
        {Ray(Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)), std::nanf(""), false, 0.0f},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        ASSERT_EQ(box.Raycast(c.ray, hit, c.maxDistance), c.hits) << c.ray.origin.x << " " << c.maxDistance;
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_EQ(hit.collider, &box);
        EXPECT_EQ(hit.faceID, -1);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
        EXPECT_NEAR(hit.point.y, 1.5f, 1e-4f);
    }
}
} // namespace physicstests
