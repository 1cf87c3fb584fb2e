/*
 * Chooses the contact class for a pair of shape kinds from a two-way table and runs the narrow
 * phase of one contact. The table must be filled before the first contact is made. Creation swaps
 * the fixtures where the class needs it, so a live contact's own order leads back to the cell that
 * frees it. An update either tests plain overlap, for sensors, or rebuilds the manifold and
 * carries impulses over from the old one. The touching flag outlives the update, and comparing it
 * with the new result yields the begin and end events.
 */
#include "External/Physics2DKit/Contact.h"

#include "External/Physics2DKit/Distance.h"
#include "External/Physics2DKit/Internal/PairContacts.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
namespace
{
// Static storage starts zeroed, so a pair of kinds that is never registered keeps a null
// createFcn, which is what Create tests for.
b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool s_registersInitialized = false;
}

// Equal kinds share one cell, so writing the mirror for them would overwrite primary with false.
void b2Contact::AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA, b2Shape::Type typeB)
{
    s_registers[typeA][typeB] = {createFcn, destroyFcn, true};
    if (typeA != typeB)
        s_registers[typeB][typeA] = {createFcn, destroyFcn, false};
}

void b2Contact::InitializeRegisters()
{
    if (s_registersInitialized)
        return;
    AddType(b2CircleContact::Create, b2CircleContact::Destroy, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, b2PolygonAndCircleContact::Destroy, b2Shape::e_polygon, b2Shape::e_circle);
    AddType(b2PolygonContact::Create, b2PolygonContact::Destroy, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(b2EdgeAndCircleContact::Create, b2EdgeAndCircleContact::Destroy, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2EdgeAndPolygonContact::Create, b2EdgeAndPolygonContact::Destroy, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2ChainAndCircleContact::Create, b2ChainAndCircleContact::Destroy, b2Shape::e_chain, b2Shape::e_circle);
    AddType(b2ChainAndPolygonContact::Create, b2ChainAndPolygonContact::Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_capsule);
    AddType(b2CapsuleAndCircleContact::Create, b2CapsuleAndCircleContact::Destroy, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(b2PolygonAndCapsuleContact::Create, b2PolygonAndCapsuleContact::Destroy, b2Shape::e_polygon, b2Shape::e_capsule);
    AddType(b2EdgeAndCapsuleContact::Create, b2EdgeAndCapsuleContact::Destroy, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2ChainAndCapsuleContact::Create, b2ChainAndCapsuleContact::Destroy, b2Shape::e_chain, b2Shape::e_capsule);
    s_registersInitialized = true;
}

bool b2Contact::RegistersInitialized()
{
    return s_registersInitialized;
}

// The fixtures may come in either order. With a circle as A and a polygon as B the lookup hits the
// mirror cell, and the polygon-and-circle class gets both fixtures and both child indices
// exchanged. Callers must read the fixtures back from the result, not rely on the order they
// passed.
b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    DebugAssert(s_registersInitialized);
    const b2Shape::Type typeA = fixtureA->GetType();
    const b2Shape::Type typeB = fixtureB->GetType();
    const b2ContactRegister& cell = s_registers[typeA][typeB];
    if (cell.createFcn == nullptr)
        return nullptr;
    if (cell.primary)
        return cell.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return cell.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // A contact with points may have been holding a sleeping body up, so both bodies wake and are
    // simulated again once it goes.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }
    // Create left the fixtures in the class's own order, so this index lands on the primary cell.
    // The kinds are read before the call, which ends the contact's life.
    s_registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
{
    m_flags = e_enabledFlag;
    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;
    m_manifold.pointCount = 0;
    m_manifold.radiusA = fixtureA->GetShape()->m_radius;
    m_manifold.radiusB = fixtureB->GetShape()->m_radius;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};
    m_toiCount = 0;
    m_toi = 1.0f;
    // Mixed here and not touched by Update, so a value from SetFriction lasts until ResetFriction,
    // and a later change to a fixture needs that call to arrive. Frictions 0.4 and 0.9 give
    // sqrt(0.36) = 0.6; restitutions 0.2 and 0.5 give 0.5.
    m_friction = b2MixFriction(fixtureA->m_friction, fixtureB->m_friction);
    m_restitution = b2MixRestitution(fixtureA->m_restitution, fixtureB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_ownerData[0] = nullptr;
    m_ownerData[1] = nullptr;
    m_ownerStamp = 0;
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    const b2Body* bodyA = m_fixtureA->GetBody();
    const b2Body* bodyB = m_fixtureB->GetBody();
    worldManifold->Initialize(&m_manifold, bodyA->GetTransform(), m_manifold.radiusA, bodyB->GetTransform(), m_manifold.radiusB);
}

void b2Contact::Update(b2ContactListener* listener)
{
    // Evaluate overwrites the manifold in place. The copy is needed twice: to match impulses by
    // point and to show PreSolve the previous state.
    const b2Manifold oldManifold = m_manifold;

    if ((m_flags & e_keepDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    const bool wasTouching = (m_flags & e_touchingFlag) != 0;
    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();

    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();

    if (sensor)
    {
        // With the point count at zero a sensor pair carries no impulses, gets no PreSolve and
        // wakes nobody; it still reports begin and end.
        touching = b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        m_manifold.radiusA = m_fixtureA->GetShape()->m_radius;
        m_manifold.radiusB = m_fixtureB->GetShape()->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Points that persist keep their impulses: the solver warm-starts from them.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* point = m_manifold.points + i;
            point->normalImpulse = 0.0f;
            point->tangentImpulse = 0.0f;
            for (int32_t j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* oldPoint = oldManifold.points + j;
                // The key identifies a point across updates even if its index changes. If the old
                // manifold had key 7 with normal impulse 3 and the new one has keys 9 and 7, the
                // point with key 7 starts at 3 and the other at 0.
                if (oldPoint->id.key == point->id.key)
                {
                    point->normalImpulse = oldPoint->normalImpulse;
                    point->tangentImpulse = oldPoint->tangentImpulse;
                    break;
                }
            }
        }

        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    // Stored before the listener runs, so IsTouching already gives the new answer inside the
    // callbacks.
    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}
}
