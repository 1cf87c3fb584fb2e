/*
 * Computes the world manifold of one pair of shape children through a b2Contact that is created,
 * evaluated and destroyed within a single call, and hides from the caller that Create may have
 * reversed the two fixtures.
 */
#include "Modules/Physics2D/Queries/TemporaryContact2D.h"

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"

using namespace Physics2DKit;

namespace physics2dqueries
{
bool EvaluateTemporaryContact(b2BlockAllocator& allocator, b2Fixture& a, int32_t childA, const b2Transform& xfA, b2Fixture& b, int32_t childB, const b2Transform& xfB,
                              ContactManifold2D& out)
{
    b2Contact* contact = b2Contact::Create(&a, childA, &b, childB, &allocator);
    if (!contact)
        return false;
    out.swapped = contact->GetFixtureA() != &a;
    // The poses follow the contact's own fixture order, because the manifold is expressed relative
    // to its first fixture; mixing the orders would put the points in the wrong place.
    const b2Transform& first = out.swapped ? xfB : xfA;
    const b2Transform& second = out.swapped ? xfA : xfB;
    b2Manifold* manifold = contact->GetManifold();
    contact->Evaluate(manifold, first, second);
    out.pointCount = manifold->pointCount;
    if (out.pointCount > 0)
    {
        out.world.Initialize(manifold, first, contact->GetFixtureA()->GetShape()->m_radius, second, contact->GetFixtureB()->GetShape()->m_radius);
        if (out.swapped)
            out.world.normal = -out.world.normal;
    }
    // No points left, so destroying it wakes no body.
    manifold->pointCount = 0;
    b2Contact::Destroy(contact, &allocator);
    return out.pointCount > 0;
}
} // namespace physics2dqueries
