/*
 * Connects the physics world's contact callbacks to the effector a touching collider acts through.
 * When a contact begins, both sides are checked: a record seen from the bound side joins that
 * effector's list if it keeps one, and an enabled effector is notified. The end of the contact
 * takes the record out again. Separate static functions answer the collision filter from the
 * effectors' layer masks. Changing a mask refilters the colliders of the same game object and
 * wakes the bodies in the list.
 */
#include "Modules/Physics2D/Effectors/Effector2D.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Effector2D, {.persistentTypeID = 248, .isAbstract = true})

using namespace Physics2DKit;

namespace
{
const uint32_t kAllLayers = 0xFFFFFFFFu;
const int32_t kAnimatedPropertiesAwake = 0x10;

Collider2D* FixtureCollider(const b2Fixture* fixture) { return static_cast<Collider2D*>(fixture->GetUserData()); }

// Null for a collider without shapes, which is why WakeEffectorContactBodies tests otherBody.
b2Body* FirstFixtureBody(const Collider2D& collider) { return collider.GetShapeCount() > 0 ? collider.GetFixture(0)->GetBody() : nullptr; }

// The record with the collider on side A (or B) as the effector's.
EffectorContact MakeRecord(b2Contact& contact, bool sideA, Effector2D* owner)
{
    b2Fixture* mine = sideA ? contact.GetFixtureA() : contact.GetFixtureB();
    b2Fixture* other = sideA ? contact.GetFixtureB() : contact.GetFixtureA();
    Collider2D* mineCollider = FixtureCollider(mine);
    Collider2D* otherCollider = FixtureCollider(other);
    EffectorContact record;
    record.effectorBody = FirstFixtureBody(*mineCollider);
    record.effectorCollider = mineCollider;
    record.effectorFixture = mine;
    record.effectorChildIndex = sideA ? contact.GetChildIndexA() : contact.GetChildIndexB();
    record.otherBody = FirstFixtureBody(*otherCollider);
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChildIndex = sideA ? contact.GetChildIndexB() : contact.GetChildIndexA();
    record.contact = &contact;
    record.effectorIsFixtureA = sideA;
    record.owner = owner;
    return record;
}

// The effector a collider acts through: usedByEffector set and an effector held.
Effector2D* BoundEffector(const Collider2D* collider) { return collider && collider->GetUsedByEffector() ? collider->GetEffector() : nullptr; }

// Bit n stands for layer n: mask 0x5 accepts layer 2, since 0x5 >> 2 is 1, and rejects layer 1,
// since 0x5 >> 1 is 2 with its low bit clear. Without a game object the layer counts as 0.
bool LayerBitSet(uint32_t mask, const Collider2D& collider)
{
    const GameObject* go = collider.GetGameObjectPtr();
    return (mask >> ((go ? go->GetLayer() : 0) & 31u)) & 1u;
}
} // namespace

namespace
{
// The effector objects alive. A collider is bound only to a live effector, so with none every
// contact hook would look up both colliders to find nothing. Objects are made on loading
// threads too.
std::atomic<int32_t> s_LiveEffectors{0};

// Relaxed order is enough because the count is only compared with zero and publishes no other
// data.
bool AnyEffectorLives() { return s_LiveEffectors.load(std::memory_order_relaxed) != 0; }
} // namespace

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Contacts(kMemPhysics2D), m_UseColliderMask(true), m_ColliderMask(kAllLayers)
{
    managerLink.owner = this;
    s_LiveEffectors.fetch_add(1, std::memory_order_relaxed);
}

Effector2D::~Effector2D() { s_LiveEffectors.fetch_sub(1, std::memory_order_relaxed); }

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = kAllLayers;
}

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int32_t bits = int32_t(mode);
    // Loading and animation can change the mask without its setters, so the refilter a setter
    // would trigger is done here.
    if (bits == kDefaultAwakeFromLoad || (bits & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0 || (bits & kAnimatedPropertiesAwake) != 0)
        RefreshEffector();
}

void Effector2D::MainThreadCleanup()
{
    // The colliders of the game object let go of this effector when they hear of its removal
    // ("OnDidRemoveComponent"), or go with it.
    IntrusiveList2D<Effector2D>::Remove(managerLink);
    m_Contacts.clear();
    Super::MainThreadCleanup();
}

void Effector2D::AddToManager()
{
    if (UsesContactList())
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    // The contact list is left as it is: the begin and end hooks maintain it for disabled
    // effectors too.
    if (UsesContactList())
        IntrusiveList2D<Effector2D>::Remove(managerLink);
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RefreshEffector();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    RefreshEffector();
}

void Effector2D::RefreshEffector()
{
    if (!GetEnabled())
        return;
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    // The colliders are gathered first so that the component list is not being walked while
    // Refilter runs.
    dynamic_array<Collider2D*> bound(kMemTempAlloc);
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (!component->Is<Collider2D>())
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetUsedByEffector() && collider->GetEnabled() && collider->GetShapeCount() > 0)
            bound.push_back(collider);
    }
    if (bound.empty())
        return;
    for (Collider2D* collider : bound)
        collider->Refilter();
    WakeEffectorContactBodies();
}

void Effector2D::WakeEffectorContactBodies()
{
    for (const EffectorContact& record : m_Contacts)
        if (record.otherBody)
            record.otherBody->SetAwake(record.otherBody->GetType() != b2_staticBody);
}

// The last record fills the gap, so removal does not keep the order. One record goes per call: a
// contact with both sides bound to this effector has two, and EffectorContactEnd calls once for
// each side.
void Effector2D::RemoveContact(const b2Contact& contact)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
        if (m_Contacts[i].contact == &contact)
        {
            m_Contacts[i] = m_Contacts.back();
            m_Contacts.pop_back();
            return;
        }
}

void Effector2D::ForgetCollider(const Collider2D& collider)
{
    // The index stays put after a removal because the record moved in is still untested. With
    // records of colliders P, Q, P and P to forget, slot 0 receives the last P, then Q, and only
    // then does the index advance.
    for (size_t i = 0; i < m_Contacts.size();)
        if (m_Contacts[i].effectorCollider == &collider)
        {
            m_Contacts[i] = m_Contacts.back();
            m_Contacts.pop_back();
        }
        else
            ++i;
}

void Effector2D::EffectorContactBegin(b2Contact& contact)
{
    if (!AnyEffectorLives())
        return;
    // Both sides may be bound, so one contact can yield two records with the roles swapped.
    for (bool sideA : {true, false})
    {
        Effector2D* effector = BoundEffector(FixtureCollider(sideA ? contact.GetFixtureA() : contact.GetFixtureB()));
        if (!effector)
            continue;
        EffectorContact record = MakeRecord(contact, sideA, effector);
        if (effector->UsesContactList())
        {
            if (effector->m_Contacts.size() == effector->m_Contacts.capacity())
                effector->m_Contacts.reserve(effector->m_Contacts.empty() ? 4 : effector->m_Contacts.capacity() * 2);
            // Stored before the enabled test, so that a disabled effector's list stays complete.
            // The callback gets the local record, so what it changes there does not reach the
            // list.
            effector->m_Contacts.push_back(record);
        }
        if (effector->GetEnabled())
            effector->OnEffectorContactBegin(record);
    }
}

void Effector2D::EffectorPreSolve(b2Contact& contact)
{
    if (!AnyEffectorLives())
        return;
    for (bool sideA : {true, false})
    {
        Effector2D* effector = BoundEffector(FixtureCollider(sideA ? contact.GetFixtureA() : contact.GetFixtureB()));
        if (!effector || !effector->GetEnabled())
            continue;
        // Built afresh instead of looked up, which also serves effectors that keep no contact
        // list.
        EffectorContact record = MakeRecord(contact, sideA, effector);
        effector->OnEffectorPreSolve(record);
    }
}

// Asks GetEffector instead of BoundEffector, so the removal does not depend on usedByEffector
// still being set when the contact ends.
void Effector2D::EffectorContactEnd(b2Contact& contact)
{
    // A record leaves the effector that holds it: the colliders' current effectors are the
    // usual ones, but a collider whose effector changed during the contact left its records
    // with the old one, which dropped them then.
    for (bool sideA : {true, false})
        if (const Collider2D* collider = FixtureCollider(sideA ? contact.GetFixtureA() : contact.GetFixtureB()))
            if (Effector2D* effector = collider->GetEffector())
                effector->RemoveContact(contact);
}

// One bound effector with its mask on is enough; with none, the pair is left to the filter's
// ordinary rule.
bool Effector2D::AppliesColliderMask(const Collider2D& a, const Collider2D& b)
{
    const Effector2D* ea = BoundEffector(&a);
    const Effector2D* eb = BoundEffector(&b);
    return (ea && ea->m_UseColliderMask) || (eb && eb->m_UseColliderMask);
}

bool Effector2D::EffectorShouldCollide(const Collider2D& a, const Collider2D& b)
{
    if (!a.GetEnabled() || !b.GetEnabled())
        return false;
    if (a.GetUsedByEffector())
    {
        const Effector2D* effector = a.GetEffector();
        // A collider marked for an effector but holding none touches nothing once the other side's
        // mask has brought the pair here.
        if (!effector)
            return false;
        if (effector->m_UseColliderMask && (effector->RejectsAllColliders() || !LayerBitSet(effector->m_ColliderMask.m_Bits, b)))
            return false;
    }
    if (b.GetUsedByEffector())
    {
        const Effector2D* effector = b.GetEffector();
        if (!effector)
            return false;
        // Side a has already accepted b by now, so with b's mask off nothing is left to refuse the
        // pair.
        if (!effector->m_UseColliderMask)
            return true;
        return !effector->RejectsAllColliders() && LayerBitSet(effector->m_ColliderMask.m_Bits, a);
    }
    return true;
}

void SortEffectorContactsByBody(dynamic_array<EffectorContact>& contacts)
{
    // std::less gives a total order over unrelated pointers, which plain < does not guarantee and
    // std::sort needs. The order follows addresses, so callers can rely on the grouping but not on
    // which body comes first.
    std::sort(contacts.begin(), contacts.end(), [](const EffectorContact& l, const EffectorContact& r) {
        if (l.otherBody != r.otherBody)
            return std::less<const b2Body*>()(l.otherBody, r.otherBody);
        return std::less<const b2Fixture*>()(l.otherFixture, r.otherFixture);
    });
}

size_t FindEffectorContactGroupEnd(const dynamic_array<EffectorContact>& contacts, size_t begin)
{
    // Needs a sorted list and a valid begin, since that record is counted untested. For bodies X,
    // X, Y, begin 0 gives 2, and begin 2 gives 3, the list size, which ends a walk over the
    // groups.
    size_t end = begin + 1;
    while (end < contacts.size() && contacts[end].otherBody == contacts[begin].otherBody)
        ++end;
    return end;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", kAlignBytesFlag);
    TRANSFER(m_ColliderMask);
}

IMPLEMENT_TRANSFERS(Effector2D)
