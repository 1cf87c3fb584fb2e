/*
 * Keeps a body's mass, transform, fixtures and contacts consistent with one another and with the
 * world's broad phase. Fixtures live in the world's block allocator; adding or removing one, or
 * changing the type or fixed rotation, can lead to ResetMassData, which sums the shapes and then
 * lets the owner override the result. Fixtures are given proxies here only while the body is
 * active, and changes to the lists, type or mass setup are refused while the world is locked. The
 * sweep holds the centre of mass at the start and end of a step, and SynchronizeFixtures rebuilds
 * the starting transform from it.
 */
#include "External/Physics2DKit/Body.h"

#include <cmath>
#include <new>

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/World.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
namespace
{
// The range the owner's mass settings keep.
constexpr float kMinOwnerMass = 0.0001f;
constexpr float kMaxOwnerMass = 1000000.0f;

// The owner's mass as a divisor: its setter keeps it in range, but a value that is not positive
// and finite would give an infinite or negative inverse mass, so it counts as 1.
float UsableOwnerMass(float mass)
{
    // NaN fails the first comparison, so it also ends up as 1.
    return mass > 0.0f && std::isfinite(mass) ? mass : 1.0f;
}
}

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_islandIndex = 0;
    m_xf.p = def->position;
    m_xf.q.Set(def->angle);

    // Without fixtures the centre of mass is the body origin, so both ends of the sweep start
    // there.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;

    m_type = def->type;
    if (m_type == b2_dynamicBody)
    {
        // A dynamic body has unit mass until its fixtures are counted, so its inverse mass is
        // finite and not zero.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = def->userData;
    m_owner = def->owner;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        // The next edge is read first, because destroying the contact may take its edges with it.
        b2ContactEdge* gone = edge;
        edge = edge->next;
        m_world->m_contactManager.Destroy(gone->contact);
    }
    m_contactList = nullptr;
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;
    m_type = type;
    // The type must already be stored, since the reset branches on it.
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        // With the sweep's start moved to its end, the fixtures are synchronized for a body at
        // rest and their bounds cover no leftover motion.
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    SetAwake(true);
    m_force.SetZero();
    m_torque = 0.0f;

    // Which pairs may collide depends on the type (ShouldCollide refuses two static bodies), so
    // contacts made under the old type cannot be kept.
    DestroyContacts();

    // New pairs are looked for at the next step.
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;
    // A chain needs one segment: with fewer than two vertices it has no child to give a proxy.
    if (def->shape == nullptr || def->shape->GetChildCount() < 1)
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    // DestroyFixture undoes this by hand: it runs the destructor and frees with the same sizeof,
    // which the allocator needs to find the block's size class.
    b2Fixture* fixture = new (allocator->Allocate(sizeof(b2Fixture))) b2Fixture;
    fixture->Create(allocator, this, def);

    // Fixtures added to an inactive body get their proxies later, from SetActive.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    if (fixture->m_isSensor)
        ++m_world->m_sensorFixtureCount;
    // New contacts are looked for before the next narrow phase.
    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

b2Fixture* b2Body::CreateFixture(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(&def, true);
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked())
        return;
    DebugAssert(fixture->m_body == this);

    // Walking the address of each link lets the head of the list be unlinked the same way as a
    // later node. A fixture that is not in this list leaves the body unchanged.
    b2Fixture** node = &m_fixtureList;
    bool found = false;
    while (*node)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            found = true;
            break;
        }
        node = &(*node)->m_next;
    }
    if (!found)
        return;

    // Contacts point at the fixture, so those that use it must go before it is freed. The edge is
    // advanced before its contact is destroyed.
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        edge = edge->next;
        if (c->GetFixtureA() == fixture || c->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    if (fixture->m_isSensor)
        --m_world->m_sensorFixtureCount;
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->Destroy(allocator);
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));
    --m_fixtureCount;

    // Unlike in CreateFixture, the density is not looked at: removing a massless fixture also
    // resets the mass.
    if (resetMass)
        ResetMassData();
}

void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    // These bodies keep zero mass and zero inverses, which the solvers read as immovable by
    // forces. The return also skips the owner, so its mass rules and UpdateConstraints apply to
    // dynamic bodies only.
    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    b2Vec2 localCenter = b2Vec2_zero;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->GetShape()->ComputeMass(&massData, f->m_density);
        f->m_massData = massData;
        m_mass += massData.mass;
        // Centres are summed weighted by mass and divided by the total below: mass 1 at x = 0 and
        // mass 3 at x = 2 give 6 / 4 = 1.5.
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        // With no mass from the fixtures, a dynamic body counts as 1, which avoids a division by
        // zero and still lets forces move it.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    b2BodyOwner* owner = m_owner;
    if (owner == nullptr)
    {
        // Without an owner the shapes' mass stands.
        if (m_I > 0.0f && (m_flags & e_fixedRotationFlag) == 0)
        {
            // The summed inertia is about the body origin; the parallel axis theorem moves it to
            // the centre of mass. With mass 4, centre at distance 1.5 and inertia 13, it becomes
            // 13 - 4 * 2.25 = 4. The floor below keeps rounding from giving a zero or negative
            // value to invert.
            m_I -= m_mass * b2Dot(localCenter, localCenter);
            m_I = b2Max(m_I, b2_epsilon);
            m_invI = 1.0f / m_I;
        }
        else
        {
            m_I = 0.0f;
            m_invI = 0.0f;
        }
    }
    else
    {
        if (owner->UsesAutoMass())
        {
            m_mass = b2Clamp(m_mass, kMinOwnerMass, kMaxOwnerMass);
            // The clamped mass is written back before GetMass is read below, so the owner has the
            // last word on the value used.
            owner->SetMass(m_mass);
        }
        const float ownerMass = UsableOwnerMass(owner->GetMass());
        if (m_flags & e_fixedRotationFlag)
        {
            m_mass = ownerMass;
            m_invMass = 1.0f / m_mass;
            // A zero inverse inertia means that no torque or contact can turn the body.
            m_I = 0.0f;
            m_invI = 0.0f;
        }
        else if (m_I > 0.0f)
        {
            // The shift needs the mass from before the owner's replaces it. The inertia is then
            // scaled by the ratio of the two: mass 4 with inertia 3 and an owner mass of 8 give 3
            // * (8 / 4) = 6. A custom inertia is taken unscaled.
            const float shiftMass = m_mass;
            m_I -= shiftMass * b2Dot(localCenter, localCenter);
            m_I = b2Max(m_I, b2_epsilon);
            m_mass = ownerMass;
            m_I = owner->HasCustomInertia() ? owner->GetCustomInertia() : m_I * (ownerMass / shiftMass);
            m_invMass = 1.0f / m_mass;
            m_invI = m_I > 0.0f ? 1.0f / m_I : 0.0f;
        }
        else
        {
            // No fixture supplied inertia, so there is nothing to shift or scale; 1 keeps the body
            // able to rotate. A custom value of zero or less gives a zero inverse and stops
            // rotation.
            m_I = owner->HasCustomInertia() ? owner->GetCustomInertia() : 1.0f;
            m_mass = ownerMass;
            m_invMass = 1.0f / m_mass;
            m_invI = m_I > 0.0f ? 1.0f / m_I : 0.0f;
        }
        // The inertia above has already been shifted with the fixtures' centre, and replacing the
        // centre here does not change it.
        if (owner->HasCustomCenterOfMass())
            localCenter = owner->GetCustomCenterOfMass();
    }

    // The centre of mass moves; the velocity of the new centre follows from the rotation.
    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    // Adds the angular velocity crossed with the shift of the centre: at 2 rad/s, a shift of (1,
    // 0) adds (0, 2).
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    // Comes after the mass, centre and velocity are final, so the owner sees the finished state if
    // it calls back into the body.
    if (owner)
        owner->UpdateConstraints(this, false);
}

// The owner is not consulted, and the values last only until the next ResetMassData, which
// computes them again from the fixtures.
void b2Body::SetMassData(const b2MassData* massData)
{
    if (m_world->IsLocked() || m_type != b2_dynamicBody)
        return;

    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;

    m_mass = massData->mass;
    if (m_mass <= 0.0f)
        m_mass = 1.0f;
    m_invMass = 1.0f / m_mass;

    if (massData->I > 0.0f && (m_flags & e_fixedRotationFlag) == 0)
    {
        // The given inertia is about the body origin: I = 10, mass 2 and centre (1, 0) store 10 -
        // 2 * 1 = 8.
        const float inertia = massData->I - m_mass * b2Dot(massData->center, massData->center);
        // An inertia not above the centre's own share would give an infinite or negative inverse.
        if (inertia > 0.0f)
        {
            m_I = inertia;
            m_invI = 1.0f / m_I;
        }
    }

    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = massData->center;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);
}

void b2Body::GetMassData(b2MassData* data) const
{
    data->mass = m_mass;
    // Adds back what SetMassData subtracts, so the result is about the body origin again: 8 + 2 *
    // 1 = 10.
    data->I = m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter);
    data->center = m_sweep.localCenter;
    data->area = 0.0f;
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    // One joint that forbids collision is enough, even if another joint between the same bodies
    // allows it.
    for (const b2JointEdge* edge = m_jointList; edge; edge = edge->next)
        if (edge->other == other && !edge->joint->m_collideConnected)
            return false;
    return true;
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;
    m_xf.q.Set(angle);
    m_xf.p = position;
    // The centre is computed from the new transform, so m_xf must be set first. Giving both ends
    // of the sweep the same values makes this a jump, with no motion in between.
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // The sweep stores the centre of mass, so the origin is found by taking off the rotated local
    // centre: c0 = (3, 0), angle 0 and local centre (1, 0) give (2, 0). The end transform is m_xf,
    // which must already match the sweep's end.
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SetActive(bool flag)
{
    // Tested before the lock, so a request that changes nothing does not assert during a step.
    if (flag == IsActive())
        return;
    if (m_world->IsLocked())
    {
        DebugAssert(false && "SetActive during a step");
        return;
    }

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
        // Contacts are created at the next step.
    }
    else
    {
        // The fixtures stay in the list but lose their proxies, so the broad phase cannot pair
        // them until the body is active again.
        m_flags &= ~e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->DestroyProxies(broadPhase);
        DestroyContacts();
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    const bool status = (m_flags & e_fixedRotationFlag) == e_fixedRotationFlag;
    if (status == flag)
        return;
    if (m_world->IsLocked())
    {
        DebugAssert(false && "SetFixedRotation during a step");
        return;
    }
    // The flag changes before ResetMassData calls the owner, so an owner that sets the same value
    // again returns at the check above instead of recursing.
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    // Cleared before the reset, so a shift of the centre of mass there adds no linear velocity.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

// Writes C++ source that recreates the body and its fixtures. The island index serves as the
// body's number in that source, so the caller must have numbered the bodies first. Mass data,
// owner and user data are not written.
void b2Body::Dump()
{
    const int32_t bodyIndex = m_islandIndex;
    b2Log("{\n");
    b2Log("  b2BodyDef bd;\n");
    b2Log("  bd.type = b2BodyType(%d);\n", int(m_type));
    // In the format, %.15le prints the number and the f after it is literal, giving a float
    // constant such as 1.000000000000000e+00f.
    b2Log("  bd.position.Set(%.15lef, %.15lef);\n", double(m_xf.p.x), double(m_xf.p.y));
    b2Log("  bd.angle = %.15lef;\n", double(m_sweep.a));
    b2Log("  bd.linearVelocity.Set(%.15lef, %.15lef);\n", double(m_linearVelocity.x), double(m_linearVelocity.y));
    b2Log("  bd.angularVelocity = %.15lef;\n", double(m_angularVelocity));
    b2Log("  bd.linearDamping = %.15lef;\n", double(m_linearDamping));
    b2Log("  bd.angularDamping = %.15lef;\n", double(m_angularDamping));
    // The masked bit is printed as it is, so a set flag may read bool(4) or bool(32), which still
    // converts to true.
    b2Log("  bd.allowSleep = bool(%d);\n", int(m_flags & e_autoSleepFlag));
    b2Log("  bd.awake = bool(%d);\n", int(m_flags & e_awakeFlag));
    b2Log("  bd.fixedRotation = bool(%d);\n", int(m_flags & e_fixedRotationFlag));
    b2Log("  bd.bullet = bool(%d);\n", int(m_flags & e_bulletFlag));
    b2Log("  bd.active = bool(%d);\n", int(m_flags & e_activeFlag));
    b2Log("  bd.gravityScale = %.15lef;\n", double(m_gravityScale));
    b2Log("  bodies[%d] = m_world->CreateBody(&bd);\n", m_islandIndex);
    b2Log("\n");
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        b2Log("  {\n");
        f->Dump(bodyIndex);
        b2Log("  }\n");
    }
    b2Log("}\n");
}
}
