#pragma once
// The manager's table of current contacts, fed by the world's listener callbacks during a step and
// turned into reports after it. Entries change state as their pairs begin and stop touching:
// entered, staying, exited, or entered and exited within one step; a rebuild of a collider's
// shapes keeps its entries (only the counts move) until the next processing.
// Threads: main thread only; the listener callbacks run inside the world's step.
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/Physics2DHashMap.h"

namespace Physics2DKit
{
class b2Contact;
struct b2ContactImpulse;
}

class Rigidbody2D;

class ContactTable2D
{
public:
    typedef Physics2DHashMap<ColliderPair2D, ContactEntry2D> Map;

    ContactTable2D();

    void BeginContact(Physics2DKit::b2Contact& contact);
    void EndContact(Physics2DKit::b2Contact& contact);
    void PreSolve(Physics2DKit::b2Contact& contact);
    void PostSolve(Physics2DKit::b2Contact& contact, const Physics2DKit::b2ContactImpulse& impulse);

    // Moves every entry (or those naming the collider) to its next state; with callbacks, the
    // reports of the entries that entered, exited or stay with an awake body are appended.
    void Process(const Collider2D* only, bool callbacks, dynamic_array<ContactReport2D>& reports);
    void Keep(const Collider2D& collider);
    void Forget(const Collider2D& collider);

    ContactEntry2D* Find(const Collider2D& a, const Collider2D& b);
    Map& GetMap() { return m_Map; }

    // The entry's records seen from the own side (first or second), appended as contact points
    // after the written ones while whole records fit; the first that does not fit sets full.
    // Answers the new number written.
    static int32_t WriteContacts(const ContactEntry2D& entry, bool ownIsFirst, ContactPoint2D* out, int32_t capacity, int32_t written, bool& full);

    // Point i of the record; normal and relative velocity turned by the sign (-1 seen from the
    // pair's second collider). The ids are the caller's.
    static void FillContactPoint(const ContactPointRecord2D& record, int32_t i, float sign, ContactPoint2D& point);

private:
    // The entry of the contact's pair with the contact's fixtures and child indices in the pair's
    // order; null when the pair has no entry.
    ContactEntry2D* FindOrdered(Physics2DKit::b2Contact& contact, Physics2DKit::b2Fixture* fixtures[2], int32_t children[2]);
    static bool Erasing(ContactEntry2D& entry);
    static ContactPointRecord2D* FindRecord(ContactEntry2D& entry, Physics2DKit::b2Fixture* const fixtures[2], const int32_t children[2]);
    // A contact remembers its entry and record from its last callback; recalled only while the
    // map has not been rebuilt and the record is still the contact's, in that entry.
    bool Recall(const Physics2DKit::b2Contact& contact, ContactEntry2D*& entry, ContactPointRecord2D*& record) const;
    void Remember(Physics2DKit::b2Contact& contact, ContactEntry2D* entry, ContactPointRecord2D* record) const;
    // The contact's record (and its entry), recalled or found; a missing record is appended when
    // creating. Null without an entry for the pair.
    ContactPointRecord2D* RecordOf(Physics2DKit::b2Contact& contact, ContactEntry2D*& entry, bool create);

    Map m_Map;
};
