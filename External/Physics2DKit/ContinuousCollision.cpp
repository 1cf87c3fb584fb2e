// The continuous pass of a world step: bullets are moved back to their earliest time of impact
// and resolved in small sub-step islands, so that they cannot tunnel through thin geometry.
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/Island.h"
#include "External/Physics2DKit/TimeOfImpact.h"
#include "External/Physics2DKit/World.h"

namespace Physics2DKit
{
namespace
{
// Time-of-impact events one contact may have in a step, and the size of an event's island.
constexpr int32_t b2_maxSubSteps = 8;
constexpr int32_t b2_maxTOIContacts = 32;

// A kinematic body counts as moving as long as it is awake; only static and sleeping bodies do
// not.
bool IsMoving(const b2Body* body)
{
    return body->IsAwake() && body->m_type != b2_staticBody;
}

// The contact's time of impact as a fraction of the whole step; 1 when the shapes do not meet.
float ComputeContactTOI(b2Contact* c)
{
    b2Fixture* fA = c->GetFixtureA();
    b2Fixture* fB = c->GetFixtureB();
    b2Body* bA = fA->GetBody();
    b2Body* bB = fB->GetBody();

    // Both sweeps on the same time base.
    float alpha0 = bA->m_sweep.alpha0;
    // The sweep that starts earlier is brought up to the later alpha0, so that one fraction means
    // the same moment for both bodies. This changes the body's own sweep, not a copy.
    if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
    {
        alpha0 = bB->m_sweep.alpha0;
        bA->m_sweep.Advance(alpha0);
    }
    else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
    {
        alpha0 = bA->m_sweep.alpha0;
        bB->m_sweep.Advance(alpha0);
    }

    b2TOIInput input;
    input.proxyA.Set(fA->GetShape(), c->GetChildIndexA());
    // Must follow Set, which stores the shape's own radius in the proxy; the manifold's radius
    // replaces it here.
    input.proxyA.radius = c->m_manifold.radiusA;
    input.proxyB.Set(fB->GetShape(), c->GetChildIndexB());
    input.proxyB.radius = c->m_manifold.radiusB;
    input.sweepA = bA->m_sweep;
    input.sweepB = bB->m_sweep;
    input.tMax = 1.0f;

    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    // Any other outcome, such as shapes that already overlap or never meet, counts as no event.
    if (output.state != b2TOIOutput::e_touching)
        return 1.0f;
    // The result is a fraction of what is left of the step after alpha0. With alpha0 = 0.4 and t =
    // 0.5 the impact is at 0.4 + 0.6 * 0.5 = 0.7 of the whole step.
    return b2Min(alpha0 + (1.0f - alpha0) * output.t, 1.0f);
}

// Undoes a trial Advance. The transform has to be synchronized as well, or it would stay at the
// event's moment while the sweep is back at its old one.
void RestoreSweep(b2Body* body, const b2Sweep& backup)
{
    body->m_sweep = backup;
    body->SynchronizeTransform();
}
}

// Handles one event per turn of the loop: pick the earliest impact, advance its two bodies to it,
// gather their touching contacts into an island, solve that for the rest of the step, then drop
// the cached times the move made stale. It ends when no impact is left before the end of the step.
void b2World::SolveTOI(const b2TimeStep& step)
{
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);

    // Only a finished step starts afresh. While sub-stepping leaves a step open, the cached times,
    // event counts and advanced sweeps carry over to the next call.
    if (m_stepComplete)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
        {
            b->m_flags &= ~b2Body::e_islandFlag;
            b->m_sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->m_toiCount = 0;
            c->m_toi = 1.0f;
        }
    }

    for (;;)
    {
        // The earliest event among the contacts of bullets.
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            if (!c->IsEnabled())
                continue;
            // The count goes up once per event, and this limit keeps a contact that is hit again
            // and again from holding the loop forever.
            if (c->m_toiCount > b2_maxSubSteps)
                continue;

            float alpha = 1.0f;
            // A cached time holds until one of the contact's bodies is moved by an event, which
            // clears the flag.
            if (c->m_flags & b2Contact::e_toiFlag)
            {
                alpha = c->m_toi;
            }
            else
            {
                if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())
                    continue;
                const b2Body* bA = c->GetFixtureA()->GetBody();
                const b2Body* bB = c->GetFixtureB()->GetBody();
                if (!IsMoving(bA) && !IsMoving(bB))
                    continue;
                // A pair without a bullet gets no continuous treatment, even when one side is
                // static.
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;
                alpha = ComputeContactTOI(c);
                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }

            // The strict comparison means a contact with time 1 is never picked, and of equal
            // times the first in the list wins.
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An impact this close to the end counts as none, which also keeps 1 - minAlpha, and so
        // the sub-step's length, away from zero.
        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        b2Fixture* fA = minContact->GetFixtureA();
        b2Fixture* fB = minContact->GetFixtureB();
        b2Body* bA = fA->GetBody();
        b2Body* bB = fB->GetBody();

        const b2Sweep backupA = bA->m_sweep;
        const b2Sweep backupB = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        // Recomputes the manifold at the advanced positions. The cached time is used up by this,
        // so its flag is cleared too.
        minContact->Update(m_contactManager.m_contactListener);
        minContact->m_flags &= ~b2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // A near miss: skipped until an update enables it again.
            minContact->SetEnabled(false);
            RestoreSweep(bA, backupA);
            RestoreSweep(bB, backupB);
            continue;
        }

        // One awake body was enough for the event, so the other may still be asleep.
        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        // The flags mark island members, so that the walk below does not add a body or contact
        // twice.
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        // The contacts of the event bodies join the sub-step, at the event's moment.
        b2Body* bodies[2] = {bA, bB};
        for (b2Body* body : bodies)
        {
            // Only dynamic bodies bring in their neighbours; a static ground would otherwise pull
            // in everything that rests on it.
            if (body->m_type != b2_dynamicBody)
                continue;
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            {
                // A full island leaves the remaining contacts out of this event.
                if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                    break;
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                b2Body* other = ce->other;
                // Two dynamic bodies meet in the sub-step only if at least one is a bullet; static
                // and kinematic neighbours always qualify here.
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;

                // A body already in the island stands at the event's moment and is not advanced
                // again, so restoring this backup leaves it there.
                const b2Sweep backup = other->m_sweep;
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);

                contact->Update(m_contactManager.m_contactListener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    RestoreSweep(other, backup);
                    continue;
                }

                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                other->m_flags |= b2Body::e_islandFlag;
                if (other->m_type != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        // The sub-step covers what remains after the impact: with dt = 1/60 and minAlpha = 0.25 it
        // lasts 0.0125, and inv_dt is 80.
        b2TimeStep subStep;
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        // The two indices name the event bodies, the only ones the position correction may move.
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        // The moved bodies' contacts need their times of impact again.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= ~b2Body::e_islandFlag;
            if (body->m_type != b2_dynamicBody)
                continue;
            // Must come before FindNewContacts, which looks for pairs at the new places.
            body->SynchronizeFixtures();
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        // New contacts at the bullets' new places, so that the next event sees them.
        m_contactManager.FindNewContacts();

        // In this mode each call resolves at most one event and leaves the step open for the next
        // call.
        if (m_subStepping)
        {
            m_stepComplete = false;
            break;
        }
    }
}
}
