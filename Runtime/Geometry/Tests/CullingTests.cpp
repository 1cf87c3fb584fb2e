/*
 * Checks the box, sphere and plane overlap tests against hand-computed edge cases and against each
 * other on random input. One shared helper pushes the same box and planes through the list, mask,
 * script, six-plane and packed forms, so a form that drifts from the others fails by name. A plane
 * keeps the side where its signed distance is positive, and a box that only touches it still
 * passes, while the plain box and sphere overlap tests need real overlap and leave touching to
 * their inclusive twins. The random cases use fixed seeds.
 */
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Geometry/PackedPlanes.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Built from a centre and half sizes, so this box spans -1 to 1 on each axis, not 0 to 1.
const AABB kCullUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every plane test over the same planes: the unrolled six, the list, the mask, the script form and
// the four-wide blocks.
void ExpectAllPlaneTests(bool expected, const AABB& box, const std::vector<Plane>& planes)
{
    const int32_t count = int32_t(planes.size());
    EXPECT_EQ(expected, IntersectAABBPlaneList(box, planes.data(), count));
    EXPECT_EQ(expected, TestPlanesAABB(planes.data(), count, box));
    // The mask form has one bit per plane in 32 bits, so longer lists skip it.
    if (count <= 32)
    {
        // Shifting a 32-bit value by 32 is undefined, hence the separate all-ones mask. For 5
        // planes the mask is (1 << 5) - 1 = 31.
        EXPECT_EQ(expected, IntersectAABBPlaneMask(box, planes.data(), count == 32 ? ~0u : (1u << count) - 1u));
    }
    // The frustum form takes no count, so it can only be given exactly six planes.
    if (count == 6)
    {
        EXPECT_EQ(expected, IntersectAABBFrustum(box, planes.data()));
    }
    // Rounds up to whole blocks of four: 5 planes need (5 + 3) / 4 = 2 blocks.
    std::vector<PackedPlanes4> blocks((planes.size() + 3) / 4);
    // The return value counts the padded lanes too, 8 for 5 planes, yet the test below is given
    // the real plane count.
    EXPECT_EQ(int32_t(blocks.size() * 4), PackPlanes4(planes.data(), count, blocks.data()));
    EXPECT_EQ(expected, IntersectAABBPlanes(box, blocks.data(), count));
}

TEST(Culling, BoxesSharingAFaceTouchOnlyInclusively)
{
    // Spans x from 1 to 3, so the two boxes share only the face at x = 1.
    const AABB right(Vector3f(2.0f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(IntersectAABBAABB(kCullUnitBox, right));
    EXPECT_TRUE(IntersectAABBAABBInclusive(kCullUnitBox, right));

    const MinMaxAABB a(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const MinMaxAABB b(Vector3f(1.0f, -0.5f, -2.0f), Vector3f(3.0f, 1.5f, 0.0f));
    EXPECT_TRUE(IntersectMinMaxAABB(a, b));
    MinMaxAABB common;
    ASSERT_TRUE(GetIntersectionMinMaxAABB(a, b, common));
    // Per axis the result takes the larger minimum and the smaller maximum. On x that is 1 and 1:
    // an overlap of zero thickness still counts. On z it is max(-1, -2) = -1 and min(1, 0) = 0.
    EXPECT_TRUE(common.m_Min == Vector3f(1.0f, -0.5f, -1.0f));
    EXPECT_TRUE(common.m_Max == Vector3f(1.0f, 1.0f, 0.0f));

    const MinMaxAABB apart(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 1.0f));
    // Filled with values no intersection here could give, to show that a failed call leaves its
    // output alone.
    MinMaxAABB untouched(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(8.0f, 8.0f, 8.0f));
    EXPECT_FALSE(GetIntersectionMinMaxAABB(a, apart, untouched));
    EXPECT_TRUE(untouched.m_Min == Vector3f(7.0f, 7.0f, 7.0f));

    // Comparisons with NaN are false, so the overlap test must be phrased so that a false
    // comparison means no overlap.
    EXPECT_FALSE(IntersectAABBAABB(kCullUnitBox, AABB(Vector3f(kNaN, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))));
}

TEST(Culling, PlaneTestsAgreeOnTheEdgeCases)
{
    struct Case { const char* name; std::vector<Plane> planes; AABB box; bool expected; };
    // With s the plane value at the box centre and r the sum of |normal| times half size, a box is
    // rejected when s + r < 0. "Just behind" gives -1.001 + 1 = -0.001. The normal of length 2
    // doubles r as well, so -2.01 + 2 = -0.01 rejects without normalizing. In the five-plane case
    // the rejecting plane is alone in the second packed block.
    const Case cases[] = {
        // s + r = 0 exactly: the box touches the plane from behind.
        {"touching from behind", {Plane(1.0f, 0.0f, 0.0f, -1.0f)}, kCullUnitBox, true},
        {"face on the kept side", {Plane(1.0f, 0.0f, 0.0f, 1.0f)}, kCullUnitBox, true},
        {"just behind", {Plane(1.0f, 0.0f, 0.0f, -1.001f)}, kCullUnitBox, false},
        {"non-unit normal, touching", {Plane(0.0f, 2.0f, 0.0f, -2.0f)}, kCullUnitBox, true},
        {"non-unit normal, behind", {Plane(0.0f, 2.0f, 0.0f, -2.01f)}, kCullUnitBox, false},
        {"six planes around the box",
         {Plane(1, 0, 0, 3), Plane(-1, 0, 0, 3), Plane(0, 1, 0, 3), Plane(0, -1, 0, 3), Plane(0, 0, 1, 3), Plane(0, 0, -1, 3)},
         kCullUnitBox, true},
        {"six planes, the last rejecting",
         {Plane(1, 0, 0, 3), Plane(-1, 0, 0, 3), Plane(0, 1, 0, 3), Plane(0, -1, 0, 3), Plane(0, 0, 1, 3), Plane(0, 0, -1, -5)},
         kCullUnitBox, false},
        {"five planes, plane 4 rejecting",
         {Plane(1, 0, 0, 3), Plane(-1, 0, 0, 3), Plane(0, 1, 0, 3), Plane(0, -1, 0, 3), Plane(0, 0, 1, -5)},
         kCullUnitBox, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectAllPlaneTests(c.expected, c.box, c.planes);
    }
}

TEST(Culling, EmptyPlaneSetsPassAndPackNothing)
{
    PackedPlanes4 block;
    // A marker that packing zero planes must not overwrite.
    block.normalX[0] = 42.0f;
    // Would reject the box if it were read, as s + r = -100 + 1 = -99.
    const Plane plane(1.0f, 0.0f, 0.0f, -100.0f);
    // A negative count has to behave like zero in each of these functions.
    for (int32_t count : {0, -3})
    {
        EXPECT_TRUE(IntersectAABBPlaneList(kCullUnitBox, &plane, count));
        EXPECT_TRUE(TestPlanesAABB(&plane, count, kCullUnitBox));
        EXPECT_TRUE(IntersectAABBPlanes(kCullUnitBox, &block, count));
        EXPECT_TRUE(IntersectSpherePlanes(Sphere(Vector3f(), 1.0f), &block, count));
        EXPECT_EQ(0, PackPlanes4(&plane, count, &block));
        EXPECT_EQ(42.0f, block.normalX[0]);
    }
    // An empty mask selects no plane, so nothing can reject the box.
    EXPECT_TRUE(IntersectAABBPlaneMask(kCullUnitBox, &plane, 0u));
}

TEST(Culling, FivePlanesPadTheSecondBlockWithTheLastPlane)
{
    Plane planes[5];
    // Gives each plane its own values, so a swapped lane or component shows up. Plane 4 becomes
    // (4, 4.5, -4, 40).
    for (int i = 0; i < 5; ++i)
        planes[i] = Plane(float(i), float(i) + 0.5f, -float(i), float(i) * 10.0f);
    PackedPlanes4 blocks[2];
    ASSERT_EQ(8, PackPlanes4(planes, 5, blocks));
    // Repeating the last plane is harmless padding: testing a plane twice cannot change the
    // answer, whereas unset lanes could reject at random.
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(float(lane), blocks[0].normalX[lane]);
        EXPECT_EQ(4.0f, blocks[1].normalX[lane]);
        EXPECT_EQ(4.5f, blocks[1].normalY[lane]);
        EXPECT_EQ(-4.0f, blocks[1].normalZ[lane]);
        EXPECT_EQ(40.0f, blocks[1].distance[lane]);
    }
}

TEST(Culling, AllPlaneTestFormsAgreeOnRandomBoxesAndPlanes)
{
    RandomGeometry random(11);
    int rejected = 0;
    for (int i = 0; i < 10000; ++i)
    {
        // At most seven planes, which fit the two blocks below, and counts that are not multiples
        // of four exercise the padding.
        const int32_t count = random.Integer(1, 7);
        Plane planes[7];
        for (int32_t p = 0; p < count; ++p)
            planes[p] = Plane(random.Vector(-1.0f, 1.0f), random.Range(-2.0f, 2.0f));
        const AABB box(random.Vector(-3.0f, 3.0f), random.Vector(0.0f, 1.0f));
        PackedPlanes4 blocks[2];
        PackPlanes4(planes, count, blocks);
        const bool list = IntersectAABBPlaneList(box, planes, count);
        // An independent answer: the box passes only if it passes each plane alone, through a mask
        // with a single bit.
        bool oneByOne = true;
        for (int32_t p = 0; p < count; ++p)
            oneByOne = oneByOne && IntersectAABBPlaneMask(box, planes, 1u << p);
        rejected += list ? 0 : 1;
        ASSERT_EQ(oneByOne, list) << "case " << i;
        ASSERT_EQ(list, IntersectAABBPlanes(box, blocks, count)) << "case " << i;
        ASSERT_EQ(list, TestPlanesAABB(planes, count, box)) << "case " << i;
        if (count == 6)
        {
            ASSERT_EQ(list, IntersectAABBFrustum(box, planes)) << "case " << i;
        }

        // Reuses the box centre and one half size, so the sphere meets the same planes. It is
        // rejected only when its centre lies more than the radius behind a plane, so touching
        // passes here too.
        const Sphere sphere(box.m_Center, box.m_Extent.x);
        bool sphereList = true;
        for (int32_t p = 0; p < count; ++p)
            sphereList = sphereList && !(planes[p].GetDistanceToPoint(sphere.center) < -sphere.radius);
        ASSERT_EQ(sphereList, IntersectSpherePlanes(sphere, blocks, count)) << "case " << i;
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(rejected, 2000);
    EXPECT_LT(rejected, 8000);
}

TEST(Culling, MaskReadsOnlyTheSelectedPlanes)
{
    // Planes 0-2 would reject any box and planes 4-5 hold NaN: neither may be read.
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = i < 3 ? Plane(0.0f, 0.0f, 0.0f, -1e30f) : Plane(kNaN, kNaN, kNaN, kNaN);
    planes[3] = Plane(0.0f, 1.0f, 0.0f, 0.5f);
    // Plane 3 alone gives 0.5 + 1 = 1.5 and passes. With distance -5 below it gives -4 and
    // rejects.
    EXPECT_TRUE(IntersectAABBPlaneMask(kCullUnitBox, planes, 1u << 3));
    planes[3] = Plane(0.0f, 1.0f, 0.0f, -5.0f);
    EXPECT_FALSE(IntersectAABBPlaneMask(kCullUnitBox, planes, 1u << 3));
}

TEST(Culling, ScriptPlaneTestChecksPlanesPastTheThirtySecond)
{
    std::vector<Plane> planes(40, Plane(0.0f, 1.0f, 0.0f, 10.0f));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 40, kCullUnitBox));
    // Index 35 has no bit in a 32-bit mask, so this rejection is seen only if the planes after the
    // first 32 are tested as well.
    planes[35] = Plane(0.0f, 0.0f, 1.0f, -5.0f);
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 40, kCullUnitBox));
    // Exactly 32 planes need every bit of the mask.
    planes[31] = planes[35];
    // Plane 35 now lies beyond the count, so only plane 31, the top bit, can reject the box.
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 32, kCullUnitBox));
}

TEST(Culling, DistanceBehindPlanesIsTheSmallestDepth)
{
    const Plane planes[3] = {Plane(1.0f, 0.0f, 0.0f, -2.0f), Plane(0.0f, 1.0f, 0.0f, -5.0f), Plane(0.0f, 0.0f, 1.0f, 1.0f)};
    // The origin is 2 behind the first plane, 5 behind the second and in front of the third. The
    // result is the smaller depth, 2, and planes the point is in front of do not count.
    EXPECT_EQ(2.0f, DistanceBehindPlanes(Vector3f(0.0f, 0.0f, 0.0f), planes, 3));
    // The point is 1 in front of each plane, which gives 0, as does an empty plane list.
    EXPECT_EQ(0.0f, DistanceBehindPlanes(Vector3f(3.0f, 6.0f, 0.0f), planes, 3));
    EXPECT_EQ(0.0f, DistanceBehindPlanes(Vector3f(0.0f, 0.0f, 0.0f), planes, 0));
}

TEST(Culling, SphereTestsDifferOnlyInStrictness)
{
    const Sphere a(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    const Sphere b(Vector3f(2.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_FALSE(IntersectSphereSphere(a, b));
    EXPECT_TRUE(IntersectSphereSphereInclusive(a, b));

    // The nearest box point is (1, 0, 0), exactly one radius of 2 away.
    const Sphere touchingBox(Vector3f(3.0f, 0.0f, 0.0f), 2.0f);
    EXPECT_FALSE(IntersectAABBSphere(kCullUnitBox, touchingBox));
    EXPECT_TRUE(IntersectAABBSphereInclusive(kCullUnitBox, touchingBox));
}

TEST(Culling, TransformedBoxAgainstSphere)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    RandomGeometry random(5);
    for (int i = 0; i < 500; ++i)
    {
        const AABB box(random.Vector(-2.0f, 2.0f), random.Vector(0.0f, 1.5f));
        const Sphere sphere(random.Vector(-4.0f, 4.0f), random.Range(0.0f, 2.0f));
        // With an identity matrix the transformed test must give the very answer of the plain one.
        ASSERT_EQ(IntersectAABBSphere(box, sphere), IntersectTransformedAABBSphere(box, identity, 0u, sphere)) << "case " << i;
    }

    // A uniform scale of 2 doubles the box in world space: reach 2 along x, not 1.
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    // The sphere reaches back to x = 1.9, inside the scaled face at 2. With radius 0.4 it stops at
    // 2.1 and misses.
    EXPECT_TRUE(IntersectTransformedAABBSphere(kCullUnitBox, scale, 1u, Sphere(Vector3f(2.5f, 0.0f, 0.0f), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(kCullUnitBox, scale, 1u, Sphere(Vector3f(2.5f, 0.0f, 0.0f), 0.4f)));

    // Non-uniform scale (1, 3, 1): the box reaches 3 along y.
    Matrix4x4f stretch;
    stretch.SetScale(Vector3f(1.0f, 3.0f, 1.0f));
    // Along y the sphere reaches down to 2.9, below the stretched face at 3. Radius 0.4 stops at
    // 3.1.
    EXPECT_TRUE(IntersectTransformedAABBSphere(kCullUnitBox, stretch, 2u, Sphere(Vector3f(0.0f, 3.5f, 0.0f), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(kCullUnitBox, stretch, 2u, Sphere(Vector3f(0.0f, 3.5f, 0.0f), 0.4f)));
    // A sheared box is tested conservatively through its face normals.
    Matrix4x4f shear;
    shear.SetIdentity();
    shear.Get(0, 1) = 1.0f; // y moves along x
    // At y = 1 the sheared box covers x from 0 to 2, so the sphere is at most 0.5 away. The second
    // sphere ends at y = 2.1, above the top face at 1.
    EXPECT_TRUE(IntersectTransformedAABBSphere(kCullUnitBox, shear, 2u, Sphere(Vector3f(2.5f, 1.0f, 0.0f), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(kCullUnitBox, shear, 2u, Sphere(Vector3f(0.0f, 3.0f, 0.0f), 0.9f)));
}
}
