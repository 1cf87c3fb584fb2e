// The manager's contact, ignored-pair and collider-interest operations.
#include "Modules/Physics2D/Physics2DManager.h"

#include <algorithm>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/ContactDelivery2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Scripting/Collision2DScriptObject.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"

using namespace Physics2DKit;

namespace
{
// Both halves matter: a pair in the entered or staying state still answers no once the pre-solve
// has cleared its enabled flag.
bool IsTouchingState(const ContactEntry2D& entry) { return entry.enabled && (entry.state == kContactEntered || entry.state == kContactStaying); }

// A null collider, or one without a game object, gives an empty mask. No layer test can match
// that, so IsTouchingLayers passes over such a collider even when asked about all layers.
uint32_t LayerMaskOf(const Collider2D* collider)
{
    const GameObject* go = collider ? collider->GetGameObjectPtr() : nullptr;
    return go ? go->GetLayerMask() : 0;
}
} // namespace

// The report arrives untyped and the cast is unchecked, so it must point at a ContactReport2D, the
// record ProcessContacts collects. Null in gives null out.
void* Physics2DManager::CreateCollision2D(const void* report)
{
    return report != nullptr ? CreateCollision2DScriptObject(*static_cast<const ContactReport2D*>(report)) : nullptr;
}

// The record ContactDelivery2D puts on every collision message it sends.
const RTTI* Physics2DManager::GetCollision2DParameterType() const { return GetCollision2DMessageParameterType(); }

void Physics2DManager::BeginContact(b2Contact* contact)
{
    Effector2D::EffectorContactBegin(*contact);
    m_Contacts.BeginContact(*contact);
}

void Physics2DManager::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // A contact an effector switched off stays off for its whole life; the table's pre-solve
    // clears its enabled flag for this step.
    if (!contact->IsKeepDisabled())
        Effector2D::EffectorPreSolve(*contact);
    m_Contacts.PreSolve(*contact);
}

void Physics2DManager::EndContact(b2Contact* contact)
{
    Effector2D::EffectorContactEnd(*contact);
    m_Contacts.EndContact(*contact);
}

void Physics2DManager::AddEffector(Effector2D& effector) { m_Effectors.PushBack(effector.managerLink); }

void Physics2DManager::UpdateEffectors(float step)
{
    m_Effectors.ForEach([step](Effector2D& effector) {
        if (!effector.GetContacts().empty())
            effector.UpdateEffector(step);
    });
}

void Physics2DManager::ProcessContacts(const Collider2D* collider, bool callbacks)
{
    // Process fills this list and the messages go out only after it has returned, so a receiver
    // that changes contacts does not do so in the middle of that pass. The pass runs without
    // callbacks too, because the entries have to move on either way.
    dynamic_array<ContactReport2D> reports(kMemTempAlloc);
    m_Contacts.Process(collider, callbacks, reports);
    if (callbacks)
        SendContactMessages(reports);
}

bool Physics2DManager::IsTouching(const Collider2D* a, const Collider2D* b)
{
    // The null tests come first because Find takes references.
    if (!a || !b || a == b)
        return false;
    const ContactEntry2D* entry = m_Contacts.Find(*a, *b);
    return entry && IsTouchingState(*entry);
}

bool Physics2DManager::IsTouchingLayers(const Collider2D* collider, uint32_t layerMask)
{
    // A collider with no entries is answered here, which spares a walk over the whole table.
    if (!collider || collider->GetContactEntryCount() == 0)
        return false;
    bool touching = false;
    const InstanceID id = collider->GetInstanceID();
    m_Contacts.GetMap().ForEach([&](const ColliderPair2D& key, ContactEntry2D& entry) {
        // The entry's colliders are read in the key's order: when the id is the key's first, the
        // other collider sits in slot 1, otherwise in slot 0. Once a match is found, the flag
        // turns the remaining visits into no-ops.
        if (!touching && key.Names(id) && IsTouchingState(entry))
            touching = (LayerMaskOf(entry.colliders[key.first == id ? 1 : 0]) & layerMask) != 0;
        return false;
    });
    return touching;
}

int32_t Physics2DManager::GetContacts(const Collider2D& collider, ContactPoint2D* out, int32_t capacity)
{
    if (collider.GetContactEntryCount() == 0)
        return 0;
    // The count goes into WriteContacts and comes back from it, so each entry's points land behind
    // those of the entry before. The full flag carries over in the same way and stops further
    // writing once the buffer has no room.
    int32_t written = 0;
    bool full = false;
    const InstanceID id = collider.GetInstanceID();
    m_Contacts.GetMap().ForEach([&](const ColliderPair2D& key, ContactEntry2D& entry) {
        // The test here is the touching count, not IsTouchingState, so this condition does not
        // look at the entry's enabled flag.
        if (!full && key.Names(id) && !entry.trigger && entry.touchingCount > 0)
            written = ContactTable2D::WriteContacts(entry, key.first == id, out, capacity, written, full);
        return false;
    });
    return written;
}

int32_t Physics2DManager::GetContacts(const Rigidbody2D& body, ContactPoint2D* out, int32_t capacity)
{
    int32_t written = 0;
    bool full = false;
    const InstanceID id = body.GetInstanceID();
    m_Contacts.GetMap().ForEach([&](const ColliderPair2D&, ContactEntry2D& entry) {
        // A body is matched by the instance IDs kept in the entry, not by going through its
        // colliders. The side passed on tells WriteContacts which end of the pair the points are
        // seen from.
        if (!full && (entry.rigidbodies[0] == id || entry.rigidbodies[1] == id) && !entry.trigger && entry.touchingCount > 0)
            written = ContactTable2D::WriteContacts(entry, entry.rigidbodies[0] == id, out, capacity, written, full);
        return false;
    });
    return written;
}

int32_t Physics2DManager::GetContacts(const Collider2D* a, const Collider2D* b, ContactPoint2D* out, int32_t capacity)
{
    if (!a || !b || a == b)
        return 0;
    const ContactEntry2D* entry = m_Contacts.Find(*a, *b);
    // Unlike the two overloads above, this one goes through IsTouchingState, so a pair disabled
    // for the step gives no points.
    if (!entry || entry->trigger || !IsTouchingState(*entry))
        return 0;
    // Seen from the second argument: its normals point from the first toward it.
    bool full = false;
    return ContactTable2D::WriteContacts(*entry, entry->colliders[0] == b, out, capacity, 0, full);
}

void Physics2DManager::CreateCollisionContacts(const Collider2D* collider, const Collider2D* otherCollider, const Rigidbody2D* rigidbody, const Rigidbody2D* otherRigidbody,
                                               bool enabled, dynamic_array<ContactPoint2D>& out)
{
    // Clearing comes before the tests so that each early return leaves the caller with an empty
    // list, not with the points of an earlier collision.
    out.clear();
    if (!collider || !otherCollider || collider == otherCollider)
        return;
    const ContactEntry2D* entry = m_Contacts.Find(*collider, *otherCollider);
    // The enabled flag is left out of this test on purpose of the result: a disabled pair still
    // gives its points, and the caller's enabled argument is stamped on each of them.
    if (!entry || entry->trigger || (entry->state != kContactEntered && entry->state != kContactStaying))
        return;
    // The records run from the pair's second collider to its first: turned when the other side is first.
    const float sign = entry->colliders[0] == collider ? -1.0f : 1.0f;
    // One element comes out per point, not per record: an entry with two records of two points and
    // one point fills three elements.
    for (const ContactPointRecord2D& record : entry->points)
        for (int32_t i = 0; i < record.pointCount; ++i)
        {
            // The reference is used only within this turn of the loop, since the next emplace_back
            // may move the array's storage.
            ContactPoint2D& p = out.emplace_back();
            ContactTable2D::FillContactPoint(record, i, sign, p);
            p.collider = collider->GetInstanceID();
            p.otherCollider = otherCollider->GetInstanceID();
            // An ID of 0 stands for a side without a rigidbody.
            p.rigidbody = rigidbody ? rigidbody->GetInstanceID() : 0;
            p.otherRigidbody = otherRigidbody ? otherRigidbody->GetInstanceID() : 0;
            p.enabled = enabled ? 1 : 0;
        }
}

namespace
{
// The entry's other collider, appended once, when the entry holds a contact of the kind asked.
int32_t AppendContactCollider(const ContactEntry2D& entry, int otherSide, bool useTriggers, dynamic_array<Collider2D*>& out)
{
    // Trigger entries count on the flag alone, without needing points; other entries need at least
    // one point record. Asking for triggers adds them to the solid contacts and does not replace
    // those.
    const bool counts = entry.trigger ? useTriggers : !entry.points.empty();
    Collider2D* other = entry.colliders[otherSide];
    // The search covers the whole list, including what the caller had in it before the call. A
    // collider already present is neither added again nor counted.
    if (!counts || std::find(out.begin(), out.end(), other) != out.end())
        return 0;
    out.push_back(other);
    return 1;
}
} // namespace

int32_t Physics2DManager::GetContactColliders(const Collider2D& collider, bool useTriggers, dynamic_array<Collider2D*>& out)
{
    if (IsWorldEmpty() || collider.GetContactEntryCount() == 0)
        return 0;
    int32_t appended = 0;
    const InstanceID id = collider.GetInstanceID();
    m_Contacts.GetMap().ForEach([&](const ColliderPair2D& key, ContactEntry2D& entry) {
        if (key.Names(id))
            appended += AppendContactCollider(entry, key.first == id ? 1 : 0, useTriggers, out);
        return false;
    });
    return appended;
}

int32_t Physics2DManager::GetContactColliders(const Rigidbody2D& body, bool useTriggers, dynamic_array<Collider2D*>& out)
{
    int32_t appended = 0;
    const InstanceID id = body.GetInstanceID();
    m_Contacts.GetMap().ForEach([&](const ColliderPair2D&, ContactEntry2D& entry) {
        // Several colliders of one body may touch the same collider. If A and B of this body both
        // rest on G, there are two entries, but G is appended once and the answer is 1.
        if (entry.rigidbodies[0] == id || entry.rigidbodies[1] == id)
            appended += AppendContactCollider(entry, entry.rigidbodies[0] == id ? 1 : 0, useTriggers, out);
        return false;
    });
    return appended;
}

void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (!a || !b || a == b)
        return;
    const ColliderPair2D pair = MakeColliderPair2D(*a, *b);
    // The map serves as a set: GetIgnoreCollision looks only for the key, so the stored 1 carries
    // no meaning. Erase answers false when the pair was not ignored, and then nothing has changed
    // and no refiltering is needed.
    if (ignore)
        m_IgnoredPairs.Insert(pair) = 1;
    else if (!m_IgnoredPairs.Erase(pair))
        return;
    // Refiltering puts contacts that already exist through the filter again. Without it the change
    // would reach only pairs found later.
    a->Refilter();
    b->Refilter();
}

bool Physics2DManager::GetIgnoreCollision(const Collider2D* a, const Collider2D* b)
{
    if (!a || !b || a == b)
        return false;
    return m_IgnoredPairs.Find(MakeColliderPair2D(*a, *b)) != nullptr;
}

void Physics2DManager::RemoveIgnoredPairs(const Collider2D& collider)
{
    const InstanceID id = collider.GetInstanceID();
    // The callback's answer decides an entry's fate: true drops it, so each pair naming this
    // collider goes in a single walk.
    m_IgnoredPairs.ForEach([id](const ColliderPair2D& key, int32_t&) { return key.Names(id); });
}

void Physics2DManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (!settings)
        return;
    settings->IgnoreLayerCollision(layer1, layer2, ignore);
    // Without a world the matrix change is all there is to do, as there are no fixtures to
    // refilter.
    if (!m_World)
        return;
    for (b2Body* body = m_World->GetBodyList(); body; body = body->GetNext())
    {
        const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
        const GameObject* go = owner ? owner->GetGameObjectPtr() : nullptr;
        if (!go || (int(go->GetLayer()) != layer1 && int(go->GetLayer()) != layer2))
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

void Physics2DManager::SetBodyTransformInterest(Rigidbody2D& body, bool on)
{
    Transform* transform = body.GetTransformPtr();
    // The system index is -1 until it is registered, and interest cannot be set before then.
    if (transform && m_BodyTransformSystem >= 0)
        transform->SetChangeSystemInterested(m_BodyTransformSystem, on);
}

void Physics2DManager::AddColliderTransformInterest(Collider2D& collider)
{
    GameObject* go = collider.GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (!transform)
        return;
    bool inserted = false;
    // The count is kept per game object, not per collider. Incrementing it straight away relies on
    // Insert starting a new entry at 0.
    int32_t& count = m_TransformInterest.Insert(GameObjectKey2D{go->GetInstanceID()}, &inserted);
    ++count;
    if (!inserted)
        return;
    if (m_ColliderTransformSystem >= 0)
        transform->SetChangeSystemInterested(m_ColliderTransformSystem, true);
    if (m_HierarchySystem >= 0)
        transform->SetHierarchySystemInterested(m_HierarchySystem, true);
}

void Physics2DManager::ReleaseColliderTransformInterest(Collider2D& collider)
{
    GameObject* go = collider.GetGameObjectPtr();
    if (!go)
        return;
    const GameObjectKey2D key{go->GetInstanceID()};
    int32_t* count = m_TransformInterest.Find(key);
    // With two colliders on one object the count goes 1, 2 on adding and 1, 0 on release, so only
    // the second release gets past this line. A release with no matching entry is ignored.
    if (!count || --*count > 0)
        return;
    // The entry must go rather than stay at 0: the next add switches interest on only when its key
    // is newly inserted.
    m_TransformInterest.Erase(key);
    Transform* transform = go->QueryComponent<Transform>();
    if (!transform)
        return;
    if (m_ColliderTransformSystem >= 0)
        transform->SetChangeSystemInterested(m_ColliderTransformSystem, false);
    if (m_HierarchySystem >= 0)
        transform->SetHierarchySystemInterested(m_HierarchySystem, false);
}
