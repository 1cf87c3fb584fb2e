/*
 * Drives touching dynamic bodies along the surface like a conveyor belt, by changing their
 * velocities directly at each update. For each contact it measures the body's speed along the
 * tangent and closes part of the gap to the target speed. Separately, two switches zero the
 * friction or restitution of contacts, both when a contact begins and, for existing contacts, when
 * a switch is set.
 */
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SurfaceEffector2D, {.persistentTypeID = 252})

using namespace Physics2DKit;
using namespace effector2d;

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { SetDefaults(); }

void SurfaceEffector2D::SetDefaults()
{
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    SetSpeed(m_Speed);
    SetSpeedVariation(m_SpeedVariation);
    SetForceScale(m_ForceScale);
}

void SurfaceEffector2D::SetSpeed(float speed) { m_Speed = ClampSetting(speed, -kMaxValue, kMaxValue); }
void SurfaceEffector2D::SetSpeedVariation(float variation) { m_SpeedVariation = ClampSetting(variation, -kMaxValue, kMaxValue); }
// A scale of 1 closes the whole speed gap in one update; a larger one would overshoot.
void SurfaceEffector2D::SetForceScale(float scale) { m_ForceScale = ClampSetting(scale, 0.0f, 1.0f); }

void SurfaceEffector2D::SetUseFriction(bool value)
{
    m_UseFriction = value;
    ApplySwitches();
}

void SurfaceEffector2D::SetUseBounce(bool value)
{
    m_UseBounce = value;
    ApplySwitches();
}

// Updates existing contacts in place, so they need not be destroyed and begun again. Resetting
// brings back the values mixed from the fixtures.
void SurfaceEffector2D::ApplySwitches()
{
    for (const EffectorContact& record : GetContacts())
    {
        b2Contact& contact = *record.contact;
        if (m_UseFriction)
            contact.ResetFriction();
        else
            contact.SetFriction(0.0f);
        if (m_UseBounce)
            contact.ResetRestitution();
        else
            contact.SetRestitution(0.0f);
    }
}

void SurfaceEffector2D::OnEffectorContactBegin(EffectorContact& record)
{
    // Only zeroing is needed, because a new contact starts with the mixed values.
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateEffector(float)
{
    for (const EffectorContact& record : GetContacts())
    {
        b2WorldManifold world;
        record.contact->GetWorldManifold(&world);
        // Drawn before the body is checked, so skipped contacts use up a random number too.
        const float r = m_Random.NextFloat();
        b2Body* body = record.otherBody;
        if (!body || body->GetType() != b2_dynamicBody)
            continue;
        const b2Vec2 n = record.effectorIsFixtureA ? world.normal : -world.normal;
        // The normal turned clockwise: on a floor, (0, 1) gives (1, 0), so a positive speed
        // carries bodies to the right.
        const b2Vec2 tangent(n.y, -n.x);
        const b2Vec2& c = body->GetWorldCenter();
        // Using the centre of mass makes the lever arm zero, so the impulse adds no spin.
        const b2Vec2 point = m_UseContactForce ? world.points[0] : c;
        WakeBody(*body);
        const float speed = b2Dot(body->GetLinearVelocity(), tangent);
        const float target = m_Speed + m_SpeedVariation * r;
        // With target 1, speed 0, scale 0.1 and mass 2 the impulse is 0.2, which adds 0.1 to the
        // velocity. The speed is read again for each contact, so a second contact of the same body
        // closes a tenth of what remains.
        const float magnitude = (target - speed) * m_ForceScale * body->GetMass();
        const b2Vec2 impulse = magnitude * tangent;
        body->m_linearVelocity += body->m_invMass * impulse;
        // The cross product of the lever arm and the impulse, times the inverse inertia.
        body->m_angularVelocity += body->m_invI * ((point.x - c.x) * impulse.y - (point.y - c.y) * impulse.x);
    }
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Speed);
    TRANSFER(m_SpeedVariation);
    TRANSFER(m_ForceScale);
    TRANSFER(m_UseContactForce);
    TRANSFER(m_UseFriction);
    // Pads after the run of three one-byte switches.
    transfer.Transfer(m_UseBounce, "m_UseBounce", kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(SurfaceEffector2D)
