/*
 * Answers touching questions and thins out contact and collider lists by a filter. The functions
 * test against a consistent copy of the filter, which leaves the caller's filter unchanged. The
 * touching tests ask the physics manager first and answer false when there is none, while the list
 * functions need no manager and compact the caller's storage in place.
 */
#include "Modules/Physics2D/Scripting/Physics2DTouching.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"

namespace
{
QueryFilter2D Consistent(const QueryFilter2D& filter)
{
    QueryFilter2D copy = filter;
    copy.MakeConsistent();
    return copy;
}

bool PassesColliderTests(const QueryFilter2D& filter, const Collider2D& collider)
{
    // IsTouchingAnything does without this check, because it hands useTriggers to the manager's
    // contact query instead.
    if (collider.GetIsTrigger() && !filter.useTriggers)
        return false;
    return PassesLayerAndDepthTests(filter, collider);
}
} // namespace

bool IsTouchingThrough(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || !collider || !other || !manager->IsTouching(collider, other))
        return false;
    return PassesColliderTests(Consistent(filter), *other);
}

bool IsTouchingAnything(const Collider2D* collider, const QueryFilter2D& filter)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || !collider)
        return false;
    const QueryFilter2D consistent = Consistent(filter);
    ColliderList2D touching(kMemTempAlloc);
    manager->GetContactColliders(*collider, consistent.useTriggers, touching);
    for (const Collider2D* other : touching)
        if (other && PassesLayerAndDepthTests(consistent, *other))
            return true;
    return false;
}

int32_t FilterContacts(const QueryFilter2D& filter, ContactPoint2D* contacts, int32_t count)
{
    const QueryFilter2D consistent = Consistent(filter);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Seen from the own collider, the contact's collider is the one met.
        Object* object = FindObjectInIdMap(contacts[i].collider);
        // The id may find no object or one of another type; the type check must precede the cast,
        // and such contacts are dropped.
        const Collider2D* other = object && object->IsDerivedFrom(Collider2D::GetTypeStatic()) ? static_cast<Collider2D*>(object) : nullptr;
        if (!other || !PassesLayerAndDepthTests(consistent, *other) || !PassesNormalAngleTest(consistent, contacts[i].normal.x, contacts[i].normal.y))
            continue;
        // `kept` never passes `i`, so no unread contact is overwritten. If the second of three
        // fails, the third moves to slot 1 and the answer is 2; slots from there on hold
        // leftovers.
        contacts[kept++] = contacts[i];
    }
    return kept;
}

void KeepFilteredColliders(const QueryFilter2D& filter, ColliderList2D& colliders)
{
    const QueryFilter2D consistent = Consistent(filter);
    size_t kept = 0;
    for (size_t i = 0; i < colliders.size(); ++i)
        if (colliders[i] && PassesLayerAndDepthTests(consistent, *colliders[i]))
            colliders[kept++] = colliders[i];
    // The size can only shrink here, so no uninitialized element appears. Null entries have been
    // dropped too.
    colliders.resize_uninitialized(kept);
}
