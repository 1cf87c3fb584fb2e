#pragma once
// Creates contacts from broad-phase pairs, runs the narrow phase over every contact once a step,
// and destroys the contacts whose fat boxes part or that the filters now refuse.
#include "External/Physics2DKit/BroadPhase.h"

namespace Physics2DKit
{
class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;
class b2World;

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad-phase callback: proxyUserDataA and B are b2FixtureProxy pointers.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    // Reports EndContact for a touching contact, unlinks it everywhere and frees it.
    void Destroy(b2Contact* contact);
    // Drops pending proxy moves and destroys every contact. Refused while the world is locked:
    // a step is walking the contact list.
    void DestroyAllContacts();
    void Collide();

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    // The world that owns this manager, for its lock; null for a manager on its own.
    b2World* m_world;
};
}
