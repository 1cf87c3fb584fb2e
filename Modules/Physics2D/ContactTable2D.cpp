/*
 * Tracks which colliders touch, with one entry per collider pair and, inside it, one record per
 * pair of fixture children. BeginContact creates or counts up an entry, PreSolve writes the
 * points, PostSolve adds the impulses and EndContact counts down. Process then turns entries into
 * reports, advances their states and erases the ended ones. Entries and records hold the side with
 * the lower instance id first, whichever fixture the world calls A, so signs and sides have to be
 * turned when data is read for a given collider.
 */
#include "Modules/Physics2D/ContactTable2D.h"

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"

using namespace Physics2DKit;

namespace
{
const size_t kFirstRecordCapacity = 1;

Collider2D* ColliderOf(const b2Fixture* fixture) { return static_cast<Collider2D*>(fixture->GetUserData()); }

// The velocity of the fixture's body at a world point.
Vector2f VelocityAt(const b2Fixture* fixture, const Vector2f& p)
{
    const b2Body* body = fixture->GetBody();
    const b2Vec2 v = body->GetLinearVelocity();
    const b2Vec2 c = body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    // Linear velocity plus the spin's share at that point: with w = 2 and a point 1 to the right
    // of the centre, the spin adds (0, 2).
    return Vector2f(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
}

// A null filter matches every pair.
bool Names(const ColliderPair2D& key, const Collider2D* only) { return !only || key.Names(only->GetInstanceID()); }

Rigidbody2D* ResolveBody(InstanceID id)
{
    Object* o = id != 0 ? FindObjectInIdMap(id) : nullptr;
    return o && o->Is<Rigidbody2D>() ? static_cast<Rigidbody2D*>(o) : nullptr;
}

// The rigid body the entry stored for a side: most often still the owner of the collider's
// body, which spares the id lookup.
Rigidbody2D* SideBody(const ContactEntry2D& entry, int side)
{
    if (entry.rigidbodies[side] == 0)
        return nullptr;
    const Physics2DKit::b2Body* body = entry.colliders[side]->GetBody();
    Rigidbody2D* owner = body ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
    // The lookup covers a collider that has moved to another body since the entry was made. It can
    // give null when the stored body is gone.
    return owner && owner->GetInstanceID() == entry.rigidbodies[side] ? owner : ResolveBody(entry.rigidbodies[side]);
}

// A side without a rigid body counts as not awake, so a sleeping body resting on a bodiless
// collider makes no stay report.
bool IsAwakeSide(const ContactEntry2D& entry, int side)
{
    const Rigidbody2D* body = SideBody(entry, side);
    return body && !body->IsSleeping();
}

uint32_t MaskOf(const Component* component) { return component && component->GetGameObjectPtr() ? component->GetGameObjectPtr()->GetSupportedMessages() : 0; }

uint32_t Bit(const MessageIdentifier& message) { return 1u << message.messageIndex; }

// Whether a game object of the pair or of its bodies answers the collision message the state
// reports: a report nobody hears is not built. Trigger messages are not in the masks.
bool AnyoneHears(const ContactEntry2D& entry)
{
    if (entry.trigger)
        return true;
    uint32_t wanted = Bit(kOnCollisionStay2D);
    // The wanted bits follow what Process will send. A pair that entered and exited gets two
    // reports, so an answer to either message is enough.
    if (entry.state == kContactEntered)
        wanted = Bit(kOnCollisionEnter2D);
    else if (entry.state == kContactExited)
        wanted = Bit(kOnCollisionExit2D);
    else if (entry.state == kContactEnteredAndExited)
        wanted = Bit(kOnCollisionEnter2D) | Bit(kOnCollisionExit2D);
    const uint32_t heard = MaskOf(entry.colliders[0]) | MaskOf(entry.colliders[1]);
    if ((heard & wanted) != 0)
        return true;
    // A body on the collider's own object is skipped because that object's mask was part of the
    // test above.
    for (int side = 0; side < 2; ++side)
        if (entry.rigidbodies[side] != 0 && !entry.bodyOnColliderObject[side] && (MaskOf(SideBody(entry, side)) & wanted) != 0)
            return true;
    return false;
}

// A body without an owner gives 0, the same value an entry stores for a side without a rigid body.
InstanceID IdOfOwner(const b2Fixture* fixture)
{
    const Rigidbody2D* body = static_cast<const Rigidbody2D*>(fixture->GetBody()->GetUserData());
    return body ? body->GetInstanceID() : 0;
}
} // namespace

ContactTable2D::ContactTable2D() : m_Map(kMemSTL, ColliderPair2D::Empty(), ColliderPair2D::Deleted()) {}

ContactEntry2D* ContactTable2D::Find(const Collider2D& a, const Collider2D& b) { return m_Map.Find(MakeColliderPair2D(a, b)); }

// Fills fixtures and children in pair order before the lookup. If fixture A carries id 40 and B
// carries 12, fixtures becomes {B, A}, the child indices swap along, and the key is {12, 40}. When
// a tag is 0 the answer is null and both arrays stay unset.
ContactEntry2D* ContactTable2D::FindOrdered(b2Contact& contact, b2Fixture* fixtures[2], int32_t children[2])
{
    // The fixtures carry their colliders' instance ids: the colliders themselves stay unread.
    b2Fixture* a = contact.GetFixtureA();
    b2Fixture* b = contact.GetFixtureB();
    const InstanceID idA = a->GetOwnerTag(), idB = b->GetOwnerTag();
    if (idA == 0 || idB == 0)
        return nullptr;
    const bool aFirst = idA <= idB;
    fixtures[0] = aFirst ? a : b;
    fixtures[1] = aFirst ? b : a;
    children[0] = aFirst ? contact.GetChildIndexA() : contact.GetChildIndexB();
    children[1] = aFirst ? contact.GetChildIndexB() : contact.GetChildIndexA();
    return m_Map.Find(aFirst ? ColliderPair2D{idA, idB} : ColliderPair2D{idB, idA});
}

// The child indices are part of the match because one fixture can have several children, such as
// the edges of a chain, each with a contact of its own.
ContactPointRecord2D* ContactTable2D::FindRecord(ContactEntry2D& entry, b2Fixture* const fixtures[2], const int32_t children[2])
{
    for (ContactPointRecord2D& record : entry.points)
        if (record.fixtures[0] == fixtures[0] && record.fixtures[1] == fixtures[1] && record.childIndices[0] == children[0] && record.childIndices[1] == children[1])
            return &record;
    return nullptr;
}

// Answers from the addresses the contact remembered, sparing the map lookup and the record search.
// entry and record are written only on success; after false the caller has to take the slow way.
bool ContactTable2D::Recall(const b2Contact& contact, ContactEntry2D*& entry, ContactPointRecord2D*& record) const
{
    // Entries keep their addresses until the map is rebuilt; a new contact's stamp is 0.
    if (contact.m_ownerStamp != m_Map.RebuildCount() + 1)
        return false;
    ContactEntry2D* e = static_cast<ContactEntry2D*>(contact.m_ownerData[0]);
    // A record erased or moved since, or one of an erased entry (which holds none), is no longer
    // a record of the entry at that address, or not this contact's.
    const uintptr_t at = reinterpret_cast<uintptr_t>(contact.m_ownerData[1]);
    // Compared as integers, since the remembered address may lie outside this array, where the
    // order of raw pointers is not specified. The remainder test refuses an address that is not
    // the start of a record.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(e->points.begin()), end = reinterpret_cast<uintptr_t>(e->points.end());
    if (at < begin || at >= end || (at - begin) % sizeof(ContactPointRecord2D) != 0)
        return false;
    ContactPointRecord2D* r = reinterpret_cast<ContactPointRecord2D*>(at);
    const b2Fixture* a = contact.GetFixtureA();
    const b2Fixture* b = contact.GetFixtureB();
    // Records are ordered by instance id and contacts by their own A and B, so either orientation
    // is a match, provided the child indices are turned the same way.
    const bool aFirst = r->fixtures[0] == a;
    const bool same = aFirst ? r->fixtures[1] == b && r->childIndices[0] == contact.GetChildIndexA() && r->childIndices[1] == contact.GetChildIndexB()
                             : r->fixtures[0] == b && r->fixtures[1] == a && r->childIndices[0] == contact.GetChildIndexB() && r->childIndices[1] == contact.GetChildIndexA();
    if (!same)
        return false;
    entry = e;
    record = r;
    return true;
}

void ContactTable2D::Remember(b2Contact& contact, ContactEntry2D* entry, ContactPointRecord2D* record) const
{
    contact.m_ownerData[0] = entry;
    contact.m_ownerData[1] = record;
    // Adding 1 keeps a remembered contact apart from a new one: with no rebuild so far the stamp
    // is 1, not 0. Any later rebuild makes it stale.
    contact.m_ownerStamp = m_Map.RebuildCount() + 1;
}

// Runs once per pair of children that starts touching. The first inserts the entry and later ones
// only count up, so two colliders touching through two contacts hold a count of 2 and part when
// both have ended.
void ContactTable2D::BeginContact(b2Contact& contact)
{
    Collider2D* ca = ColliderOf(contact.GetFixtureA());
    Collider2D* cb = ColliderOf(contact.GetFixtureB());
    if (!ca || !cb)
        return;
    const bool aFirst = IsFirstOfPair2D(*ca, *cb);
    bool inserted = false;
    ContactEntry2D& entry = m_Map.Insert(MakeColliderPair2D(*ca, *cb), &inserted);
    entry.enabled = contact.IsEnabled();
    entry.trigger = contact.GetFixtureA()->IsSensor() || contact.GetFixtureB()->IsSensor();
    if (inserted)
    {
        entry.points.set_memory_label(kMemPhysics2D);
        entry.points.reserve(kFirstRecordCapacity);
        entry.touchingCount = 1;
        entry.state = kContactEntered;
        entry.colliders[0] = aFirst ? ca : cb;
        entry.colliders[1] = aFirst ? cb : ca;
        // These counts let Process, Keep and Forget return early for a collider without entries.
        // Each increase is matched by a decrease in Erasing.
        ca->AddContactEntryCount(1);
        cb->AddContactEntryCount(1);
        for (int side = 0; side < 2; ++side)
        {
            // The body ids are fixed when the touch begins, so the later reports of this pair, its
            // exit included, name the bodies it began with.
            const Rigidbody2D* body = entry.colliders[side]->GetAttachedRigidbody(false);
            entry.rigidbodies[side] = body ? body->GetInstanceID() : 0;
            entry.bodyOnColliderObject[side] = body && body->GetGameObjectPtr() == entry.colliders[side]->GetGameObjectPtr();
        }
        return;
    }
    ++entry.touchingCount;
    // A pair that parted and touches again before Process runs becomes entered, and its pending
    // exit is dropped. While keep is set the state is left alone, as Process settles it from the
    // count.
    if (!entry.keep && (entry.state == kContactExited || entry.state == kContactEnteredAndExited))
        entry.state = kContactEntered;
}

// Tries the remembered addresses first, then the map and the record search, and remembers what it
// found. PreSolve asks to create a missing record; PostSolve does not, so impulses are never
// stored in a record that has no points yet. Null means there is nothing to write to, and entry
// may then be null too.
ContactPointRecord2D* ContactTable2D::RecordOf(b2Contact& contact, ContactEntry2D*& entry, bool create)
{
    ContactPointRecord2D* record = nullptr;
    if (Recall(contact, entry, record))
        return record;
    b2Fixture* fixtures[2];
    int32_t children[2];
    entry = FindOrdered(contact, fixtures, children);
    if (!entry)
        return nullptr;
    record = FindRecord(*entry, fixtures, children);
    if (!record)
    {
        if (!create)
            return nullptr;
        ContactPointRecord2D fresh;
        fresh.fixtures[0] = fixtures[0];
        fresh.fixtures[1] = fixtures[1];
        fresh.childIndices[0] = children[0];
        fresh.childIndices[1] = children[1];
        entry->points.push_back(fresh);
        // The address is taken after the push because growing the array can move its records.
        // Other contacts of this entry that remembered an old address are refused by Recall and
        // search again.
        record = &entry->points.back();
    }
    Remember(contact, entry, record);
    return record;
}

void ContactTable2D::PreSolve(b2Contact& contact)
{
    // The world updates its contacts in list order: what the next one remembered starts loading
    // while this one is handled (a stale address only loads memory the recall then refuses).
    if (const b2Contact* next = contact.GetNext())
    {
        __builtin_prefetch(next->m_ownerData[0]);
        __builtin_prefetch(next->m_ownerData[1]);
    }
    // Done before the enabled flag is copied below, so the entry and the record both show a
    // contact kept disabled as disabled.
    if (contact.IsKeepDisabled())
        contact.SetEnabled(false);
    ContactEntry2D* entry = nullptr;
    ContactPointRecord2D* record = RecordOf(contact, entry, true);
    if (!record)
        return;
    b2Fixture* const* fixtures = record->fixtures;
    entry->enabled = record->enabled = contact.IsEnabled();
    b2WorldManifold world;
    contact.GetWorldManifold(&world);
    // The world's normal runs from its fixture A to B; the record's from the second collider to
    // the first.
    const bool aIsSecond = contact.GetFixtureA() == fixtures[1];
    // With A as the first collider and B to its right, the world's (1, 0) is stored as (-1, 0).
    record->normal = aIsSecond ? Vector2f(world.normal.x, world.normal.y) : Vector2f(-world.normal.x, -world.normal.y);
    record->pointCount = contact.GetManifold()->pointCount;
    for (int32_t i = 0; i < record->pointCount; ++i)
    {
        record->points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record->separations[i] = world.separations[i];
        // The second collider's velocity minus the first's: with the first at rest and the second
        // falling at 3, this is (0, -3).
        record->relativeVelocities[i] = VelocityAt(fixtures[1], record->points[i]) - VelocityAt(fixtures[0], record->points[i]);
    }
}

void ContactTable2D::PostSolve(b2Contact& contact, const b2ContactImpulse& impulse)
{
    ContactEntry2D* entry = nullptr;
    ContactPointRecord2D* record = RecordOf(contact, entry, false);
    if (!record)
        return;
    // Bounded by both counts: a record of two points and an impulse of one writes index 0 only.
    for (int32_t i = 0; i < record->pointCount && i < impulse.count; ++i)
    {
        record->normalImpulses[i] = impulse.normalImpulses[i];
        record->tangentImpulses[i] = impulse.tangentImpulses[i];
    }
}

void ContactTable2D::EndContact(b2Contact& contact)
{
    // Both flags go back to their defaults, so a disabling made for this touch does not carry over
    // to the next one.
    contact.SetKeepDisabled(false);
    contact.SetEnabled(true);
    b2Fixture* fixtures[2];
    int32_t children[2];
    ContactEntry2D* entry = FindOrdered(contact, fixtures, children);
    if (!entry)
        return;
    // Triggers are counted here too, although their records are not looked at below.
    --entry->touchingCount;
    if (!entry->trigger)
        if (ContactPointRecord2D* record = FindRecord(*entry, fixtures, children))
        {
            // An unreported entry keeps the record for its enter report.
            if (entry->state == kContactEntered || entry->state == kContactEnteredAndExited)
                record->ended = true;
            else
                entry->points.erase_swap_back(entry->points.begin() + (record - entry->points.begin()));
        }
    // The last contact of the pair has ended. An enter not yet reported becomes
    // entered-and-exited, so a touch shorter than the time between two Process calls still yields
    // both messages. With keep set the state waits, because the contacts may be about to come
    // back.
    if (entry->touchingCount <= 0 && !entry->keep)
    {
        if (entry->state == kContactEntered)
            entry->state = kContactEnteredAndExited;
        else if (entry->state == kContactStaying)
            entry->state = kContactExited;
    }
}

// Every erase of an entry goes through here, so that the colliders' entry counts stay true.
bool ContactTable2D::Erasing(ContactEntry2D& entry)
{
    entry.colliders[0]->AddContactEntryCount(-1);
    entry.colliders[1]->AddContactEntryCount(-1);
    // True is the visitor's answer that makes the map drop the entry, so returning this call's
    // result corrects the counts and erases in one step.
    return true;
}

// Visits the entries of one collider, or all of them when only is null. With callbacks off no
// report is built, but states still advance and ended entries are still erased.
void ContactTable2D::Process(const Collider2D* only, bool callbacks, dynamic_array<ContactReport2D>& reports)
{
    if (m_Map.IsEmpty() || (only && only->GetContactEntryCount() == 0))
        return;
    // Who hears a report is read through each collider and its game object: those are loaded
    // ahead of the visits, as the entries reach them in no order of their own.
    auto loadColliders = [](const ContactEntry2D& entry) {
        __builtin_prefetch(entry.colliders[0]);
        __builtin_prefetch(entry.colliders[1]);
    };
    auto loadObjects = [](const ContactEntry2D& entry) {
        for (const Collider2D* collider : entry.colliders)
            if (const GameObject* go = collider ? collider->GetGameObjectPtr() : nullptr)
            {
                __builtin_prefetch(go);
                __builtin_prefetch(reinterpret_cast<const char*>(go) + 64);
            }
    };
    m_Map.ForEachLookingAhead(loadColliders, loadObjects, [&](const ColliderPair2D& key, ContactEntry2D& entry) {
        if (!Names(key, only))
            return false;
        // A kept pair is settled by its count: if contacts came back it goes on as staying, with
        // no second enter, and at 0 it turns into an exit.
        if (entry.keep)
        {
            entry.keep = false;
            if (entry.touchingCount <= 0)
                entry.state = kContactExited;
        }
        // Who hears is asked first: it reads the colliders' objects only, while the awake test
        // looks up the bodies.
        const bool report = callbacks && AnyoneHears(entry) && (entry.state != kContactStaying || IsAwakeSide(entry, 0) || IsAwakeSide(entry, 1));
        if (report)
        {
            ContactReport2D& r = reports.emplace_back();
            r.colliders[0] = key.first;
            r.colliders[1] = key.second;
            r.rigidbodies[0] = entry.rigidbodies[0];
            r.rigidbodies[1] = entry.rigidbodies[1];
            r.state = entry.state;
            r.enabled = entry.enabled;
            r.trigger = entry.trigger;
            r.points.set_memory_label(kMemTempAlloc);
            // Copied before the clean-up below, so an enter report still has the points of
            // contacts that have already ended.
            r.points = entry.points;
        }
        // Records kept past their end for the enter report are dropped now. The walk runs
        // backwards because erase_swap_back fills the hole with the last record, which has been
        // checked by then.
        if (int32_t(entry.points.size()) != entry.touchingCount)
            for (size_t i = entry.points.size(); i-- > 0;)
                if (entry.points[i].ended)
                    entry.points.erase_swap_back(entry.points.begin() + i);
        switch (entry.state)
        {
            case kContactEntered:
                // The next Process sees an ongoing touch and reports a stay.
                entry.state = kContactStaying;
                return false;
            case kContactExited:
                return Erasing(entry);
            case kContactEnteredAndExited:
                // Without a report of its own, reports.back() would belong to another pair or not
                // exist.
                if (report)
                {
                    reports.back().state = kContactEntered;
                    // The exit is a full copy with the same points, made in a local because
                    // pushing can move the array that back() refers to. The enter stays ahead of
                    // it, so receivers hear them in that order.
                    ContactReport2D exit = reports.back();
                    exit.state = kContactExited;
                    reports.push_back(std::move(exit));
                }
                return Erasing(entry);
            default:
                return false;
        }
    });
}

// Sets every entry of the collider to staying, whatever it was, and marks it so that BeginContact
// and EndContact leave the state alone until the next Process. The touching counts still change
// meanwhile, and they decide the outcome there.
void ContactTable2D::Keep(const Collider2D& collider)
{
    if (collider.GetContactEntryCount() == 0)
        return;
    m_Map.ForEach([&](const ColliderPair2D& key, ContactEntry2D& entry) {
        if (key.Names(collider.GetInstanceID()))
        {
            entry.keep = true;
            entry.state = kContactStaying;
        }
        return false;
    });
}

void ContactTable2D::Forget(const Collider2D& collider)
{
    if (collider.GetContactEntryCount() == 0)
        return;
    // Erases without any report, so no exit message follows. Erasing runs only for entries that
    // name the collider, and it lowers the count of the other collider as well.
    m_Map.ForEach([&](const ColliderPair2D& key, ContactEntry2D& entry) { return key.Names(collider.GetInstanceID()) && Erasing(entry); });
}

void ContactTable2D::FillContactPoint(const ContactPointRecord2D& record, int32_t i, float sign, ContactPoint2D& p)
{
    p.point = record.points[i];
    // Direction and velocity depend on the side that looks, so (0, 1) becomes (0, -1) for the
    // second collider. Separation and impulses are copied unchanged.
    p.normal = record.normal * sign;
    p.relativeVelocity = record.relativeVelocities[i] * sign;
    p.separation = record.separations[i];
    p.normalImpulse = record.normalImpulses[i];
    p.tangentImpulse = record.tangentImpulses[i];
}

int32_t ContactTable2D::WriteContacts(const ContactEntry2D& entry, bool ownIsFirst, ContactPoint2D* out, int32_t capacity, int32_t written, bool& full)
{
    const int own = ownIsFirst ? 0 : 1, other = 1 - own;
    // Stored normals run from the second collider to the first, so with this sign the written
    // normal points toward the own collider on either side.
    const float sign = ownIsFirst ? 1.0f : -1.0f;
    for (const ContactPointRecord2D& record : entry.points)
    {
        // Records are written whole or not at all. With a capacity of 3 and two records of two
        // points, the first is written, full is set and 2 is returned. Since written comes in from
        // the caller, several entries can fill one array in turn.
        if (written + record.pointCount > capacity)
        {
            full = true;
            return written;
        }
        for (int32_t i = 0; i < record.pointCount; ++i)
        {
            ContactPoint2D& p = out[written++];
            FillContactPoint(record, i, sign, p);
            // The plain names take the opposite side and the "other" names the own side.
            p.collider = ColliderOf(record.fixtures[other])->GetInstanceID();
            p.otherCollider = ColliderOf(record.fixtures[own])->GetInstanceID();
            p.rigidbody = IdOfOwner(record.fixtures[other]);
            p.otherRigidbody = IdOfOwner(record.fixtures[own]);
            p.enabled = record.enabled ? 1 : 0;
        }
    }
    return written;
}

void FillCollision2D(const ContactReport2D& report, Collision2DValues& out)
{
    // A receiver that is not the second collider is taken as the first. The plain fields then
    // describe the opposite side, as in WriteContacts.
    const bool receivingIsSecond = report.receivingCollider == report.colliders[1];
    const int other = receivingIsSecond ? 0 : 1;
    out.collider = report.colliders[other];
    out.otherCollider = report.colliders[1 - other];
    out.rigidbody = report.rigidbodies[other];
    out.otherRigidbody = report.rigidbodies[1 - other];
    // An exit of a pair that stayed has no record left: its velocity is unknown, not garbage.
    const bool hasPoint = !report.points.empty() && report.points[0].pointCount > 0;
    // One velocity stands for the whole collision: that of the first point of the first record.
    const Vector2f stored = hasPoint ? report.points[0].relativeVelocities[0] : Vector2f(0.0f, 0.0f);
    // The stored value is second minus first, so turning it gives each receiver the other side's
    // velocity relative to its own. If the second falls onto a resting first at 3, the first reads
    // (0, -3) and the second (0, 3).
    out.relativeVelocity = receivingIsSecond ? stored * -1.0f : stored;
    out.enabled = report.enabled ? 1 : 0;
}
