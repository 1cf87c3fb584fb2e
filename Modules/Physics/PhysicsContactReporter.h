#pragma once
// What the scene reports during a step, turned into messages after it. While the kit fetches the
// step's results the reporter only copies the contact and trigger pairs into its own records;
// the dispatch after the step sends "OnTriggerEnter"/"Exit", "OnTriggerStay" for the pairs whose
// game objects want it, and "OnCollisionEnter"/"Exit"/"Stay" with a collision record to each side.
// Overlapping trigger pairs are remembered across steps; a pair is flagged when a collider or
// body goes away and erased at the end of the step, so a flagged entry is never read again.
// Threads: main thread only (the kit calls back on the thread that fetches the results).
#include <cstdint>
#include <map>
#include <utility>
#include "External/PhysicsKit/Scene.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class Collider;
class Rigidbody;

struct ContactPointRecord
{
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point;
    // Points from side B towards side A.
    Vector3f normal;
    float separation = 0.0f;
};

// One reported contact pair; the argument of the three collision messages. A receiver reads it
// through the accessors, which answer for the side named by view.
struct CollisionRecord
{
    int32_t events = 0;
    // 0: side A is reading, 1: side B.
    uint8_t view = 0;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse;
    // Velocity of A minus velocity of B.
    Vector3f relativeVelocity;
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    const ContactPointRecord* points = nullptr;

    Collider* ThisCollider() const { return view == 0 ? colliderA : colliderB; }
    Collider* OtherCollider() const { return view == 0 ? colliderB : colliderA; }
    Rigidbody* OtherBody() const { return view == 0 ? bodyB : bodyA; }
    // The other side's velocity relative to the reader.
    Vector3f RelativeVelocity() const { return view == 0 ? -relativeVelocity : relativeVelocity; }
    // The normal points away from the other side.
    Vector3f Normal(uint32_t index) const { return view == 0 ? points[index].normal : -points[index].normal; }
};

class PhysicsContactReporter : public pk::SimulationEventCallback
{
public:
    void onContact(const pk::ContactPairHeader& header, const pk::ContactPair* pairs, uint32_t count) override;
    void onTrigger(pk::TriggerPair* pairs, uint32_t count) override;
    void onConstraintBreak(pk::Joint** joints, uint32_t count) override;

    // Sends the step's messages with immediate destruction refused, then erases flagged pairs.
    void Dispatch();
    void ForgetPairsOf(const Collider* collider, const Rigidbody* body);
    void EnableStayFor(const Collider* collider, const Rigidbody* body);
    // Records and trigger pairs go, without messages.
    void Clear();

    size_t StayPairCount() const { return m_Stay.entries.size(); }
    size_t EnterPairCount() const { return m_Enter.entries.size(); }

private:
    typedef std::pair<const pk::Shape*, const pk::Shape*> PairKey;
    struct PairEntry
    {
        bool flagged = false;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    struct PairSet
    {
        std::map<PairKey, PairEntry> entries;
        dynamic_array<PairKey> removals;
        void Flag(const PairKey& key, PairEntry& entry);
        void Purge();
    };
    struct TriggerRecord
    {
        uint16_t status = 0;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };

    void DispatchTriggerEvents();
    void DispatchTriggerStay();
    void DispatchCollisionEvents();
    bool WantsTriggerStay(const Collider& trigger, const Collider& other) const;

    dynamic_array<CollisionRecord> m_Collisions;
    dynamic_array<ContactPointRecord> m_Points;
    dynamic_array<TriggerRecord> m_Triggers;
    PairSet m_Stay;
    PairSet m_Enter;
};

PhysicsContactReporter& GetPhysicsContactReporter();
void ForgetTriggerPairsOfCollider(const Collider& collider);
void ForgetTriggerPairsOfRigidbody(const Rigidbody& body);
void EnableTriggerStayForCollider(const Collider& collider);
void EnableTriggerStayForRigidbody(const Rigidbody& body);
