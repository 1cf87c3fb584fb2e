/*
 * Finds the closest or deepest pair of shape children between two colliders. Distance walks every
 * fixture child of one against every fixture child of the other, and MeasurePair offers each
 * measurement to a shared DistanceSearch2D, which keeps the one with the smallest key. An overlap
 * has a negative separation, so a deeper one replaces a shallower one.
 */
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Distance.h"
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Queries/QueryPrologue2D.h"
#include "Modules/Physics2D/Queries/TemporaryContact2D.h"

using namespace Physics2DKit;
using namespace physics2dqueries;

namespace
{
struct DistanceSearch2D
{
    DistanceResult2D result;
    float best = kLargestQueryFloat;
    bool measured = false;

    void Record(const b2Vec2& a, const b2Vec2& b, const b2Vec2& normal, float distance, float key)
    {
        // Written as a negation so that a NaN key is turned away too. On a tie the earlier pair
        // stays.
        if (!(key < best))
            return;
        result.pointA = FromB2(a);
        result.pointB = FromB2(b);
        result.normal = FromB2(normal);
        result.distance = distance;
        best = key;
        measured = true;
    }
};

// One child pair: separated cores measure through their closest points, touching or overlapping
// ones through a temporary contact's manifold.
void MeasurePair(b2BlockAllocator& allocator, b2Fixture& fa, int32_t ca, const b2Transform& xfA, b2Fixture& fb, int32_t cb, const b2Transform& xfB,
                 DistanceSearch2D& search)
{
    b2DistanceInput input;
    input.proxyA.Set(fa.GetShape(), ca);
    input.proxyB.Set(fb.GetShape(), cb);
    input.transformA = xfA;
    input.transformB = xfB;
    // Leaves the radii out, so the distance is between the cores; they are subtracted by hand
    // further down.
    input.useRadii = false;
    b2SimplexCache cache;
    // b2Distance takes a non-empty cache as its starting simplex, so a fresh one must say it is
    // empty.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    const float rA = input.proxyA.radius;
    const float rB = input.proxyB.radius;
    const float d = output.distance;
    if (d > rA + rB && d > b2_epsilon)
    {
        if (!(d < search.best))
            return;
        b2Vec2 n = output.pointA - output.pointB;
        const float length = n.Length();
        if (length >= b2_epsilon)
            n = (1.0f / length) * n;
        // n points from B toward A, and each core point moves by its radius toward the other
        // shape. With cores at x = 4 and x = 0 and radii 0.5 and 1, the points land at 3.5 and 1
        // and the distance is 2.5.
        search.Record(output.pointA - rA * n, output.pointB + rB * n, n, d - (rA + rB), d);
        return;
    }
    ContactManifold2D contact;
    if (!EvaluateTemporaryContact(allocator, fa, ca, xfA, fb, cb, xfB, contact))
        return;
    const b2Vec2 normal = contact.world.normal;
    float s = contact.world.separations[0];
    b2Vec2 p = contact.world.points[0];
    if (contact.pointCount > 1)
    {
        s = 0.5f * (contact.world.separations[0] + contact.world.separations[1]);
        p = 0.5f * (contact.world.points[0] + contact.world.points[1]);
    }
    // The points sit half the separation to either side of p. For s = -0.2 point A lies 0.1 along
    // the normal and point B 0.1 against it.
    search.Record(p - (0.5f * s) * normal, p + (0.5f * s) * normal, normal, s, s);
}
} // namespace

namespace Physics2DQueries
{
DistanceResult2D Distance(const Collider2D& a, const Collider2D& b)
{
    DistanceSearch2D search;
    // Synced once, before the loop: a sync inside it could rebuild the shapes it walks.
    if (!BeginQuery(true) || a.GetShapeCount() == 0 || b.GetShapeCount() == 0)
        return search.result;
    // Fixture 0 exists because of the shape count test above. Its body's transform stands for
    // every fixture of that collider, so they must all share one body.
    const b2Transform xfA = a.GetFixture(0)->GetBody()->GetTransform();
    const b2Transform xfB = b.GetFixture(0)->GetBody()->GetTransform();
    b2BlockAllocator allocator;
    for (int32_t i = 0; i < a.GetShapeCount(); ++i)
    {
        b2Fixture& fa = *a.GetFixture(i);
        for (int32_t ca = 0; ca < fa.GetShape()->GetChildCount(); ++ca)
            for (int32_t j = 0; j < b.GetShapeCount(); ++j)
            {
                b2Fixture& fb = *b.GetFixture(j);
                for (int32_t cb = 0; cb < fb.GetShape()->GetChildCount(); ++cb)
                    MeasurePair(allocator, fa, ca, xfA, fb, cb, xfB, search);
            }
    }
    // Only a measured pair makes the answer valid; otherwise it stays all zero.
    if (search.measured)
        search.result.valid = 1;
    return search.result;
}
} // namespace Physics2DQueries
