#pragma once
// The base every joint kind derives from: two bodies, links into the world's joint list and into
// both bodies' joint-edge lists, and the solver contract the island calls once per step and
// iteration. Each kind is created from its own definition record, which begins with b2JointDef.
#include "External/Physics2DKit/TimeStep.h"

namespace Physics2DKit
{
class b2Body;
class b2BlockAllocator;
class b2Joint;

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11,
};

enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3,
};

// One joint end in a body's list.
struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

class b2Joint
{
public:
    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    const b2Joint* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetCollideConnected() const { return m_collideConnected; }
    // Both bodies are in the simulation.
    bool IsActive() const;

    // World anchors, and the reaction on bodyB at its anchor (accumulated impulse times inv_dt).
    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    virtual void Dump();
    // Kinds that keep world points move them.
    virtual void ShiftOrigin(const b2Vec2& newOrigin) { (void)newOrigin; }

    // The factory: the kind's record from the block allocator, or null for type 0, for 12 and
    // above, and for a kind that has no constructor in the kind table.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    // A record whose type is not 1 to 11, or has no kind, is not freed.
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    typedef b2Joint* CreateFcn(const b2JointDef* def, b2BlockAllocator* allocator);
    typedef void DestroyFcn(b2Joint* joint, b2BlockAllocator* allocator);
    // Replaces the kind table entry of a type 1 to 11 (null functions empty it). The table
    // starts filled with the eleven constraint kinds.
    static void SetKind(b2JointType type, CreateFcn* createFcn, DestroyFcn* destroyFcn);

    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the position error is within tolerance.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    b2JointType m_type;
    b2Joint* m_prev;
    b2Joint* m_next;
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    int32_t m_index;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    explicit b2Joint(const b2JointDef* def);
    virtual ~b2Joint() {}

    // Both bodies, with b2Body::SetAwake(true): the setters that change a motor, a limit or an
    // offset call it.
    void WakeBodies();

    // The Dump lines every kind shares: its header, the bodies by their dump numbers and the
    // collide flag; then the kind's own lines; then the creation line with the joint's number.
    void DumpBegin(const char* header) const;
    void DumpVec2(const char* name, const b2Vec2& value) const;
    void DumpFloat(const char* name, float value) const;
    void DumpBool(const char* name, bool value) const;
    void DumpEnd() const;
};
}
