/*
 * Checks the ray and segment queries against shapes near the origin, where distances can be read
 * off the coordinates. Distance outputs are preloaded with a marker that tells a written value
 * from one left alone, since some misses write a distance and others must not. Where a query has a
 * form with fewer outputs, cases go through that form too and must agree with the full one.
 */
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

// Centre and half extents, so the box runs from -1 to 1 on each axis.
const AABB kRayUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
// No distance expected below has this value, and it is exact in float, so an equality test shows
// whether an output was written.
const float kUnwritten = 1234.5f;

TEST(RayQueries, RayAgainstBox)
{
    struct Case { const char* name; Ray ray; bool hit; float entry; float exit; };
    // The parallel ray at y = 1.5 stays beyond the face at 1. The diagonal one has climbed from y
    // = 3 to 3.4 when it reaches x = -1, so it passes above the box.
    const Case cases[] = {
        {"origin inside", Ray(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), true, kInsideRayEntry, kInsideRayExit},
        {"box behind the origin", Ray(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 0.0f, 0.0f},
        // d - e = 0 on y with a zero direction there: 0 * infinity is NaN and must be ignored.
        {"origin on a face plane", Ray(Vector3f(-5.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), true, kFaceRayEntry, kFaceRayExit},
        {"parallel outside the slab", Ray(Vector3f(-5.0f, 1.5f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 0.0f, 0.0f},
        {"diagonal miss", Ray(Vector3f(-5.0f, 3.0f, 0.0f), Vector3f(1.0f, 0.1f, 0.0f)), false, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float entry = kUnwritten, exit = kUnwritten;
        ASSERT_EQ(c.hit, IntersectRayAABB(c.ray, kRayUnitBox, entry, exit));
        EXPECT_EQ(c.hit, IntersectRayAABB(c.ray, kRayUnitBox));
        // Distances are not checked on a miss, so the zeros in those rows are fillers.
        if (!c.hit)
            continue;
        EXPECT_NEAR(c.entry, entry, 1e-6f);
        EXPECT_NEAR(c.exit, exit, 1e-6f);
        float entryOnly = kUnwritten;
        EXPECT_TRUE(IntersectRayAABB(c.ray, kRayUnitBox, entryOnly));
        // The two forms must agree exactly, not just within the tolerance used above.
        EXPECT_EQ(entry, entryOnly);
    }
}

TEST(RayQueries, RayAgainstSphere)
{
    const Sphere unit(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    float t0 = kUnwritten, t1 = kUnwritten;

    // Touches the sphere at the single point (0, 1, 0), so both distances coincide, and the touch
    // counts as a hit.
    const Ray grazing(Vector3f(0.0f, 1.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(IntersectRaySphere(grazing, unit));
    ASSERT_TRUE(IntersectRaySphereDistances(grazing, unit, t0, t1));
    EXPECT_EQ(kGrazingT, t0);
    EXPECT_EQ(t0, t1);

    // Origin inside a sphere that lies behind it.
    const Ray inside(Vector3f(0.0f, 0.0f, 0.5f), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(IntersectRaySphere(inside, unit));
    ASSERT_TRUE(IntersectRaySphereDistances(inside, unit, t0, t1));
    // The sphere spans z = -1 to 1 and the origin is at 0.5: -1 - 0.5 = -1.5 and 1 - 0.5 = 0.5.
    // The entry behind the origin is reported as negative, not clamped to 0.
    EXPECT_FLOAT_EQ(-1.5f, t0);
    EXPECT_FLOAT_EQ(0.5f, t1);

    // Both crossings lie behind the origin, at -3 and -1, so this is a miss, unlike the ray above
    // with one on either side.
    const Ray away(Vector3f(0.0f, 0.0f, 2.0f), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(IntersectRaySphere(away, unit));
    EXPECT_FALSE(IntersectRaySphereDistances(away, unit, t0, t1));
    EXPECT_FALSE(IntersectRaySphere(Ray(Vector3f(0.0f, 1.01f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)), unit));
}

TEST(RayQueries, RayAgainstTriangle)
{
    // The hypotenuse is x + y = 1. A ray at (0.5, 0.5) therefore meets an edge and hits, while
    // (0.6, 0.6) sums to 1.2 and misses.
    const Vector3f v0(0.0f, 0.0f, 0.0f), v1(1.0f, 0.0f, 0.0f), v2(0.0f, 1.0f, 0.0f);
    struct Case { const char* name; Ray ray; bool hit; float t; };
    const Case cases[] = {
        {"through a vertex", Ray(Vector3f(1.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)), true, 1.0f},
        {"from behind (two-sided)", Ray(Vector3f(0.2f, 0.2f, -2.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 2.0f},
        {"on an edge, t = 0", Ray(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)), true, 0.0f},
        {"in the triangle's plane", Ray(Vector3f(-1.0f, 0.2f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 0.0f},
        {"beside the hypotenuse", Ray(Vector3f(0.6f, 0.6f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)), false, 0.0f},
        {"triangle behind", Ray(Vector3f(0.2f, 0.2f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)), false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = kUnwritten;
        ASSERT_EQ(c.hit, IntersectRayTriangle(c.ray, v0, v1, v2, t));
        EXPECT_EQ(c.hit, IntersectRayTriangle(c.ray, v0, v1, v2));
        // A miss must leave t alone, so the marker is the expected value there.
        EXPECT_EQ(c.hit ? c.t : kUnwritten, t);
    }
}

TEST(RayQueries, RayAgainstPlanes)
{
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    const Plane behind(0.0f, 0.0f, 1.0f, 5.0f); // z = -5, normal along the ray
    float t = kUnwritten;
    // The distance is -5 / 1 = -5. The plane lies behind the origin, so there is no hit, yet t is
    // still written.
    EXPECT_FALSE(IntersectRayPlane(ray, behind, t));
    EXPECT_EQ(-5.0f, t);
    t = kUnwritten;
    // This variant rejects a plane whose normal points along the ray and, unlike the call above,
    // leaves t as it was.
    EXPECT_FALSE(IntersectRayPlaneFacing(ray, behind, t));
    EXPECT_EQ(kUnwritten, t);
    // The ray lies within this plane and has no part along its normal, so there is no single
    // distance to write.
    EXPECT_FALSE(IntersectRayPlane(ray, Plane(1.0f, 0.0f, 0.0f, 0.0f), t));
    EXPECT_EQ(kUnwritten, t);

    const Plane facing(0.0f, 0.0f, -1.0f, 5.0f); // z = 5
    EXPECT_TRUE(IntersectRayPlaneFacing(ray, facing, t));
    EXPECT_EQ(5.0f, t);

    int32_t index = 7;
    // Plane 0 is met at 9, planes 1 and 2 at 5. The lower index wins the tie, so the answer is 1.
    const Plane planes[3] = {Plane(0.0f, 0.0f, -1.0f, 9.0f), facing, facing};
    EXPECT_EQ(5.0f, FindNearestFacingPlaneHit(ray, planes, 3, index));
    EXPECT_EQ(1, index);
    const Plane coincident[2] = {facing, facing};
    EXPECT_EQ(5.0f, FindNearestFacingPlaneHit(ray, coincident, 2, index));
    EXPECT_EQ(0, index);
    EXPECT_EQ(-1.0f, FindNearestFacingPlaneHit(ray, &behind, 1, index));
    EXPECT_EQ(-1, index);
    // Set again because the previous call left -1, which would hide a call that does not write the
    // index.
    index = 7;
    EXPECT_EQ(-1.0f, FindNearestFacingPlaneHit(ray, planes, 0, index));
    EXPECT_EQ(-1, index);
}

TEST(RayQueries, SegmentAgainstPlaneIncludesBothEnds)
{
    const Plane plane(0.0f, 1.0f, 0.0f, -1.0f); // y = 1
    Vector3f hit;
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 0.0f), plane, hit));
    EXPECT_TRUE(hit == Vector3f(2.0f, 1.0f, 0.0f));
    // y rises from 0 to 4, so y = 1 is reached a quarter of the way along, where z = 2 / 4 = 0.5.
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 4.0f, 2.0f), plane, hit));
    EXPECT_VECTOR3_NEAR(Vector3f(0.0f, 1.0f, 0.5f), hit, 1e-6f);
    // This segment stops at y = 0.5, short of the plane; the next one runs parallel to it.
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f), plane, hit));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f), plane, hit));
}

TEST(RayQueries, SegmentAgainstLine2DAllowsASmallOvershoot)
{
    Vector2f hit;
    const Vector2f a(0.0f, 0.0f), b(1.0f, 0.0f);
    ASSERT_TRUE(IntersectSegmentLine2D(a, b, Vector2f(kSegmentLineX, -1.0f), Vector2f(kSegmentLineX, 1.0f), hit));
    EXPECT_NEAR(kSegmentLineX, hit.x, 1e-7f);
    EXPECT_EQ(0.0f, hit.y);
    // At 1.0001 the crossing is too far past the end at x = 1, even with the overshoot allowed.
    EXPECT_FALSE(IntersectSegmentLine2D(a, b, Vector2f(1.0001f, -1.0f), Vector2f(1.0001f, 1.0f), hit));
    // The second pair defines an unbounded line: it may cross far beyond c and d.
    ASSERT_TRUE(IntersectSegmentLine2D(a, b, Vector2f(0.5f, 10.0f), Vector2f(0.5f, 11.0f), hit));
    EXPECT_FLOAT_EQ(0.5f, hit.x);
    EXPECT_FALSE(IntersectSegmentLine2D(a, b, Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), hit));
}
}
