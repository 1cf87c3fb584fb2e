/*
 * Owns the bodies and joints of a simulation and advances them in time. New objects come from the
 * block allocator and go to the head of doubly linked lists; the destroy calls first remove
 * whatever still refers to the object. Step refreshes contacts, has Solve group connected bodies
 * into islands and solve each, runs the time-of-impact pass and then updates sensor contacts.
 * While it runs, the lock flag makes creating, destroying, shifting and dumping return without
 * effect, so listeners have to put such changes off. Queries and ray casts go through small
 * adapters over the broad phase.
 */
#include "External/Physics2DKit/World.h"

#include <new>

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/GearJoint.h"
#include "External/Physics2DKit/Island.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/Timer.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
b2World::b2World(const b2Vec2& gravity)
{
    m_destructionListener = nullptr;
    m_debugDraw = nullptr;
    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;
    m_warmStarting = true;
    m_continuousPhysics = true;
    m_subStepping = false;
    m_stepComplete = true;
    m_allowSleep = true;
    m_gravity = gravity;
    m_flags = e_clearForces;
    // There is no previous step yet: dtRatio comes out as 0 in the first Step, so a warm-start
    // impulse is scaled to nothing.
    m_inv_dt0 = 0.0f;
    m_contactManager.m_allocator = &m_blockAllocator;
    m_contactManager.m_world = this;
    m_profile = {};
    m_sensorFixtureCount = 0;
    m_gearJointCount = 0;
}

b2World::~b2World()
{
    // The block allocator releases bodies, fixtures, contacts and joints wholesale; only what
    // lives outside it (a chain's vertices) needs its destructor.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b2Fixture* f = b->m_fixtureList;
        while (f)
        {
            b2Fixture* next = f->m_next;
            // The broad phase goes away with the world, so the proxies are not removed one by one;
            // the fixture is just told it has none.
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = next;
        }
    }
}

void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    // Solve takes only awake bodies as seeds, so a body already asleep would otherwise stay still
    // although sleeping is now forbidden.
    if (!m_allowSleep)
        for (b2Body* b = m_bodyList; b; b = b->m_next)
            b->SetAwake(true);
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    b2Body* b = new (m_blockAllocator.Allocate(sizeof(b2Body))) b2Body(def, this);
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    return b;
}

void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;

    // Always the list head: destroying a joint unlinks its edge, and may also take gear joints
    // of this body with it, so a remembered next edge could already be gone.
    while (b2JointEdge* je = b->m_jointList)
    {
        // The listener is told before the joint goes, while the pointer is still valid. A direct
        // DestroyJoint call makes no such report for the joint it is given.
        if (m_destructionListener)
            m_destructionListener->SayGoodbye(je->joint);
        DestroyJoint(je->joint);
    }

    // Contacts point at the fixtures, so they go before the fixtures do.
    b->DestroyContacts();

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* gone = f;
        f = f->m_next;
        if (m_destructionListener)
            m_destructionListener->SayGoodbye(gone);
        // Step skips its sensor pass at a count of zero, so the count has to follow each sensor
        // that goes.
        if (gone->m_isSensor)
            --m_sensorFixtureCount;
        gone->DestroyProxies(&m_contactManager.m_broadPhase);
        gone->Destroy(&m_blockAllocator);
        gone->~b2Fixture();
        m_blockAllocator.Free(gone, sizeof(b2Fixture));
        b->m_fixtureList = f;
        b->m_fixtureCount -= 1;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;
    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

// Only marks the contacts; the filter decision is left to the next collision pass. One body's list
// is enough, as a contact between the two is linked into both. bodyB must not be null.
void b2World::FlagContactsForFiltering(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
        if (edge->other == bodyA)
            edge->contact->m_flags |= b2Contact::e_filterFlag;
}

b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked())
        return nullptr;
    // A gear takes its bodies from the joints it couples, so a missing one must be caught before
    // Create reads it.
    if (def->type == e_gearJoint)
    {
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(def);
        if (gear->joint1 == nullptr || gear->joint2 == nullptr)
        {
            ErrorString("A gear joint needs the two joints it couples; it is not made");
            return nullptr;
        }
    }
    b2Joint* j = b2Joint::Create(def, &m_blockAllocator);
    if (j == nullptr)
        return nullptr;

    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;
    if (j->m_type == e_gearJoint)
        ++m_gearJointCount;

    // Each joint carries two list nodes of its own: m_edgeA hangs in bodyA's list and names bodyB
    // as the other side, m_edgeB the reverse. Solve walks these lists to get from body to body, so
    // both must be linked.
    j->m_edgeA.joint = j;
    j->m_edgeA.other = j->m_bodyB;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = j->m_bodyA->m_jointList;
    if (j->m_bodyA->m_jointList)
        j->m_bodyA->m_jointList->prev = &j->m_edgeA;
    j->m_bodyA->m_jointList = &j->m_edgeA;

    j->m_edgeB.joint = j;
    j->m_edgeB.other = j->m_bodyA;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = j->m_bodyB->m_jointList;
    if (j->m_bodyB->m_jointList)
        j->m_bodyB->m_jointList->prev = &j->m_edgeB;
    j->m_bodyB->m_jointList = &j->m_edgeB;

    // The next collision pass re-filters, and so destroys, the contacts the joint now forbids.
    // A gear definition may leave its bodies unset (the gear takes them from its joints).
    if (!def->collideConnected && def->bodyA && def->bodyB)
        FlagContactsForFiltering(def->bodyA, def->bodyB);
    return j;
}

void b2World::DestroyGearsCoupling(b2Joint* joint)
{
    // Gears couple only revolute and prismatic joints, so other types return at once. That also
    // ends the recursion: DestroyJoint calls this for the gear itself, which is of neither type.
    if (m_gearJointCount == 0 || (joint->m_type != e_revoluteJoint && joint->m_type != e_prismaticJoint))
        return;
    b2Joint* j = m_jointList;
    while (j)
    {
        // Read before DestroyJoint frees j. It stays valid, since destroying a gear removes no
        // further joint.
        b2Joint* next = j->m_next;
        if (j->m_type == e_gearJoint && static_cast<b2GearJoint*>(j)->Couples(joint))
        {
            // The gear would keep reading the joint after it is freed; it goes first, and its
            // owner hears of it like of any joint removed with its body.
            if (m_destructionListener)
                m_destructionListener->SayGoodbye(j);
            DestroyJoint(j);
        }
        j = next;
    }
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;
    DestroyGearsCoupling(j);
    // Copied, like the two bodies below, because it is needed after Destroy has freed the joint.
    const bool collideConnected = j->m_collideConnected;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    // A sleeping body held up by this joint would otherwise hang where it is once the joint is
    // gone.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    if (j->m_edgeA.prev)
        j->m_edgeA.prev->next = j->m_edgeA.next;
    if (j->m_edgeA.next)
        j->m_edgeA.next->prev = j->m_edgeA.prev;
    if (&j->m_edgeA == bodyA->m_jointList)
        bodyA->m_jointList = j->m_edgeA.next;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = nullptr;

    if (j->m_edgeB.prev)
        j->m_edgeB.prev->next = j->m_edgeB.next;
    if (j->m_edgeB.next)
        j->m_edgeB.next->prev = j->m_edgeB.prev;
    if (&j->m_edgeB == bodyB->m_jointList)
        bodyB->m_jointList = j->m_edgeB.next;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = nullptr;

    if (j->m_type == e_gearJoint)
        --m_gearJointCount;
    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    if (!collideConnected)
        FlagContactsForFiltering(bodyA, bodyB);
}

void b2World::Solve(const b2TimeStep& step)
{
    m_profile.solveInit = 0.0f;
    m_profile.solveVelocity = 0.0f;
    m_profile.solvePosition = 0.0f;

    // Sized for the whole world, because one island may hold every body, contact and joint. Clear
    // lets each island in turn reuse the memory.
    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator, m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= ~b2Body::e_islandFlag;
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    // Depth-first search over the constraint graph.
    const int32_t stackSize = m_bodyCount;
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * int32_t(sizeof(b2Body*))));
    for (b2Body* seed = m_bodyList; seed; seed = seed->m_next)
    {
        if (seed->m_flags & b2Body::e_islandFlag)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetType() == b2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        // Bodies are flagged when pushed, not when popped, so each is on the stack at most once
        // per island and m_bodyCount entries are enough.
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // A static body reached through a contact stays asleep.
            b->SetAwake(true);
            // Static bodies do not carry an island across: each island they touch is separate.
            if (b->GetType() == b2_staticBody)
                continue;

            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                // A contact is listed at both bodies, and the flag keeps it from being added a
                // second time from the other side.
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;
                // Kinematic-static and kinematic-kinematic contacts exist for their events only.
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody && contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;

                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;
                b2Body* other = ce->other;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je; je = je->next)
            {
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->m_islandFlag = true;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        b2Profile profile = {};
        island.Solve(&profile, step, m_gravity, m_allowSleep);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;

        // A static body has to be free for the next island. Two stacks on one ground body form two
        // islands, and each must hold the ground; were its flag left set, the second would hold
        // contacts with the ground but not the body itself.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->GetType() == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }
    // The stack allocator frees in reverse order of allocation, so this block goes before the
    // island returns its own at the end of the scope.
    m_stackAllocator.Free(stack);

    {
        b2Timer timer;
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            // The flag is still set just for the moving bodies that were in an island; the solve
            // did not move the others, so their proxies need no update.
            if ((b->m_flags & b2Body::e_islandFlag) == 0)
                continue;
            if (b->GetType() == b2_staticBody)
                continue;
            b->SynchronizeFixtures();
        }
        m_contactManager.FindNewContacts();
        m_profile.broadphase = timer.GetMilliseconds();
    }
}

void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    b2Timer stepTimer;

    // Fixtures added since the last step have no contacts yet; finding the pairs now lets Collide
    // treat them in this step.
    if (m_flags & e_newFixture)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // Rescales last step's impulses to the new step length: after a step of 1/60 s, one of 1/30 s
    // gives 60 / 30 = 2, as the same force over twice the time is twice the impulse.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    {
        b2Timer timer;
        m_contactManager.Collide();
        m_profile.collide = timer.GetMilliseconds();
    }

    if (m_stepComplete && step.dt > 0.0f)
    {
        b2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }

    if (m_continuousPhysics && step.dt > 0.0f)
    {
        b2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
    }

    // A zero-length step leaves the old value, so the next real step can still scale its impulses.
    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;

    // Applied forces last for one Step while the flag is set; without it they stay until
    // ClearForces is called.
    if (m_flags & e_clearForces)
        ClearForces();

    // Sensors report the overlaps of the positions the step ended with.
    for (b2Contact* c = m_sensorFixtureCount > 0 ? m_contactManager.m_contactList : nullptr; c; c = c->GetNext())
    {
        // Sensors first: most contacts are not, and the test reads least.
        if (!c->m_fixtureA->m_isSensor && !c->m_fixtureB->m_isSensor)
            continue;
        if (!c->IsEnabled())
            continue;
        const b2Body* bodyA = c->m_fixtureA->m_body;
        const b2Body* bodyB = c->m_fixtureB->m_body;
        const bool movingA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool movingB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        if (movingA || movingB)
            c->Update(m_contactManager.m_contactListener);
    }

    m_flags &= ~e_locked;
    m_profile.step = stepTimer.GetMilliseconds();
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body; body = body->GetNext())
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

namespace
{
struct b2WorldQueryWrapper
{
    // A fixture with several child proxies is reported once for each that the broad phase finds,
    // and no exact shape test is made. The callback's answer goes straight back to the broad
    // phase.
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

struct b2WorldProxyQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }
    const b2BroadPhase* broadPhase;
    b2ProxyQueryCallback* callback;
};

struct b2WorldRayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (!fixture->RayCast(&output, input, proxy->childIndex))
            return input.maxFraction;
        const float fraction = output.fraction;
        // Fractions are measured along p1 to p2: from (0, 0) to (10, 0), 0.25 gives the point
        // (2.5, 0).
        const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        // Hits do not arrive in order of distance. The callback's answer steers the rest of the
        // cast: returning this fraction clips the ray here, so only nearer hits can follow.
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    b2WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const
{
    b2WorldProxyQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    b2WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}

void b2World::ShiftOrigin(const b2Vec2& newOrigin)
{
    if (IsLocked())
        return;
    // Stored world positions move together: a body at (105, 20) with newOrigin (100, 0) ends at
    // (5, 20). c0 and c shift alike, so no motion appears between them, and angles do not change.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_xf.p -= newOrigin;
        b->m_sweep.c0 -= newOrigin;
        b->m_sweep.c -= newOrigin;
    }
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->ShiftOrigin(newOrigin);
    // The proxies must shift by the same amount, or queries and pairing would look in the old
    // places.
    m_contactManager.m_broadPhase.ShiftOrigin(newOrigin);
}

void b2World::Dump()
{
    if (IsLocked())
        return;

    // The f after %.15le is plain text, so that the number is written as a C++ float literal.
    b2Log("b2Vec2 g(%.15lef, %.15lef);\n", double(m_gravity.x), double(m_gravity.y));
    b2Log("m_world->SetGravity(g);\n");
    b2Log("b2Body** bodies = (b2Body**)b2Alloc(%d * sizeof(b2Body*));\n", m_bodyCount);
    b2Log("b2Joint** joints = (b2Joint**)b2Alloc(%d * sizeof(b2Joint*));\n", m_jointCount);

    int32_t i = 0;
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_islandIndex = i++;
        b->Dump();
    }

    i = 0;
    // All joints are numbered before the first is written, in list order and not output order, so
    // a gear written last still has the index of its place in the list.
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_index = i++;

    // A gear joint names the joints it couples, so those come first.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (b2Joint* j = m_jointList; j; j = j->m_next)
        {
            if ((j->m_type == e_gearJoint) != (pass == 1))
                continue;
            b2Log("{\n");
            j->Dump();
            b2Log("}\n");
        }
    }

    b2Log("b2Free(joints);\n");
    b2Log("b2Free(bodies);\n");
    b2Log("joints = NULL;\n");
    b2Log("bodies = NULL;\n");
}
}
