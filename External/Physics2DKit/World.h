#pragma once
// The root of the 2D simulation: it owns the memory of its bodies, fixtures, shapes, contacts
// and joints, keeps the body and joint lists, owns the contact manager with the broad-phase and
// advances the simulation one fixed step at a time. Not thread-safe: every call runs on the
// thread that steps it. While a step runs the world is locked and structural changes are refused.
#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/ContactManager.h"
#include "External/Physics2DKit/StackAllocator.h"
#include "External/Physics2DKit/TimeStep.h"

namespace Physics2DKit
{
class b2Draw;
struct b2Color;
class b2DestructionListener;
class b2QueryCallback;
class b2ProxyQueryCallback;
class b2RayCastCallback;
struct b2JointDef;

class b2World
{
public:
    enum
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004,
    };

    explicit b2World(const b2Vec2& gravity);
    // Frees everything the world holds; no listener is called.
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }
    void SetDebugDraw(b2Draw* debugDraw) { m_debugDraw = debugDraw; }

    // Null while locked.
    b2Body* CreateBody(const b2BodyDef* def);
    // Its joints (each told to the destruction listener), contacts and fixtures go with it.
    void DestroyBody(b2Body* body);
    // Null while locked or for a kind that cannot be built. Wakes neither body.
    b2Joint* CreateJoint(const b2JointDef* def);
    // Wakes both bodies. The gear joints coupling a revolute or prismatic joint are destroyed
    // first, each told to the destruction listener.
    void DestroyJoint(b2Joint* joint);

    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    void ClearForces();

    // Fixtures whose fat boxes overlap aabb; false from the callback ends the query.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    b2Body* GetBodyList() { return m_bodyList; }
    const b2Body* GetBodyList() const { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }

    // Disallowing sleep wakes every body (static ones stay asleep).
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    void SetWarmStarting(bool flag) { m_warmStarting = flag; }
    bool GetWarmStarting() const { return m_warmStarting; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    bool GetContinuousPhysics() const { return m_continuousPhysics; }
    // One time-of-impact event per step; the next step resumes the events before solving again.
    void SetSubStepping(bool flag) { m_subStepping = flag; }
    bool GetSubStepping() const { return m_subStepping; }

    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    int32_t GetTreeHeight() const { return m_contactManager.m_broadPhase.GetTreeHeight(); }
    int32_t GetTreeBalance() const { return m_contactManager.m_broadPhase.GetTreeBalance(); }
    float GetTreeQuality() const { return m_contactManager.m_broadPhase.GetTreeQuality(); }

    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    b2Vec2 GetGravity() const { return m_gravity; }
    bool IsLocked() const { return (m_flags & e_locked) == e_locked; }
    void SetAutoClearForces(bool flag)
    {
        if (flag)
            m_flags |= e_clearForces;
        else
            m_flags &= ~e_clearForces;
    }
    bool GetAutoClearForces() const { return (m_flags & e_clearForces) == e_clearForces; }

    // Ignored while locked.
    void ShiftOrigin(const b2Vec2& newOrigin);
    const b2ContactManager& GetContactManager() const { return m_contactManager; }
    b2ContactManager& GetContactManager() { return m_contactManager; }
    const b2Profile& GetProfile() const { return m_profile; }
    float GetInverseLastStep() const { return m_inv_dt0; }

    // Writes the world as construction code through b2Log; nothing while locked.
    void Dump();
    // Draws what the debug-draw object's flags ask for; nothing without one.
    void DrawDebugData();

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    b2DestructionListener* m_destructionListener;
    b2Draw* m_debugDraw;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;
    bool m_stepComplete;
    b2Profile m_profile;
    // Sensor fixtures of the world's bodies: without any, a step skips its sensor refresh walk.
    int32_t m_sensorFixtureCount;
    // Gear joints in the world: without any, destroying a joint looks for no gear coupling it.
    int32_t m_gearJointCount;

private:
    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);
    // Flags every contact between the two bodies for the filters at the next collision pass.
    void FlagContactsForFiltering(b2Body* bodyA, b2Body* bodyB);
    void DestroyGearsCoupling(b2Joint* joint);
    void DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color);
    void DrawJoint(b2Joint* joint);
};
}
