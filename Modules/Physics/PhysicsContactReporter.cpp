/*
 * Gathers contact and trigger reports from the kit and turns them into messages later, when
 * Dispatch runs. Trigger pairs outlive a dispatch in two maps keyed by their shapes: m_Stay for
 * pairs with a receiver of OnTriggerStay, m_Enter for pairs that had none when they began. Entries
 * are first flagged and only erased by Purge after the messages, so receivers can end pairs while
 * the maps are in use. Collision records and their points last for one dispatch.
 */
#include "Modules/Physics/PhysicsContactReporter.h"

#include "Modules/Physics/JointBreaks.h"

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Object.h"

namespace
{
PhysicsContactReporter s_Reporter;

Rigidbody* BodyOf(const pk::RigidActor* actor) { return actor ? static_cast<Rigidbody*>(actor->userData) : nullptr; }

Vector3f VelocityOf(const pk::RigidActor* actor)
{
    // Only dynamic actors are asked for a velocity; a static or absent one counts as standing
    // still.
    return actor && actor->isDynamic() ? FromKit(static_cast<const pk::RigidDynamic*>(actor)->getLinearVelocity()) : Vector3f();
}

// The game object of the collider's body, or of the collider itself when it has none.
GameObject* BodyObjectOf(const Collider& collider)
{
    Rigidbody* body = collider.GetRigidbody();
    return body ? body->GetGameObjectPtr() : collider.GetGameObjectPtr();
}

void Send(GameObject* target, const MessageIdentifier& message, void* argument, const RTTI* type)
{
    if (!target)
        return;
    MessageData data(type, argument);
    target->SendMessageAny(message, data);
}

// Tells each side about the other without sending the same object the message twice for one side.
// If a is a lone trigger and b a plain collider on a child of body P, a's object hears of b and P
// hears of a, while the child hears nothing: its own object is told only when b is a trigger as
// well.
void SendTriggerMessage(Collider& a, Collider& b, const MessageIdentifier& message)
{
    GameObject* objectA = a.GetGameObjectPtr();
    GameObject* objectB = b.GetGameObjectPtr();
    GameObject* bodyObjectA = BodyObjectOf(a);
    GameObject* bodyObjectB = BodyObjectOf(b);
    const RTTI* type = Collider::GetTypeStatic();
    Send(objectA, message, &b, type);
    Send(bodyObjectB, message, &a, type);
    if (objectB != bodyObjectB && b.GetIsTrigger())
        Send(objectB, message, &a, type);
    if (objectA != bodyObjectA)
        Send(bodyObjectA, message, &b, type);
}

// Immediate destruction is refused while the messages run: a receiver must not free what the
// dispatch still walks.
class DestroyGuardScope
{
public:
    // The earlier flags are kept and put back, so a guard bit that was already set survives the
    // end of this scope.
    DestroyGuardScope() : m_Old(SetDestroyGuardFlags(GetDestroyGuardFlags() | kDestroyGuardPhysicsOrAnimationCallback)) {}
    ~DestroyGuardScope() { SetDestroyGuardFlags(m_Old); }

private:
    uint32_t m_Old;
};
} // namespace

PhysicsContactReporter& GetPhysicsContactReporter() { return s_Reporter; }
void ForgetTriggerPairsOfCollider(const Collider& collider) { s_Reporter.ForgetPairsOf(&collider, nullptr); }
void ForgetTriggerPairsOfRigidbody(const Rigidbody& body) { s_Reporter.ForgetPairsOf(nullptr, &body); }
void EnableTriggerStayForCollider(const Collider& collider) { s_Reporter.EnableStayFor(&collider, nullptr); }
void EnableTriggerStayForRigidbody(const Rigidbody& body) { s_Reporter.EnableStayFor(nullptr, &body); }

// Marks a pair as ended but leaves it in the map, so references and iterators held by callers stay
// valid. The early return keeps a pair from being queued again while it is still flagged.
void PhysicsContactReporter::PairSet::Flag(const PairKey& key, PairEntry& entry)
{
    if (entry.flagged)
        return;
    entry.flagged = true;
    removals.push_back(key);
}

void PhysicsContactReporter::PairSet::Purge()
{
    for (const PairKey& key : removals)
    {
        auto found = entries.find(key);
        // A queued key may have come back to life: if a pair ends and is found again before the
        // purge, its flag is cleared and the entry must stay. A key queued twice is simply not
        // found the second time.
        if (found != entries.end() && found->second.flagged)
            entries.erase(found);
    }
    removals.clear();
}

void PhysicsContactReporter::onContact(const pk::ContactPairHeader& header, const pk::ContactPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const pk::ContactPair& pair = pairs[i];
        Collider* colliderA = pair.shapes[0] ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        Collider* colliderB = pair.shapes[1] ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        if (!colliderA || !colliderB)
            continue;
        CollisionRecord& record = m_Collisions.emplace_back();
        // The impulse is summed with += below, so the record has to start from its defaults.
        record = CollisionRecord();
        record.events = pair.events;
        record.bodyA = BodyOf(header.actors[0]);
        record.bodyB = BodyOf(header.actors[1]);
        record.colliderA = colliderA;
        record.colliderB = colliderB;
        // An index, because m_Points may move as it grows; DispatchCollisionEvents turns it into a
        // pointer. With 4 points in the first pair and 2 in the second, the records start at 0 and
        // 4.
        record.firstPoint = uint32_t(m_Points.size());
        if (pair.contactCount > 0)
        {
            // The kit keeps the pair's points until its next step: they are read in place.
            const uint32_t written = pair.contactCount;
            const size_t first = m_Points.size();
            m_Points.resize_uninitialized(first + written);
            for (uint32_t p = 0; p < written; ++p)
            {
                const pk::ContactPairPoint& in = pair.points[p];
                ContactPointRecord& out = m_Points[first + p];
                out.colliderA = colliderA;
                out.colliderB = colliderB;
                out.point = FromKit(in.position);
                out.normal = FromKit(in.normal);
                out.separation = in.separation;
                // Adds up the impulses of all points to give the total for the pair.
                record.impulse += FromKit(in.impulse);
            }
            record.pointCount = written;
        }
        // Velocity of A minus that of B, read when the contact is reported: A at (3, 0, 0) against
        // a static B gives (3, 0, 0).
        record.relativeVelocity = VelocityOf(header.actors[0]) - VelocityOf(header.actors[1]);
    }
}

void PhysicsContactReporter::onTrigger(pk::TriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const pk::TriggerPair& pair = pairs[i];
        TriggerRecord record;
        record.status = pair.status;
        if (pair.flags & (pk::kRemovedTriggerShape | pk::kRemovedOtherShape))
        {
            // A shape that left may belong to a collider already freed: only a pair still known
            // and not yet flagged has colliders that are alive.
            const PairKey key(pair.triggerShape, pair.otherShape);
            PairEntry* entry = nullptr;
            for (PairSet* set : {&m_Stay, &m_Enter})
            {
                // Only the shape addresses are used for the lookup; the shapes are not read. Both
                // sets are searched because EnableStayFor can leave a pair in each, and both
                // entries name the same colliders.
                auto found = set->entries.find(key);
                if (found == set->entries.end() || found->second.flagged)
                    continue;
                // Flagging at once means a second removal report for the same pair finds nothing
                // and adds no second exit.
                set->Flag(key, found->second);
                entry = &found->second;
            }
            if (!entry)
                continue;
            record.trigger = entry->trigger;
            record.other = entry->other;
        }
        else
        {
            record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            record.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        if (record.trigger && record.other)
            m_Triggers.push_back(record);
    }
}

// Asks the four objects that SendTriggerMessage can address; one with a handler is enough to put
// the pair in the stay set.
bool PhysicsContactReporter::WantsTriggerStay(const Collider& trigger, const Collider& other) const
{
    auto wants = [](GameObject* go) { return go && Collider::MaskHolds(go->GetSupportedMessages(), kOnTriggerStay); };
    return wants(trigger.GetGameObjectPtr()) || wants(other.GetGameObjectPtr()) || wants(BodyObjectOf(trigger)) || wants(BodyObjectOf(other));
}

void PhysicsContactReporter::DispatchTriggerEvents()
{
    // Sending may change the list's owner state but never the list: the kit reports only inside
    // the fetch of results.
    for (size_t i = 0; i < m_Triggers.size(); ++i)
    {
        const TriggerRecord record = m_Triggers[i];
        pk::Shape* triggerShape = record.trigger->GetShape();
        pk::Shape* otherShape = record.other->GetShape();
        // A collider may have lost its shape since the report, and without both shapes there is no
        // key for the pair.
        if (!triggerShape || !otherShape)
            continue;
        const PairKey key(triggerShape, otherShape);
        if (record.status == pk::kPairNotifyTouchFound)
        {
            PairSet& set = WantsTriggerStay(*record.trigger, *record.other) ? m_Stay : m_Enter;
            PairEntry& entry = set.entries[key];
            // Revives an entry that was flagged earlier but not yet purged.
            entry.flagged = false;
            entry.trigger = record.trigger;
            entry.other = record.other;
            // Sent after the entry is filled in, so a receiver that makes the reporter forget the
            // collider finds this pair and flags it.
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerEnter);
        }
        else
        {
            // The pair can be in both sets, and flagging it before the message keeps the stay pass
            // of this dispatch from sending for it.
            for (PairSet* set : {&m_Stay, &m_Enter})
            {
                auto found = set->entries.find(key);
                if (found != set->entries.end())
                    set->Flag(key, found->second);
            }
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerExit);
        }
    }
    m_Triggers.clear();
}

void PhysicsContactReporter::DispatchTriggerStay()
{
    // Receivers may add to the stay set (a new "OnTriggerStay" handler): the keys are taken first.
    dynamic_array<PairKey> keys(kMemTempAlloc);
    for (const auto& [key, entry] : m_Stay.entries)
        if (!entry.flagged)
            keys.push_back(key);
    for (const PairKey& key : keys)
    {
        // Looked up again for each key, since an earlier receiver may have ended the pair.
        auto found = m_Stay.entries.find(key);
        if (found == m_Stay.entries.end() || found->second.flagged)
            continue;
        PairEntry& entry = found->second;
        // A collider that has replaced its shape no longer matches the key; the old pair is
        // dropped instead of being reported for the new shape.
        if (entry.trigger->GetShape() == key.first && entry.other->GetShape() == key.second)
            SendTriggerMessage(*entry.trigger, *entry.other, kOnTriggerStay);
        else
            m_Stay.Flag(key, entry);
    }
}

void PhysicsContactReporter::DispatchCollisionEvents()
{
    // Runs parallel to the events array below, so both must keep the same order.
    const MessageIdentifier* messages[3] = {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay};
    const int32_t events[3] = {pk::kPairNotifyTouchFound, pk::kPairNotifyTouchLost, pk::kPairNotifyTouchPersists};
    // The pointers are set only now, when m_Points has stopped growing.
    for (CollisionRecord& record : m_Collisions)
        record.points = m_Points.data() + record.firstPoint;
    const RTTI* type = GetCollisionMessageParameterType();
    for (size_t i = 0; i < m_Collisions.size(); ++i)
    {
        CollisionRecord& record = m_Collisions[i];
        for (int e = 0; e < 3; ++e)
        {
            // The events are bits, so one record can lead to several messages: found and lost
            // together send enter, then exit.
            if ((record.events & events[e]) == 0)
                continue;
            // Both sides receive the same record, and view tells whose side it is read from, so it
            // has to be set before each send.
            record.view = 0;
            Send(record.bodyA ? record.bodyA->GetGameObjectPtr() : record.colliderA->GetGameObjectPtr(), *messages[e], &record, type);
            record.view = 1;
            Send(record.bodyB ? record.bodyB->GetGameObjectPtr() : record.colliderB->GetGameObjectPtr(), *messages[e], &record, type);
        }
    }
    // The messages point into these arrays, so they are emptied only after the last send.
    m_Collisions.clear();
    m_Points.clear();
}

void PhysicsContactReporter::Dispatch()
{
    {
        DestroyGuardScope guard;
        // Enter and exit go before stay: a pair found in this step gets its enter first and can
        // get a stay in the same dispatch, while one that has ended gets none.
        DispatchTriggerEvents();
        DispatchTriggerStay();
        DispatchCollisionEvents();
    }
    // By now no dispatch loop holds an iterator or reference into the maps, so flagged entries can
    // be erased.
    m_Stay.Purge();
    m_Enter.Purge();
    // Broken joints go after the contact messages, outside the guard: each is destroyed.
    DispatchJointBreaks();
}

void PhysicsContactReporter::onConstraintBreak(pk::Joint** joints, uint32_t count) { CollectJointBreaks(joints, count); }

// Flags the pairs of one collider or, when collider is null, those of one body. The body is
// matched through each collider's current Rigidbody, so the call must come while the colliders
// still refer to it. No exit message is sent from here.
void PhysicsContactReporter::ForgetPairsOf(const Collider* collider, const Rigidbody* body)
{
    for (PairSet* set : {&m_Stay, &m_Enter})
        for (auto& [key, entry] : set->entries)
        {
            // The test also protects the lines below: the colliders of a flagged pair may already
            // be freed and must not be read.
            if (entry.flagged)
                continue;
            const bool match = collider ? (entry.trigger == collider || entry.other == collider)
                                        : (entry.trigger->GetRigidbody() == body || entry.other->GetRigidbody() == body);
            if (match)
                set->Flag(key, entry);
        }
}

// Lets pairs that are already touching receive stay messages once a handler appears. Each matching
// pair is copied into m_Stay and also stays in m_Enter, which is why the end of a touch flags both
// sets.
void PhysicsContactReporter::EnableStayFor(const Collider* collider, const Rigidbody* body)
{
    for (const auto& [key, entry] : m_Enter.entries)
    {
        if (entry.flagged)
            continue;
        const bool match = collider ? (entry.trigger == collider || entry.other == collider)
                                    : (entry.trigger->GetRigidbody() == body || entry.other->GetRigidbody() == body);
        if (!match)
            continue;
        // Inserting here is allowed because the loop walks m_Enter, not m_Stay. During a stay pass
        // the new pair waits for the next dispatch, as the keys were taken beforehand.
        PairEntry& stay = m_Stay.entries[key];
        stay.flagged = false;
        stay.trigger = entry.trigger;
        stay.other = entry.other;
    }
}

// Erases everything at once, without flags or exit messages, so it must not be called while
// Dispatch is sending.
void PhysicsContactReporter::Clear()
{
    m_Collisions.clear();
    m_Points.clear();
    m_Triggers.clear();
    m_Stay.entries.clear();
    m_Stay.removals.clear();
    m_Enter.entries.clear();
    m_Enter.removals.clear();
}
