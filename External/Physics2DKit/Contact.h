#pragma once
// A contact joins two fixture children whose fat boxes overlap and that the filters allow. It
// keeps the manifold between steps (the warm-starting memory), knows whether the shapes touch,
// carries the mixed friction and restitution and reports begin, end and pre-solve events. One
// class per pair of shape kinds evaluates the manifold; a 5 x 5 registry picks it.
#include <cstdint>
#include "External/Physics2DKit/Fixture.h"

namespace Physics2DKit
{
class b2Contact;
class b2ContactListener;

// One entry of a body's contact list.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

// One cell of the registry. A mirror cell (primary false) holds the class of the swapped kinds,
// which is created with the fixtures swapped.
struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    bool primary;
};

// sqrt(frictionA * frictionB): either fixture at 0 makes the pair slide freely.
inline float b2MixFriction(float friction1, float friction2)
{
    return std::sqrt(friction1 * friction2);
}
// The bouncier of the two.
inline float b2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

class b2Contact
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_touchingFlag = 0x0002,
        e_enabledFlag = 0x0004,
        e_filterFlag = 0x0008,
        e_toiFlag = 0x0020,
        // The effector-disabled flag: set by the owner, it keeps the contact disabled across
        // updates until the owner clears it.
        e_keepDisabledFlag = 0x0040,
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() {}

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;

    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    // Clearing it skips the contact for the current step only, unless it is kept disabled.
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~e_enabledFlag;
    }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetKeepDisabled(bool flag)
    {
        if (flag)
            m_flags |= e_keepDisabledFlag;
        else
            m_flags &= ~e_keepDisabledFlag;
    }
    bool IsKeepDisabled() const { return (m_flags & e_keepDisabledFlag) != 0; }

    b2Contact* GetNext() { return m_next; }
    const b2Contact* GetNext() const { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    const b2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32_t GetChildIndexA() const { return m_indexA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    const b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexB() const { return m_indexB; }

    void SetFriction(float friction) { m_friction = friction; }
    float GetFriction() const { return m_friction; }
    void ResetFriction() { m_friction = b2MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction); }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    float GetRestitution() const { return m_restitution; }
    void ResetRestitution() { m_restitution = b2MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution); }
    // Conveyor speed along the tangent, for the friction solver.
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }
    float GetTangentSpeed() const { return m_tangentSpeed; }

    // Fills the registry. The 2D physics module calls it once at start-up, before any world
    // exists; calling it again changes nothing.
    static void InitializeRegisters();
    static bool RegistersInitialized();
    // Null when the kinds have no contact class (edge and chain against each other), or before
    // the registry is filled. Fixture A of the result always has the kind its class names first.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    // Wakes both bodies when the contact had points and neither fixture is a sensor.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    // The narrow phase of one contact: manifold, touching state, warm-starting memory, events.
    void Update(b2ContactListener* listener);

    uint32_t m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    b2Manifold m_manifold;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
    // The listener owner's own: what it found for this contact in one callback, to spare finding
    // it again in the next, and the stamp that says whether that is still where it was. The kit
    // only clears them when the contact is made.
    void* m_ownerData[2];
    uint64_t m_ownerStamp;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);

private:
    static void AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA, b2Shape::Type typeB);
};
}
