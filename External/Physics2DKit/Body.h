#pragma once
// A rigid body of the 2D world: transform, sweep over the current step, velocities, force and
// torque, mass properties, and the heads of its fixture, joint and contact lists.
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
class b2Body;
class b2Fixture;
class b2World;
class b2Contact;
class b2Joint;
struct b2ContactEdge;
struct b2JointEdge;
struct b2FixtureDef;

enum b2BodyType : int32_t
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2,
};

// The component that owns a dynamic body and whose mass settings override those of the shapes.
// A body without an owner keeps the mass its fixtures give it.
class b2BodyOwner
{
public:
    virtual ~b2BodyOwner() {}
    virtual bool UsesAutoMass() const = 0;
    virtual float GetMass() const = 0;
    // The clamped automatic mass written back.
    virtual void SetMass(float mass) = 0;
    virtual bool HasCustomCenterOfMass() const = 0;
    virtual b2Vec2 GetCustomCenterOfMass() const = 0;
    virtual bool HasCustomInertia() const = 0;
    virtual float GetCustomInertia() const = 0;
    // Called last by every mass reset: the owner re-applies its rotation and position freezes.
    virtual void UpdateConstraints(b2Body* body, bool keepJoints) = 0;
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    void* userData = nullptr;
    b2BodyOwner* owner = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
    };

    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body() {}
    b2Body(const b2Body&) = delete;
    b2Body& operator=(const b2Body&) = delete;

    // Null while the world is locked. The mass is reset only when asked and the density is positive.
    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass = true);
    b2Fixture* CreateFixture(const b2Shape* shape, float density);
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    // Mass, centre and inertia from the fixtures, then the owner's rules, then the owner is told.
    void ResetMassData();
    // Dynamic bodies only; ignored while locked. An inertia that would not stay positive about
    // the centre of mass leaves the body without rotational inertia rather than with an infinite
    // or negative inverse.
    void SetMassData(const b2MassData* data);
    void GetMassData(b2MassData* data) const;

    void SetTransform(const b2Vec2& position, float angle);
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }

    void SetLinearVelocity(const b2Vec2& v)
    {
        if (m_type == b2_staticBody)
            return;
        if (b2Dot(v, v) > 0.0f)
            SetAwake(true);
        m_linearVelocity = v;
    }
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetAngularVelocity(float w)
    {
        if (m_type == b2_staticBody)
            return;
        if (w * w > 0.0f)
            SetAwake(true);
        m_angularVelocity = w;
    }
    float GetAngularVelocity() const { return m_angularVelocity; }

    void ApplyForceToCenter(const b2Vec2& force, bool wake)
    {
        if (m_type != b2_dynamicBody)
            return;
        if (wake && (m_flags & e_awakeFlag) == 0)
            SetAwake(true);
        if (m_flags & e_awakeFlag)
            m_force += force;
    }
    void ApplyTorque(float torque, bool wake)
    {
        if (m_type != b2_dynamicBody)
            return;
        if (wake && (m_flags & e_awakeFlag) == 0)
            SetAwake(true);
        if (m_flags & e_awakeFlag)
            m_torque += torque;
    }

    float GetMass() const { return m_mass; }
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const { return b2Mul(m_xf, localPoint); }
    b2Vec2 GetWorldVector(const b2Vec2& localVector) const { return b2Mul(m_xf.q, localVector); }
    b2Vec2 GetLocalPoint(const b2Vec2& worldPoint) const { return b2MulT(m_xf, worldPoint); }
    b2Vec2 GetLocalVector(const b2Vec2& worldVector) const { return b2MulT(m_xf.q, worldVector); }

    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float damping) { m_linearDamping = damping; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float damping) { m_angularDamping = damping; }
    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }

    // Ignored while locked or unchanged. Static: asleep, still, without contacts.
    void SetType(b2BodyType type);
    b2BodyType GetType() const { return m_type; }

    void SetBullet(bool flag)
    {
        if (flag)
            m_flags |= e_bulletFlag;
        else
            m_flags &= ~e_bulletFlag;
    }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }

    void SetSleepingAllowed(bool flag)
    {
        if (flag)
            m_flags |= e_autoSleepFlag;
        else
        {
            m_flags &= ~e_autoSleepFlag;
            SetAwake(true);
        }
    }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }

    // Waking a body that is not static; any other request puts it to sleep, velocities, force and
    // torque cleared: a static body is never awake.
    void SetAwake(bool flag)
    {
        if (flag && m_type != b2_staticBody)
        {
            if ((m_flags & e_awakeFlag) == 0)
                m_sleepTime = 0.0f;
            m_flags |= e_awakeFlag;
            return;
        }
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
    }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }

    // Refused while the world is locked: a step walks the contacts and proxies this frees.
    void SetActive(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    // Refused while the world is locked, as it resets the mass and so calls the owner back.
    void SetFixedRotation(bool flag);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }

    b2Fixture* GetFixtureList() { return m_fixtureList; }
    const b2Fixture* GetFixtureList() const { return m_fixtureList; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2Body* GetNext() { return m_next; }
    const b2Body* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    b2BodyOwner* GetOwner() const { return m_owner; }
    b2World* GetWorld() { return m_world; }
    const b2World* GetWorld() const { return m_world; }

    // False for two static bodies and for bodies joined by a joint that forbids it.
    bool ShouldCollide(const b2Body* other) const;

    void Dump();

    // Used by the world and the solvers.
    void SynchronizeFixtures();
    void SynchronizeTransform()
    {
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    // Puts the body at fraction alpha of its sweep, as the start of the remaining step.
    void Advance(float alpha)
    {
        m_sweep.Advance(alpha);
        m_sweep.c = m_sweep.c0;
        m_sweep.a = m_sweep.a0;
        SynchronizeTransform();
    }
    // Destroys every contact of the body and empties its list.
    void DestroyContacts();

    b2BodyType m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    void* m_userData;
    b2BodyOwner* m_owner;
};
}
