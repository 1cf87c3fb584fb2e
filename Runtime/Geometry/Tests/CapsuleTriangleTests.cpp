/*
 * Checks the hit tests for capsules and triangles, then integer bounds and two small helpers. Most
 * cases sit just on either side of contact, so that a change from an inclusive to a strict
 * comparison, or a lost end region, flips an answer. Pair tests also run with the arguments
 * swapped, because the answer must not depend on their order. Output arguments are often preset to
 * values the call would not produce, which shows whether it wrote them.
 */
#include "Runtime/Geometry/BoundsInt.h"
#include "Runtime/Geometry/CapsuleTests.h"
#include "Runtime/Geometry/SaturatedRatio.h"
#include "Runtime/Geometry/BoundingSpheres.h"
#include "Runtime/Geometry/TriangleTests.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

// The radius extends past both ends, so the solid reaches from y = -1 to y = 3.
const Capsule kUpright(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 1.0f);

TEST(CapsuleTests, SurfacePointIsOutsideButAZeroSphereThereTouches)
{
    const Vector3f surface(1.0f, 1.0f, 0.0f);
    EXPECT_FALSE(IntersectCapsulePoint(kUpright, surface));
    // The point lies exactly one radius from the axis. The point test is strict and the sphere
    // test inclusive, so a sphere of radius 0 is not interchangeable with a point.
    EXPECT_TRUE(IntersectCapsuleSphere(kUpright, Sphere(surface, 0.0f)));
    EXPECT_TRUE(IntersectCapsulePoint(kUpright, Vector3f(0.5f, 2.5f, 0.0f)));   // in the top cap
    EXPECT_FALSE(IntersectCapsulePoint(kUpright, Vector3f(0.0f, 3.01f, 0.0f)));
    // The centre is 2.5 below the lower end, while the radii add up to 2.4.
    EXPECT_FALSE(IntersectCapsuleSphere(kUpright, Sphere(Vector3f(0.0f, -2.5f, 0.0f), 1.4f)));
}

TEST(CapsuleTests, CoincidentEndsBehaveAsASphereAroundTheFirst)
{
    // The axis has zero length, so projecting onto it by dividing by its squared length would be 0
    // / 0.
    const Capsule ball(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 0.5f);
    EXPECT_TRUE(IntersectCapsulePoint(ball, Vector3f(1.4f, 1.0f, 1.0f)));
    EXPECT_FALSE(IntersectCapsulePoint(ball, Vector3f(1.6f, 1.0f, 1.0f)));
    // The nearest end is 1.0 away, equal to the two radii, so they touch; at 2.1 the gap of 1.1 is
    // too wide.
    EXPECT_TRUE(IntersectCapsuleCapsule(ball, Capsule(Vector3f(1.0f, 2.0f, 1.0f), Vector3f(1.0f, 5.0f, 1.0f), 0.5f)));
    EXPECT_FALSE(IntersectCapsuleCapsule(ball, Capsule(Vector3f(1.0f, 2.1f, 1.0f), Vector3f(1.0f, 5.0f, 1.0f), 0.5f)));
}

TEST(CapsuleTests, CapsulePairs)
{
    struct Case { const char* name; Capsule other; bool hit; };
    // Contact at exactly the sum of the radii is a hit: 2 = 1 + 1 for the parallel and collinear
    // pairs. The skew pairs pass above the top end at y = 2, where the radii allow 1.5: a distance
    // of 1.6 misses and 1.4 hits.
    const Case cases[] = {
        {"parallel, surfaces touching", Capsule(Vector3f(2.0f, -1.0f, 0.0f), Vector3f(2.0f, 1.0f, 0.0f), 1.0f), true},
        {"parallel, apart", Capsule(Vector3f(2.1f, -1.0f, 0.0f), Vector3f(2.1f, 1.0f, 0.0f), 1.0f), false},
        {"crossing", Capsule(Vector3f(-3.0f, 1.0f, 0.5f), Vector3f(3.0f, 1.0f, 0.5f), 0.1f), true},
        {"skew, end regions", Capsule(Vector3f(0.0f, 3.6f, -2.0f), Vector3f(0.0f, 3.6f, 2.0f), 0.5f), false},
        {"skew, end regions touching", Capsule(Vector3f(0.0f, 3.4f, -2.0f), Vector3f(0.0f, 3.4f, 2.0f), 0.5f), true},
        {"collinear, end to end", Capsule(Vector3f(0.0f, 4.0f, 0.0f), Vector3f(0.0f, 9.0f, 0.0f), 1.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hit, IntersectCapsuleCapsule(kUpright, c.other));
        EXPECT_EQ(c.hit, IntersectCapsuleCapsule(c.other, kUpright));
    }
}

TEST(TriangleTests, SphereAgainstTriangle)
{
    const Vector3f v0(-10.0f, 0.0f, -10.0f), v1(10.0f, 0.0f, -10.0f), v2(0.0f, 0.0f, 10.0f);
    struct Case { const char* name; Sphere sphere; bool hit; };
    // The slanted edge follows 2x + z = 10. The centre (6, 0.3, 3) is 5 / sqrt(5), about 2.24,
    // beyond it and misses; (6, 0.3, -1) is about 0.45 beyond and 0.3 above, which is within the
    // radius.
    const Case cases[] = {
        {"cuts the middle, no vertex inside", Sphere(Vector3f(0.0f, 0.5f, 0.0f), 1.0f), true},
        {"just reaches the face", Sphere(Vector3f(0.0f, 0.99f, 0.0f), 1.0f), true},
        {"above the face", Sphere(Vector3f(0.0f, 1.1f, 0.0f), 1.0f), false},
        {"holds a vertex", Sphere(Vector3f(10.5f, 0.0f, -10.0f), 1.0f), true},
        {"near an edge, outside", Sphere(Vector3f(3.0f, -0.2f, -11.5f), 1.0f), false},
        {"beside a slanted edge", Sphere(Vector3f(6.0f, 0.3f, 3.0f), 1.0f), false},
        {"beside a slanted edge, reaching it", Sphere(Vector3f(6.0f, 0.3f, -1.0f), 1.0f), true},
        {"near an edge, reaching it", Sphere(Vector3f(0.0f, 0.0f, -10.9f), 1.0f), true},
        {"beyond the far vertex", Sphere(Vector3f(0.0f, 0.0f, 11.5f), 1.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hit, IntersectSphereTriangle(c.sphere, v0, v1, v2));
    }
    // A collinear triangle has no interior: a zero determinant there reads as the largest distance.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(0.0f, 0.0f, 0.0f), 0.5f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f)));
}

TEST(TriangleTests, CrossingTrianglesGiveTheirCommonSegment)
{
    const Vector3f u[3] = {Vector3f(-1.0f, 0.0f, -1.0f), Vector3f(1.0f, 0.0f, -1.0f), Vector3f(0.25f, 0.0f, 1.0f)};
    // This triangle crosses the plane y = 0 at (0.25, 0, 0) and (-1/6, 0, 1.5). The second point
    // is outside u, which ends at z = 1, so the common segment stops at an edge of u, near z =
    // 0.69.
    const Vector3f w[3] = {Vector3f(0.0f, -1.0f, 0.5f), Vector3f(0.5f, 1.0f, -0.5f), Vector3f(-0.25f, 0.5f, 2.0f)};
    int32_t coplanar = -1;
    Vector3f start, end;
    ASSERT_TRUE(IntersectTriangleTriangle(u, w, coplanar, start, end));
    EXPECT_EQ(0, coplanar);
    // The segment's direction is not fixed: compare as an unordered pair.
    if (SqrMagnitude(start - kCrossingSegmentA) > SqrMagnitude(start - kCrossingSegmentB))
        std::swap(start, end);
    EXPECT_VECTOR3_NEAR(kCrossingSegmentA, start, 1e-5f);
    EXPECT_VECTOR3_NEAR(kCrossingSegmentB, end, 1e-5f);

    // The overload with a bool flag; it starts true so that the false below has to come from the
    // call.
    bool coplanarFlag = true;
    EXPECT_TRUE(IntersectTriangleTriangle(w, u, coplanarFlag, start, end));
    EXPECT_FALSE(coplanarFlag);
}

TEST(TriangleTests, CoplanarAndParallelTriangles)
{
    const Vector3f a[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f)};
    const Vector3f overlapping[3] = {Vector3f(1.0f, 0.5f, 0.0f), Vector3f(3.0f, 0.5f, 0.0f), Vector3f(1.0f, 2.5f, 0.0f)};
    const Vector3f inside[3] = {Vector3f(0.2f, 0.2f, 0.0f), Vector3f(0.6f, 0.2f, 0.0f), Vector3f(0.2f, 0.6f, 0.0f)};
    const Vector3f apart[3] = {Vector3f(3.0f, 3.0f, 0.0f), Vector3f(4.0f, 3.0f, 0.0f), Vector3f(3.0f, 4.0f, 0.0f)};
    const Vector3f lifted[3] = {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(2.0f, 0.0f, 1.0f), Vector3f(0.0f, 2.0f, 1.0f)};
    struct Case { const char* name; const Vector3f* other; bool hit; int32_t coplanar; };
    // The flag reports coplanar planes even when the triangles miss each other. For parallel
    // planes it keeps its preset -1, because the pair is rejected before the flag is written.
    const Case cases[] = {
        {"coplanar, edges crossing", overlapping, true, 1},
        {"coplanar, one inside the other", inside, true, 1},
        {"coplanar, apart", apart, false, 1},
        {"parallel planes", lifted, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t coplanar = -1;
        Vector3f start(9.0f, 9.0f, 9.0f), end(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(c.hit, IntersectTriangleTriangle(a, c.other, coplanar, start, end));
        EXPECT_EQ(c.coplanar, coplanar);
        // None of these pairs has a single common segment, so both end points must be left as they
        // were, even on a hit.
        EXPECT_TRUE(start == Vector3f(9.0f, 9.0f, 9.0f) && end == Vector3f(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(c.hit, IntersectTriangleTriangle(c.other, a, coplanar, start, end));
    }
}

TEST(BoundsIntTests, CornersAndContainmentIncludeTheFarCorner)
{
    // The second vector is a size, not a far corner: the box reaches (5, 7, 9), and that corner
    // belongs to it.
    const BoundsInt box{Vector3Int(1, 2, 3), Vector3Int(4, 5, 6)};
    int32_t corners[8][4];
    box.GetCorners(corners);
    const int32_t expected3[4] = {5, 7, 3, 0};
    const int32_t expected6[4] = {1, 7, 9, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected3[i], corners[3][i]);
        EXPECT_EQ(expected6[i], corners[6][i]);
    }
    // The fourth component is padding; 12345 shows that containment ignores it.
    const int32_t farCorner[4] = {5, 7, 9, 12345};
    const int32_t past[4] = {5, 8, 9, 0};
    EXPECT_TRUE(box.Contains(farCorner));
    EXPECT_TRUE(box.Contains(corners[0]));
    EXPECT_FALSE(box.Contains(past));

    EXPECT_TRUE(box.IsInside(box));
    // 2 + 3 = 5 shares the far x face and is inside; 2 + 4 = 6 in the next check is past it.
    EXPECT_TRUE((BoundsInt{Vector3Int(2, 2, 3), Vector3Int(3, 1, 1)}).IsInside(box));
    EXPECT_FALSE((BoundsInt{Vector3Int(2, 2, 3), Vector3Int(4, 1, 1)}).IsInside(box));
    // A far corner past the 32-bit range compares without overflow.
    const BoundsInt huge{Vector3Int(2147483000, 0, 0), Vector3Int(1000, 1, 1)};
    // The far x is 2147484000, which is 353 more than an int32_t holds; a wrapped negative corner
    // would reject this point and wrongly pass the box check below.
    const int32_t nearTop[4] = {2147483647, 0, 0, 0};
    EXPECT_TRUE(huge.Contains(nearTop));
    EXPECT_FALSE(huge.IsInside(BoundsInt{Vector3Int(0, 0, 0), Vector3Int(2147483647, 1, 1)}));
}

TEST(SmallHelpers, SaturatedRatioAndSphereAroundOrigin)
{
    EXPECT_EQ(0.25f, SaturatedRatio(0.5f, 2.0f));
    EXPECT_EQ(1.0f, SaturatedRatio(3.0f, 2.0f));
    EXPECT_EQ(0.0f, SaturatedRatio(-1.0f, 2.0f));

    // Starts with a nonzero centre and radius to show that an empty set resets both; the null
    // pointer goes with a count of 0.
    Sphere sphere(Vector3f(1.0f, 1.0f, 1.0f), 7.0f);
    BoundingSphereAroundOrigin(sphere, nullptr, 0);
    EXPECT_TRUE(sphere.center == Vector3f());
    EXPECT_EQ(0.0f, sphere.radius);
    const Vector3f points[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -3.0f, 4.0f), Vector3f(2.0f, 2.0f, 0.0f)};
    BoundingSphereAroundOrigin(sphere, points, 3);
    // The centre stays at the origin, so the radius is the largest distance from it: (0, -3, 4)
    // gives 5.
    EXPECT_EQ(5.0f, sphere.radius);
}
}
