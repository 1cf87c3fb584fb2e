/*
 * Checks the box helpers in both forms, centre with extent and minimum with maximum, against each
 * other and against hand-worked values. Transforms are compared with the slower form that goes
 * through the corners, while containment, distance and growth are checked at their edges: shared
 * faces, NaN, empty boxes and signed zeros. Exact comparison is used where a helper must hand a
 * value through unchanged, and a tolerance where rounding is expected.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <math.h>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

// The second vector is the extent, half the size, so this box spans -1 to 1 on each axis.
const AABB kUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

TEST(BoxHelpers, QuarterTurnAboutZSwapsExtentsAndTheInverseBringsTheBoxBack)
{
    // Half of 90 degrees has equal sine and cosine, hence the two equal components.
    const Quaternionf q(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f position(10.0f, 20.0f, 30.0f);

    const AABB moved = TransformAABBPositionRotation(box, position, q);
    EXPECT_VECTOR3_NEAR(kRotatedBoxCenter, moved.m_Center, 1e-5f);
    EXPECT_VECTOR3_NEAR(Vector3f(2.0f, 1.0f, 3.0f), moved.m_Extent, 1e-6f);

    // The round trip gives the same box only because a quarter turn keeps it axis-aligned; at a
    // slanted angle each transform would enclose a tilted box and grow it.
    const AABB back = InverseTransformAABBPositionRotation(moved, position, q);
    EXPECT_VECTOR3_NEAR(box.m_Center, back.m_Center, 1e-5f);
    EXPECT_VECTOR3_NEAR(box.m_Extent, back.m_Extent, 1e-5f);
}

TEST(BoxHelpers, CheapTransformMatchesTheCornerFormsAndIgnoresAProjectiveBottomRow)
{
    RandomGeometry random(7);
    for (int i = 0; i < 1000; ++i)
    {
        Matrix4x4f m;
        // The bottom row is random too, so these matrices are generally not affine.
        for (int e = 0; e < 16; ++e)
            m[e] = random.Range(-1.0f, 1.0f);
        // Extents start at 0 because a negative one would put the minimum above the maximum.
        const AABB box(random.Vector(-5.0f, 5.0f), random.Vector(0.0f, 3.0f));

        const AABB cheap = TransformAABB(box, m);
        const AABB corners = TransformAABBCorners(box, m);
        EXPECT_VECTOR3_NEAR(corners.m_Center, cheap.m_Center, 1e-4f);
        EXPECT_VECTOR3_NEAR(corners.m_Extent, cheap.m_Extent, 1e-4f);

        const MinMaxAABB minMax = TransformMinMaxAABB(MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent), m);
        EXPECT_VECTOR3_NEAR(corners.m_Center - corners.m_Extent, minMax.m_Min, 1e-4f);
        EXPECT_VECTOR3_NEAR(corners.m_Center + corners.m_Extent, minMax.m_Max, 1e-4f);

        // Only the bottom row changes, to 0 0 0 1. The results must then be exactly equal, which
        // holds when that row never enters the arithmetic; a divide by w would break it.
        Matrix4x4f affine = m;
        affine.Get(3, 0) = affine.Get(3, 1) = affine.Get(3, 2) = 0.0f;
        affine.Get(3, 3) = 1.0f;
        const AABB fromAffine = TransformAABB(box, affine);
        EXPECT_TRUE(fromAffine.m_Center == cheap.m_Center && fromAffine.m_Extent == cheap.m_Extent);
    }
}

TEST(BoxHelpers, ContainmentIncludesFacesAndNaN)
{
    // Comparisons with NaN are false, so containment has to be a search for a failed bound.
    // Rewritten as "at least the minimum and at most the maximum" it would reject the NaN point.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MinMaxAABB minMax(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    struct Case { Vector3f point; bool contained; };
    const Case cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), true},
        {Vector3f(1.0f, 0.5f, -1.0f), true},   // on two faces
        {Vector3f(nan, 0.0f, 0.0f), true},     // no comparison fails
        {Vector3f(1.0001f, 0.0f, 0.0f), false},
        {Vector3f(0.0f, 0.0f, -1.5f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.contained, kUnitBox.Contains(c.point)) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(c.contained, minMax.Contains(c.point));
    }
}

TEST(BoxHelpers, ClosestPointOfAnInsidePointIsThatPoint)
{
    const AABB box(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f inside(0.7f, -1.3f, 3.3f); // on the +z face
    Vector3f closest;
    // Starts at an impossible value, so the 0 expected below must have been written by the call.
    float sqrDistance = -1.0f;
    ClosestPointOnAABB(inside, box, closest, sqrDistance);
    // Exact on purpose: an inside point has to come back untouched, not rebuilt from the centre
    // plus an offset, which could round.
    EXPECT_TRUE(closest == inside);
    EXPECT_EQ(0.0f, sqrDistance);
    EXPECT_EQ(0.0f, SqrDistancePointAABB(inside, box));

    // The box spans -0.9 to 1.1 in x and -2.7 to 3.3 in z, so the point is 2 outside on both axes
    // and level in y: 4 + 4 = 8.
    const Vector3f outside(3.1f, 0.2f, -4.7f);
    ClosestPointOnAABB(outside, box, closest, sqrDistance);
    EXPECT_VECTOR3_NEAR(Vector3f(1.1f, 0.2f, -2.7f), closest, 1e-6f);
    EXPECT_NEAR(8.0f, sqrDistance, 1e-5f);
    EXPECT_NEAR(8.0f, SqrDistancePointAABB(outside, box), 1e-5f);
}

TEST(BoxHelpers, CornerOrdersDifferBetweenTheTwoBoxForms)
{
    const AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    Vector3f corners[8];
    box.GetCorners(corners);
    // Fits the bit order, bit 0 for x, bit 1 for y and bit 2 for z: index 3 is high x, high y, low
    // z.
    EXPECT_TRUE(corners[3] == Vector3f(1.0f, 2.0f, -3.0f));
    EXPECT_TRUE(corners[0] == Vector3f(-1.0f, -2.0f, -3.0f));
    EXPECT_TRUE(corners[7] == Vector3f(1.0f, 2.0f, 3.0f));

    MinMaxAABB(Vector3f(-1.0f, -2.0f, -3.0f), Vector3f(1.0f, 2.0f, 3.0f)).GetCorners(corners);
    // Here index 2 is the corner with high x and high y, and index 3 has low x. Code that picks
    // corners or edges by index therefore cannot swap one box form for the other.
    EXPECT_TRUE(corners[3] == Vector3f(-1.0f, 2.0f, -3.0f));
    EXPECT_TRUE(corners[2] == Vector3f(1.0f, 2.0f, -3.0f));
    EXPECT_TRUE(corners[6] == Vector3f(1.0f, 2.0f, 3.0f));
}

TEST(BoxHelpers, EncapsulatingABoxTakesTheOuterCornersPerAxis)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The inverted infinities make this the neutral element of growing: any finite bound replaces
    // them, and adding them to a box changes nothing.
    const MinMaxAABB empty(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    const MinMaxAABB unit(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    struct Case
    {
        const char* label;
        MinMaxAABB box, other, expected;
    };
    const Case cases[] = {
        {"empty into a box", unit, empty, unit},
        {"a box into empty", empty, unit, unit},
        {"empty into empty", empty, empty, empty},
        {"inside", unit, MinMaxAABB(Vector3f(0.25f, 0.25f, 0.25f), Vector3f(0.5f, 0.5f, 0.5f)), unit},
        {"apart", unit, MinMaxAABB(Vector3f(3.0f, -4.0f, 2.0f), Vector3f(5.0f, -3.0f, 6.0f)),
            MinMaxAABB(Vector3f(0.0f, -4.0f, 0.0f), Vector3f(5.0f, 1.0f, 6.0f))},
        {"each axis its own way", unit, MinMaxAABB(Vector3f(-1.0f, 0.5f, 0.5f), Vector3f(0.5f, 2.0f, 0.75f)),
            MinMaxAABB(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Growing works in place, so the table entry is copied first.
        MinMaxAABB grown = c.box;
        grown.Encapsulate(c.other);
        EXPECT_TRUE(grown.m_Min == c.expected.m_Min);
        EXPECT_TRUE(grown.m_Max == c.expected.m_Max);
    }
}

// Growing a box answers, bit for bit, what the C library's fmin and fmax answer with the incoming
// value first, for every pair of special values: signed zeros (a tie keeps the box's own value),
// NaNs of either sign, with a payload and signalling, infinities and subnormals. The library is
// called through pointers so that the compiler can neither fold nor reorder the expected answers.
TEST(BoxHelpers, EncapsulateAnswersAsTheLibrarysMinimumAndMaximumForSpecialValues)
{
    float (*volatile libraryMin)(float, float) = &fminf;
    float (*volatile libraryMax)(float, float) = &fmaxf;
    const uint32_t patterns[] = {
        0x00000000u,  // +0
        0x80000000u,  // -0
        0x3F800000u,  // 1
        0xBF800000u,  // -1
        0x00000001u,  // smallest subnormal
        0x80000001u,
        0x7F7FFFFFu,  // largest finite
        0x7F800000u,  // +infinity
        0xFF800000u,  // -infinity
        0x7FC00000u,  // quiet NaN
        0xFFC00000u,  // negative quiet NaN
        0x7FC00123u,  // quiet NaN with a payload
        0x7FA00000u,  // signalling NaN
        0xFF900001u,  // negative signalling NaN with a payload
    };
    // Compares bits because float equality would take +0 and -0 as the same and call a NaN
    // different from itself.
    auto bitsOf = [](float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    auto floatOf = [](uint32_t bits) {
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    };
    // Runs every ordered pair, 14 * 14 = 196, since ties and NaNs depend on which side holds which
    // value.
    for (uint32_t boxBits : patterns)
    {
        for (uint32_t otherBits : patterns)
        {
            SCOPED_TRACE(testing::Message() << std::hex << "box 0x" << boxBits << ", other 0x" << otherBits);
            const float a = floatOf(boxBits);
            const float b = floatOf(otherBits);
            const uint32_t expectedMin = bitsOf(libraryMin(b, a));
            const uint32_t expectedMax = bitsOf(libraryMax(b, a));

            // The point form carries the special values in x and z and the box form in x and y, so
            // together they reach all three axes.
            MinMaxAABB byPoint(Vector3f(a, 0.0f, a), Vector3f(a, 0.0f, a));
            byPoint.Encapsulate(Vector3f(b, 0.0f, b));
            MinMaxAABB byBox(Vector3f(a, a, 0.0f), Vector3f(a, a, 0.0f));
            byBox.Encapsulate(MinMaxAABB(Vector3f(b, b, 0.0f), Vector3f(b, b, 0.0f)));
            // Minimum and maximum both started as the box's value, so each is checked against its
            // own library answer.
            for (const float grown : {byPoint.m_Min.x, byPoint.m_Min.z, byBox.m_Min.x, byBox.m_Min.y})
                EXPECT_EQ(expectedMin, bitsOf(grown));
            for (const float grown : {byPoint.m_Max.x, byPoint.m_Max.z, byBox.m_Max.x, byBox.m_Max.y})
                EXPECT_EQ(expectedMax, bitsOf(grown));
        }
    }
}

TEST(BoxHelpers, IsInsideAllowsSharedFaces)
{
    EXPECT_TRUE(kUnitBox.IsInside(kUnitBox));
    // This box spans 0 to 1 in x and shares the +x face. The reverse fails because -1 lies below
    // its minimum of 0.
    EXPECT_TRUE(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f)).IsInside(kUnitBox));
    EXPECT_FALSE(kUnitBox.IsInside(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f))));
}

TEST(BoxHelpers, SqrDistancePointLineDoesNotClampTheLine)
{
    // The line runs along the x axis and the point sits 2 above it at x = -7, giving 4. Clamping
    // to the segment would measure from the origin and give 49 + 4 = 53.
    EXPECT_NEAR(4.0f, SqrDistancePointLine(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), Vector3f(-7.0f, 2.0f, 0.0f)), 1e-6f);
}
}
