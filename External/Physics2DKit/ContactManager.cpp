/*
 * Keeps the set of live contacts in step with the broad phase. New pairs come in through the
 * broad-phase callback, which drops duplicates and filtered pairs and links each new contact into
 * three doubly linked lists: the manager's own and one per body. The yearly work of a step is a
 * walk over the manager's list that refilters, skips resting pairs, destroys parted ones and
 * updates the rest. Every removal goes through one method, which keeps the lists and the count
 * consistent.
 */
#include "External/Physics2DKit/ContactManager.h"

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
b2ContactFilter b2_defaultFilter;
b2ContactListener b2_defaultListener;

// An equal, nonzero group decides alone: positive collides, negative does not. Otherwise each
// fixture's mask must accept the other's category. With category 2 and mask 4 against category 4
// and mask 1, the first accepts the second (4 & 4) but not the reverse (2 & 1 = 0), so the pair is
// refused.
bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr), m_contactCount(0), m_contactFilter(&b2_defaultFilter), m_contactListener(&b2_defaultListener),
      m_allocator(nullptr), m_world(nullptr)
{
}

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // Reported before any unlinking, so the listener still sees a whole contact with its fixtures
    // and list neighbours.
    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    // Each body's list runs through the node embedded in the contact, so these links must be gone
    // before the contact is freed.
    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

void b2ContactManager::DestroyAllContacts()
{
    if (m_world && m_world->IsLocked())
    {
        DebugAssert(false && "DestroyAllContacts during a step");
        return;
    }
    // Destroy moves the list head on to the next contact, so taking the head each time empties the
    // list.
    m_broadPhase.ClearMoves();
    while (m_contactList)
        Destroy(m_contactList);
}

void b2ContactManager::Collide()
{
    b2Contact* c = m_contactList;
    while (c)
    {
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        const int32_t indexA = c->GetChildIndexA();
        const int32_t indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        // Checked before the sleep test, so a filter change also removes contacts between resting
        // bodies. The flag is cleared once the pair passes, and the filters are not asked again
        // until it is set anew.
        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                b2Contact* gone = c;
                // The successor must be read first, since Destroy frees the contact that holds the
                // link.
                c = gone->GetNext();
                Destroy(gone);
                continue;
            }
            c->m_flags &= ~b2Contact::e_filterFlag;
        }

        const bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        // At least one body must be awake and not static. A skipped contact keeps its manifold,
        // impulses and touching flag and raises no events. An update earlier in this walk may wake
        // a body, and contacts further down the list then see it awake.
        if (!activeA && !activeB)
        {
            c = c->GetNext();
            continue;
        }

        const int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        const int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        // This tests the boxes in the tree, not the shapes, so a contact can outlive the touch
        // itself and report begin and end several times before it is destroyed.
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* gone = c;
            c = gone->GetNext();
            Destroy(gone);
            continue;
        }

        c->Update(m_contactListener);
        c = c->GetNext();
    }
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    const int32_t indexA = proxyA->childIndex;
    const int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB)
        return;

    // The broad phase may report a pair that already has a contact. Both orders are compared
    // because Create may have swapped the fixtures, and the child indices count too, as two
    // children of one chain may each have their own contact with the same fixture.
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const b2Fixture* fA = edge->contact->GetFixtureA();
        const b2Fixture* fB = edge->contact->GetFixtureB();
        const int32_t iA = edge->contact->GetChildIndexA();
        const int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;

    // The contact may have swapped the fixtures.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    // Linked at the head of the list. The contact has no manifold points yet; its first Update
    // comes from Collide.
    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList)
        m_contactList->m_prev = c;
    m_contactList = c;

    // Node A sits in body A's list and names body B as the other, and node B the reverse. The
    // duplicate search above relies on this when it compares edge->other.
    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // A sensor on a moving body wakes nothing; one on a static body wakes the body it meets.
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    const bool sensorOnStatic = (sensorA && bodyA->m_type == b2_staticBody) || (sensorB && bodyB->m_type == b2_staticBody);
    if ((!sensorA && !sensorB) || sensorOnStatic)
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }

    ++m_contactCount;
}
}
