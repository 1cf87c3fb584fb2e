// The kit against Debian's libbox2d 2.4.1 over seeded random convex polygons and circles: mass,
// ray casts, distance, time of impact and polygon manifolds agree within 1e-4, apart from the
// documented tie rules (the incident face where two faces are equally anti-parallel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/Tests/ReferenceEngine.h"
#include "External/Physics2DKit/TimeOfImpact.h"

using namespace Physics2DKit;
namespace Ref = ReferenceEngine;

namespace
{
// Counts pairs: each round draws two shapes, and the second serves as partner in the distance,
// impact and manifold comparisons.
constexpr int kShapeCount = 10000;
constexpr float kTolerance = 1e-4f;

// A small deterministic generator, so that every machine draws the same shapes.
class SeededRandom
{
public:
    explicit SeededRandom(uint64_t seed) : m_State(seed) {}
    float Uniform(float low, float high)
    {
        // A linear congruential step; the unsigned product wraps modulo 2^64 by definition. The
        // low bits of such a generator are its weakest, so the result is taken from the top 24,
        // which a float holds exactly, and unit stays below 1.
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        const float unit = float(uint32_t(m_State >> 40)) / float(1u << 24);
        return low + (high - low) * unit;
    }
    // Both ends are included: for 3 to 8 there are 6 values, and a unit of 0.5 gives 3 + 3 = 6.
    // The remainder holds the result in range even if the product were rounded up to the count.
    int32_t Integer(int32_t low, int32_t high) { return low + int32_t(Uniform(0.0f, 1.0f) * float(high - low + 1)) % (high - low + 1); }

private:
    uint64_t m_State;
};

// Both engines' shapes from one description.
struct PairedShape
{
    Ref::ShapeDesc desc;
    b2CircleShape circle;
    b2PolygonShape polygon;
    // Only the shape chosen by desc.isCircle has been filled in. The pointer refers into this
    // object, so the pair must outlive whatever is built from it, such as the distance proxies.
    const b2Shape* ours() const { return desc.isCircle ? static_cast<const b2Shape*>(&circle) : &polygon; }
};

PairedShape RandomShape(SeededRandom& random)
{
    PairedShape shape;
    shape.desc = {};
    shape.desc.isCircle = random.Uniform(0.0f, 1.0f) < 0.25f;
    if (shape.desc.isCircle)
    {
        shape.desc.center = {random.Uniform(-0.5f, 0.5f), random.Uniform(-0.5f, 0.5f)};
        shape.desc.radius = random.Uniform(0.05f, 1.5f);
        shape.circle.m_p.Set(shape.desc.center.x, shape.desc.center.y);
        shape.circle.m_radius = shape.desc.radius;
        return shape;
    }
    // Half the side of the square the points are drawn from, so that sizes vary by a factor of 20.
    const float extent = random.Uniform(0.1f, 2.0f);
    for (;;)
    {
        shape.desc.count = random.Integer(3, 8);
        b2Vec2 points[8];
        for (int32_t i = 0; i < shape.desc.count; ++i)
        {
            points[i].Set(random.Uniform(-extent, extent), random.Uniform(-extent, extent));
            shape.desc.points[i] = {points[i].x, points[i].y};
        }
        // Set builds the convex hull, so m_count may come out smaller than desc.count. The
        // description keeps the raw points, which leaves the reference engine to find its own
        // hull.
        shape.polygon.Set(points, shape.desc.count);
        // Outlines too thin to be a body's shape are drawn again.
        b2MassData mass;
        shape.polygon.ComputeMass(&mass, 1.0f);
        // The area limit grows with the square of the extent, so it rejects the same proportions
        // at each size: 0.01 * extent^2 is 1/400 of the square the points come from.
        if (shape.polygon.m_count >= 3 && mass.area > 0.01f * extent * extent)
            return shape;
    }
}

Ref::Pose RandomPose(SeededRandom& random, float reach)
{
    return {{random.Uniform(-reach, reach), random.Uniform(-reach, reach)}, random.Uniform(-3.1415927f, 3.1415927f)};
}

b2Transform ToTransform(const Ref::Pose& pose)
{
    b2Transform xf;
    xf.Set(b2Vec2(pose.p.x, pose.p.y), pose.angle);
    return xf;
}

// The tolerance is absolute up to a scale of 1 and relative above it: values near 50 may differ by
// 0.005, values near 0.1 by 0.0001. A NaN on either side fails the comparison and so counts as a
// mismatch.
bool Near(float a, float b, float scale = 1.0f)
{
    return std::fabs(a - b) <= kTolerance * std::fmax(1.0f, scale);
}

bool NearVec(const b2Vec2& a, const Ref::Vec& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y);
}

Ref::SweepDesc RandomSweep(SeededRandom& random)
{
    Ref::SweepDesc sweep = {};
    sweep.localCenter = {random.Uniform(-0.2f, 0.2f), random.Uniform(-0.2f, 0.2f)};
    sweep.c0 = {random.Uniform(-4.0f, 4.0f), random.Uniform(-4.0f, 4.0f)};
    sweep.c = {random.Uniform(-4.0f, 4.0f), random.Uniform(-4.0f, 4.0f)};
    sweep.a0 = random.Uniform(-10.0f, 10.0f);
    // The end angle is drawn relative to the start, which limits the turn to 2 radians per sweep,
    // while the start itself may lie more than a whole turn from zero.
    sweep.a = sweep.a0 + random.Uniform(-2.0f, 2.0f);
    return sweep;
}

b2Sweep ToSweep(const Ref::SweepDesc& s)
{
    // Declared without an initialiser, so each field has to be copied, alpha0 included.
    b2Sweep sweep;
    sweep.localCenter.Set(s.localCenter.x, s.localCenter.y);
    sweep.c0.Set(s.c0.x, s.c0.y);
    sweep.c.Set(s.c.x, s.c.y);
    sweep.a0 = s.a0;
    sweep.a = s.a;
    sweep.alpha0 = s.alpha0;
    return sweep;
}

// Whether two faces of the incident polygon are equally anti-parallel to the reference normal:
// the engines then pick different incident faces by their documented tie rules.
bool IncidentFaceTies(const b2PolygonShape& a, const b2Transform& xfA, const b2PolygonShape& b, const b2Transform& xfB)
{
    // Either polygon may end up supplying the reference face, so both roles are tried. All faces
    // are examined, not just the one the collision would choose, so some pairs are skipped whose
    // manifold would not depend on the tie.
    for (int pass = 0; pass < 2; ++pass)
    {
        const b2PolygonShape& reference = pass == 0 ? a : b;
        const b2PolygonShape& incident = pass == 0 ? b : a;
        const b2Transform& xfR = pass == 0 ? xfA : xfB;
        const b2Transform& xfI = pass == 0 ? xfB : xfA;
        for (int32_t face = 0; face < reference.m_count; ++face)
        {
            // Turns the reference normal into the world and then into the incident polygon's
            // frame, where its normals can be used unrotated.
            const b2Vec2 n = b2MulT(xfI.q, b2Mul(xfR.q, reference.m_normals[face]));
            // Keeps the two smallest dot products; the smallest belongs to the most anti-parallel
            // face. A normal of (0.707, 0.707) against an axis-aligned box gives -0.707 for both
            // the left and the bottom face, a difference of 0 and hence a tie.
            float lowest = b2_maxFloat, second = b2_maxFloat;
            for (int32_t i = 0; i < incident.m_count; ++i)
            {
                const float dot = b2Dot(n, incident.m_normals[i]);
                if (dot < lowest)
                {
                    second = lowest;
                    lowest = dot;
                }
                else if (dot < second)
                {
                    second = dot;
                }
            }
            if (second - lowest < 1e-5f)
                return true;
        }
    }
    return false;
}

struct Tally
{
    int compared = 0;
    int mismatched = 0;
    // Disagreements are counted instead of failing one by one, so the final expectations can
    // report how many of the comparisons went wrong.
    void Check(bool agree) { ++compared, mismatched += agree ? 0 : 1; }
};
}

TEST(Physics2DReferenceDifferential, TenThousandRandomShapesAgreeWithTheReferenceEngine)
{
    // One stream feeds all the draws, so adding, removing or moving a draw changes every shape
    // after it. The rounds that end early do so after their last draw and leave the following
    // shapes as they were.
    SeededRandom random(20240517);
    Tally hulls, masses, rays, distances, impacts, manifolds;
    int tiesSkipped = 0, rayHits = 0, touchingImpacts = 0, touchingManifolds = 0;
    for (int n = 0; n < kShapeCount; ++n)
    {
        const PairedShape a = RandomShape(random);
        const PairedShape b = RandomShape(random);
        const Ref::Pose poseA = RandomPose(random, 1.0f);
        // B is spread wider than A, which gives a mixture of overlapping and separate pairs.
        const Ref::Pose poseB = RandomPose(random, 2.5f);
        const b2Transform xfA = ToTransform(poseA), xfB = ToTransform(poseB);

        if (!a.desc.isCircle)
            hulls.Check(Ref::PolygonVertexCount(a.desc) == a.polygon.m_count);

        const float density = random.Uniform(0.1f, 5.0f);
        b2MassData mass;
        a.ours()->ComputeMass(&mass, density);
        const Ref::MassResult referenceMass = Ref::ComputeMass(a.desc, density);
        // Mass and inertia are compared relative to their own size, since they grow with density
        // and area; the centre stays near the origin and is compared absolutely.
        masses.Check(Near(mass.mass, referenceMass.mass, mass.mass) && Near(mass.center.x, referenceMass.centerX) &&
                     Near(mass.center.y, referenceMass.centerY) && Near(mass.I, referenceMass.I, mass.I));

        const b2Vec2 p1(random.Uniform(-5.0f, 5.0f), random.Uniform(-5.0f, 5.0f));
        // Aimed near the shape, so that hits, misses and rays ending short all occur.
        const b2Vec2 p2(poseA.p.x + random.Uniform(-1.5f, 1.5f), poseA.p.y + random.Uniform(-1.5f, 1.5f));
        const float maxFraction = random.Uniform(0.5f, 1.0f);
        b2RayCastOutput ray;
        const bool hit = a.ours()->RayCast(&ray, {p1, p2, maxFraction}, xfA, 0);
        const Ref::RayResult referenceRay = Ref::RayCast(a.desc, poseA, {p1.x, p1.y}, {p2.x, p2.y}, maxFraction);
        rayHits += hit ? 1 : 0;
        // Fraction and normal are compared only when both engines report a hit, since a miss has
        // neither.
        rays.Check(hit == referenceRay.hit && (!hit || (Near(ray.fraction, referenceRay.fraction) && NearVec(ray.normal, referenceRay.normal))));

        b2DistanceInput distanceInput;
        distanceInput.proxyA.Set(a.ours(), 0);
        distanceInput.proxyB.Set(b.ours(), 0);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        // Measures between the skins, not the bare outlines, so shapes whose skins overlap are at
        // distance 0.
        distanceInput.useRadii = true;
        b2SimplexCache cache;
        // An empty cache makes b2Distance start from a simplex of its own. With a count left unset
        // it would take stale indices for vertices.
        cache.count = 0;
        b2DistanceOutput distance;
        b2Distance(&distance, &cache, &distanceInput);
        const Ref::DistanceResult referenceDistance = Ref::Distance(a.desc, poseA, b.desc, poseB, true);
        // At distance 0 the closest points are not unique, so the engines may rightly differ there
        // and only the distance is compared.
        distances.Check(Near(distance.distance, referenceDistance.distance) &&
                        (distance.distance == 0.0f || (NearVec(distance.pointA, referenceDistance.pointA) && NearVec(distance.pointB, referenceDistance.pointB))));

        // The impact comparison has its own motions and does not use the poses above; only the
        // proxies carry over, as they hold geometry without placement.
        const Ref::SweepDesc sweepA = RandomSweep(random), sweepB = RandomSweep(random);
        b2TOIInput toiInput;
        toiInput.proxyA = distanceInput.proxyA;
        toiInput.proxyB = distanceInput.proxyB;
        toiInput.sweepA = ToSweep(sweepA);
        toiInput.sweepB = ToSweep(sweepB);
        toiInput.tMax = 1.0f;
        b2TOIOutput impact;
        b2TimeOfImpact(&impact, &toiInput);
        const Ref::ImpactResult referenceImpact = Ref::TimeOfImpact(a.desc, sweepA, b.desc, sweepB, 1.0f);
        touchingImpacts += impact.state == b2TOIOutput::e_touching ? 1 : 0;
        // The states are compared as numbers, which requires the reference wrapper to number its
        // states in the order of b2TOIOutput.
        impacts.Check(int32_t(impact.state) == referenceImpact.state && Near(impact.t, referenceImpact.t));

        if (a.desc.isCircle || b.desc.isCircle)
            continue;
        if (IncidentFaceTies(a.polygon, xfA, b.polygon, xfB))
        {
            ++tiesSkipped;
            continue;
        }
        b2Manifold manifold;
        b2CollidePolygons(&manifold, &a.polygon, xfA, &b.polygon, xfB);
        const Ref::ManifoldResult referenceManifold = Ref::CollidePolygons(a.desc, poseA, b.desc, poseB);
        bool agree = manifold.pointCount == referenceManifold.pointCount;
        if (agree && manifold.pointCount > 0)
        {
            b2WorldManifold world;
            // The reference result is in world space, so the local manifold is converted with the
            // transforms and radii of the same pair.
            world.Initialize(&manifold, xfA, a.polygon.m_radius, xfB, b.polygon.m_radius);
            // Points are compared index by index and their keys exactly, so the same contacts in
            // another order would count as a mismatch. Matching keys show that both engines chose
            // the same features.
            agree = NearVec(world.normal, referenceManifold.normal);
            for (int32_t i = 0; i < manifold.pointCount; ++i)
                agree = agree && Near(world.separations[i], referenceManifold.separations[i]) && manifold.points[i].id.key == referenceManifold.keys[i];
        }
        touchingManifolds += manifold.pointCount > 0 ? 1 : 0;
        manifolds.Check(agree);
    }
    std::printf("compared: %d hulls, %d masses, %d rays (%d hits), %d distances, %d impacts (%d touching), %d manifolds (%d with points, %d "
                "incident-face ties skipped)\n",
                hulls.compared, masses.compared, rays.compared, rayHits, distances.compared, impacts.compared, touchingImpacts, manifolds.compared,
                touchingManifolds, tiesSkipped);
    // Enough of each outcome to mean something.
    EXPECT_GT(rayHits, kShapeCount / 10);
    EXPECT_GT(touchingImpacts, kShapeCount / 10);
    EXPECT_GT(touchingManifolds, manifolds.compared / 10);
    EXPECT_EQ(hulls.mismatched, 0) << "of " << hulls.compared;
    EXPECT_EQ(masses.mismatched, 0) << "of " << masses.compared;
    EXPECT_EQ(rays.mismatched, 0) << "of " << rays.compared;
    EXPECT_EQ(distances.mismatched, 0) << "of " << distances.compared;
    EXPECT_EQ(impacts.mismatched, 0) << "of " << impacts.compared;
    EXPECT_EQ(manifolds.mismatched, 0) << "of " << manifolds.compared;
    // Ties are rare among random outlines: most pairs are compared.
    EXPECT_LT(tiesSkipped, manifolds.compared / 10);
    // Three shapes in four are polygons, so about 0.75 * 0.75 = 56% of the pairs, some 5600, get
    // as far as the tie check. The limit of 5000 leaves room for the ties and for chance.
    EXPECT_GT(manifolds.compared, kShapeCount / 2);
}
