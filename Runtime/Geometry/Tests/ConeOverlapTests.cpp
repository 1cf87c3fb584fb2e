// Overlap of solid cones and spheres: exact for a cone and a sphere (touching counts, a hair apart
// does not), never "apart" for two cones that share a point, checked against samples of both
// volumes.
#include <gtest/gtest.h>
#include <random>
#include "Runtime/Geometry/ConeOverlap.h"

namespace
{
// The reference membership tests the samples are checked with.
bool InsideCone(const Cone& cone, const Vector3f& p)
{
    const Vector3f offset = p - cone.apex;
    const float along = Dot(offset, cone.axis);
    if (along < 0.0f || along > cone.length)
        return false;
    const float aside = Magnitude(offset - cone.axis * along);
    return aside <= cone.baseRadius * along / cone.length;
}

bool InsideSphere(const Sphere& sphere, const Vector3f& p)
{
    return SqrMagnitude(p - sphere.center) <= sphere.radius * sphere.radius;
}

Sphere ConeBounds(const Cone& cone)
{
    const float r = (cone.length * cone.length + cone.baseRadius * cone.baseRadius) / (2.0f * cone.length);
    return Sphere(cone.apex + cone.axis * r, r);
}

// Some of the samples drawn uniformly from the box around `bounds` that fall inside `inside`,
// tested against `other`: true when one of them lies in both volumes.
template<class InFirst, class InSecond>
bool SamplesShareAPoint(const Sphere& bounds, InFirst inFirst, InSecond inSecond)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 40000; ++i)
    {
        const Vector3f p = bounds.center + Vector3f(unit(random), unit(random), unit(random)) * bounds.radius;
        if (inFirst(p) && inSecond(p))
            return true;
    }
    return false;
}

const Cone kUp = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), 2.0f, 1.0f};
// The outward normal of the slant side in the plane of the x axis.
const Vector3f kSlantNormal = Normalize(Vector3f(2, 0, -1));
const Vector3f kSlantMiddle(0.5f, 0, 1);
}

TEST(ConeOverlap, AConeAndASphereOverlapExactlyWhenTheyShareAPoint)
{
    struct Case
    {
        const char* what;
        Sphere sphere;
        bool overlaps;
    } cases[] = {
        {"nested in the cone", Sphere(Vector3f(0, 0, 1.5f), 0.1f), true},
        {"holding the cone", Sphere(Vector3f(0, 0, 1), 5.0f), true},
        {"touching the base", Sphere(Vector3f(0, 0, 2.5f), 0.5f), true},
        {"short of the base", Sphere(Vector3f(0, 0, 2.5f), 0.49f), false},
        {"touching the apex", Sphere(Vector3f(0, 0, -1), 1.0f), true},
        {"short of the apex", Sphere(Vector3f(0, 0, -1), 0.99f), false},
        {"into the slant", Sphere(kSlantMiddle + kSlantNormal * 0.49f, 0.5f), true},
        {"a hair off the slant", Sphere(kSlantMiddle + kSlantNormal * 0.51f, 0.5f), false},
        {"touching the rim", Sphere(Vector3f(1.375f, 0, 2.5f), 0.625f), true},
        {"short of the rim", Sphere(Vector3f(1.375f, 0, 2.5f), 0.6f), false},
        {"on the axis behind", Sphere(Vector3f(0, 0, -3), 1.0f), false},
        {"beside the apex", Sphere(Vector3f(-1, 0, 0), 0.5f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ConeOverlapsSphere(kUp, c.sphere), c.overlaps) << c.what;
        if (SamplesShareAPoint(c.sphere, [&](const Vector3f& p) { return InsideSphere(c.sphere, p); }, [](const Vector3f& p) { return InsideCone(kUp, p); }))
        {
            EXPECT_TRUE(ConeOverlapsSphere(kUp, c.sphere)) << c.what << ": the samples share a point";
        }
    }
}

TEST(ConeOverlap, SpheresThatTouchOverlap)
{
    EXPECT_TRUE(SpheresOverlap(Sphere(Vector3f(0, 0, 0), 1.0f), Sphere(Vector3f(3, 0, 0), 2.0f)));
    EXPECT_TRUE(SpheresOverlap(Sphere(Vector3f(0, 0, 0), 3.0f), Sphere(Vector3f(0.5f, 0, 0), 0.5f)));
    EXPECT_FALSE(SpheresOverlap(Sphere(Vector3f(0, 0, 0), 1.0f), Sphere(Vector3f(3.01f, 0, 0), 2.0f)));
}

TEST(ConeOverlap, ConesThatShareAPointAreNeverCalledApart)
{
    struct Case
    {
        const char* what;
        Cone other;
        bool overlaps;   // what the conservative test must answer
    } cases[] = {
        {"the same cone", kUp, true},
        {"nested", {Vector3f(0, 0, 0.5f), Vector3f(0, 0, 1), 1.0f, 0.25f}, true},
        {"apex to apex", {Vector3f(0, 0, 0), Vector3f(0, 0, -1), 2.0f, 1.0f}, true},
        {"crossing", {Vector3f(-2, 0, 1.5f), Vector3f(1, 0, 0), 4.0f, 0.5f}, true},
        {"rim to rim", {Vector3f(2, 0, 4), Vector3f(0, 0, -1), 2.0f, 1.0f}, true},
        {"far apart", {Vector3f(10, 0, 0), Vector3f(0, 0, 1), 2.0f, 1.0f}, false},
        {"behind the apex", {Vector3f(0, 0, -3.5f), Vector3f(0, 0, -1), 2.0f, 1.0f}, false},
    };
    for (const Case& c : cases)
    {
        const bool answer = ConesOverlap(kUp, ConeBounds(kUp), c.other, ConeBounds(c.other));
        EXPECT_EQ(answer, ConesOverlap(c.other, ConeBounds(c.other), kUp, ConeBounds(kUp))) << c.what << ": either order";
        EXPECT_EQ(answer, c.overlaps) << c.what;
        if (SamplesShareAPoint(ConeBounds(c.other), [&](const Vector3f& p) { return InsideCone(c.other, p); }, [](const Vector3f& p) { return InsideCone(kUp, p); }))
        {
            EXPECT_TRUE(answer) << c.what << ": the samples share a point";
        }
    }
}
