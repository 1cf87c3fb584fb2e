#pragma once
// The interfaces through which a world tells its owner about contacts, filtering, implicit
// destruction and query results. All run synchronously on the thread that calls the world.
#include "External/Physics2DKit/Collision.h"

namespace Physics2DKit
{
class b2Contact;
class b2Fixture;
class b2Joint;
struct b2FixtureProxy;

// Told about joints and fixtures that die because their body was destroyed.
class b2DestructionListener
{
public:
    virtual ~b2DestructionListener() {}
    virtual void SayGoodbye(b2Joint* joint) = 0;
    virtual void SayGoodbye(b2Fixture* fixture) = 0;
};

// Decides whether two fixtures may get a contact. The default rule: equal non-zero groups
// collide when positive and never when negative; otherwise each mask must accept the other's
// categories.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() {}
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

// The accumulated impulses of one contact's points after the solve.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32_t count;
};

// Contact events. During a step the world is locked: a listener must defer structural changes
// (creating or destroying bodies, fixtures and joints) until the step returns.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() {}
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    // Before the solver sees a touching contact; clearing its enabled flag skips it this step.
    virtual void PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
    {
        (void)contact;
        (void)oldManifold;
    }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};

// false ends the query.
class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() {}
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

// The same, with the proxy, so that the children of a chain can be told apart.
class b2ProxyQueryCallback
{
public:
    virtual ~b2ProxyQueryCallback() {}
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

// The answer steers the cast: 0 ends it, a positive fraction clips the ray there, a negative
// answer ignores the hit and goes on.
class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() {}
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

// The single default instances a world starts with.
extern b2ContactFilter b2_defaultFilter;
extern b2ContactListener b2_defaultListener;
}
