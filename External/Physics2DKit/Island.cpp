/*
 * Advances one group of connected bodies by a step. Solve and SolveTOI copy each body's sweep and
 * velocity into the position and velocity arrays, let the solvers work on those arrays, then write
 * the results back and report the contact impulses. An entry's place in the arrays is the body's
 * m_islandIndex, so bodies, contacts and joints must all be added before either call. Solve runs
 * velocities first and then positions; SolveTOI corrects positions first and leaves joints out.
 */
#include "External/Physics2DKit/Island.h"

#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/ContactSolver.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/StackAllocator.h"
#include "External/Physics2DKit/Timer.h"
#include "External/Physics2DKit/WorldCallbacks.h"

namespace Physics2DKit
{
namespace
{
// Limits the step's translation and rotation (not the speed itself), then moves the body.
void IntegratePosition(float h, b2Vec2& c, float& a, b2Vec2& v, float& w)
{
    // Velocity comes in by reference, so a clamp also lowers the velocity that is later written
    // back to the body. A step four times too long gives a ratio of 0.25, and v drops to a quarter
    // with its direction kept.
    const b2Vec2 translation = h * v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared)
    {
        const float ratio = b2_maxTranslation / translation.Length();
        v *= ratio;
    }
    // Squaring makes the test work for either spin direction; b2Abs below keeps the ratio positive
    // so that w keeps its sign.
    const float rotation = h * w;
    if (rotation * rotation > b2_maxRotationSquared)
    {
        const float ratio = b2_maxRotation / b2Abs(rotation);
        w *= ratio;
    }
    c += h * v;
    a += h * w;
}
}

// The capacities fix the array sizes for the island's lifetime. Add does not check them, so the
// caller must pass counts that cover everything it will add.
b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator, b2ContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;
    m_allocator = allocator;
    m_listener = listener;

    m_bodies = static_cast<b2Body**>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Body*))));
    m_contacts = static_cast<b2Contact**>(m_allocator->Allocate(contactCapacity * int32_t(sizeof(b2Contact*))));
    m_joints = static_cast<b2Joint**>(m_allocator->Allocate(jointCapacity * int32_t(sizeof(b2Joint*))));
    m_velocities = static_cast<b2Velocity*>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Velocity))));
    m_positions = static_cast<b2Position*>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Position))));
}

b2Island::~b2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    b2Timer timer;
    const float h = step.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        // c0 and a0 take the pose at the start of the step, so that after the write-back the sweep
        // spans from the old pose to the new one.
        b2Body* b = m_bodies[i];
        const b2Vec2 c = b->m_sweep.c;
        const float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;

        // Other body types keep their velocity unchanged: gravity, forces and damping act on
        // dynamic bodies only.
        if (b->m_type == b2_dynamicBody)
        {
            // Gravity is an acceleration and is not scaled by the inverse mass; only the force is.
            // Positions are integrated later from this updated velocity, not from the old one.
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;
            // The Pade approximation of exp(-h c): stable for any step and damping.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            // With h = 0.02 and a damping of 5 the factor is 1 / 1.1, about 0.91.
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    timer.Reset();

    // The joints and the contact solver get pointers to the same two arrays, so each sees at once
    // what the other has changed.
    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;

    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile->solveInit = timer.GetMilliseconds();

    timer.Reset();
    // Each pass solves the rows one after another on the shared velocities. Contacts come last, so
    // their result is the one no joint disturbs when the loop ends.
    for (int32_t i = 0; i < step.velocityIterations; ++i)
    {
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    // Taken after the last iteration, so the stored impulses are the final accumulated ones.
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.GetMilliseconds();

    for (int32_t i = 0; i < m_bodyCount; ++i)
        IntegratePosition(h, m_positions[i].c, m_positions[i].a, m_velocities[i].v, m_velocities[i].w);

    timer.Reset();
    // Stays false when the iterations run out before both solvers are satisfied, which also keeps
    // the island from falling asleep this step.
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // The call gets its own variable because putting it after && would skip the remaining
            // joints once one had failed.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        // Comes after the sweep is written, so the transform is brought in line with the new pose.
        body->SynchronizeTransform();
    }
    profile->solvePosition = timer.GetMilliseconds();

    // The constraints belong to the local contact solver, so they must be reported before Solve
    // returns.
    Report(contactSolver.m_velocityConstraints);

    if (allowSleep)
    {
        // Ends as the shortest rest time among the non-static bodies: 0.9 and 0.6 give 0.6, and
        // one moving body makes it 0 for the whole island.
        float minSleepTime = b2_maxFloat;
        const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
        const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;
        for (int32_t i = 0; i < m_bodyCount; ++i)
        {
            b2Body* b = m_bodies[i];
            if (b->m_type == b2_staticBody)
                continue;
            // A body with automatic sleep turned off counts as moving and so keeps the entire
            // island awake. Comparing squares avoids a square root and a sign test.
            if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
                b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
            {
                b->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_sleepTime += h;
                minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
            }
        }
        // The island sleeps as a whole or not at all, and not while position errors remain, since
        // those would be frozen in place.
        if (minSleepTime >= b2_timeToSleep && positionSolved)
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->SetAwake(false);
    }
}

// Both indices are island indices, as set by Add. Gravity, forces and damping are not applied
// here, and sleep times are left alone.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        const b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    // Stops at the first pass that reports success.
    for (int32_t i = 0; i < subStep.positionIterations; ++i)
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;

    // The corrected event bodies start the rest of the step from here.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // Without warm starting; the impulses are not kept for the next step.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    // The sub-step's own length: the bodies move only through the time it covers, starting from
    // the corrected positions.
    const float h = subStep.dt;
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        IntegratePosition(h, m_positions[i].c, m_positions[i].a, m_velocities[i].v, m_velocities[i].w);
        b2Body* body = m_bodies[i];
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->SynchronizeTransform();
    }

    Report(contactSolver.m_velocityConstraints);
}

namespace
{
// With five contacts, reporting contacts 0, 1 and 2 prefetches for 2, 3 and 4; the first two get
// no prefetch.
const int32_t kReportLookahead = 2;
}

// Constraint i must describe contact i, so the solver has to keep the order of m_contacts.
void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        // What the owner keeps on a contact a little ahead starts loading while this one is
        // reported: the listener reads it next, and islands list contacts in no memory order.
        if (i + kReportLookahead < m_contactCount)
        {
            const b2Contact* ahead = m_contacts[i + kReportLookahead];
            // A prefetch is only a hint and does not fault on a bad address, so the owner pointers
            // need no null test.
            __builtin_prefetch(ahead->m_ownerData[0]);
            __builtin_prefetch(ahead->m_ownerData[1]);
        }
        const b2ContactVelocityConstraint* vc = constraints + i;
        // Lives on the stack for one call, so a listener that wants the values later must copy
        // them. Entries from count upward are not filled in here.
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }
        m_listener->PostSolve(c, &impulse);
    }
}
}
