/*
 * Pulls or pushes the dynamic bodies in contact with the effector along the line from a source
 * point to a target point. Each update sorts the contact records by body, averages the forces of a
 * body's contacts, and applies one force and one round of drag to that body. A positive magnitude
 * pushes away from the source and a negative one attracts. The settings are read afresh in each
 * update, so the setters only clamp or refuse a value and need not touch existing contacts.
 */
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Fixture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PointEffector2D, {.persistentTypeID = 250})

using namespace Physics2DKit;
using namespace effector2d;

namespace
{
// Keeps the distance scale above zero, so distance always has some effect in the inverse modes.
const float kMinDistanceScale = 0.0001f;
const float kNearZeroDistance = 1.1920929e-7f;
} // namespace

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : ForceEffector2D(label, mode) { SetDefaults(); }

void PointEffector2D::SetDefaults()
{
    // Negative, so a new effector attracts.
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = kEffectorPointRigidbody;
    m_ForceTarget = kEffectorPointRigidbody;
    m_ForceMode = kEffectorForceConstant;
}

void PointEffector2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The numbers pass through their own setters for clamping. The selections below are replaced
    // directly, because their setters would refuse a bad value and leave it in place.
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDistanceScale(m_DistanceScale);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    // The unsigned cast turns a negative value into a huge one, so a single comparison catches
    // both ends: -1 becomes 4294967295.
    if (uint32_t(m_ForceSource) > uint32_t(kEffectorPointCollider))
        m_ForceSource = kEffectorPointRigidbody;
    if (uint32_t(m_ForceTarget) > uint32_t(kEffectorPointCollider))
        m_ForceTarget = kEffectorPointRigidbody;
    if (uint32_t(m_ForceMode) > uint32_t(kEffectorForceInverseSquared))
        m_ForceMode = kEffectorForceInverseSquared;
}

void PointEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampSetting(magnitude, -kMaxValue, kMaxValue); }
void PointEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampSetting(variation, -kMaxValue, kMaxValue); }
void PointEffector2D::SetDistanceScale(float scale) { m_DistanceScale = ClampSetting(scale, kMinDistanceScale, kMaxValue); }
void PointEffector2D::SetDrag(float drag) { m_Drag = ClampSetting(drag, 0.0f, kMaxValue); }
void PointEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampSetting(drag, 0.0f, kMaxValue); }

// An unknown value leaves the current selection as it was and logs a warning, unlike the numeric
// setters, which clamp.
void PointEffector2D::SetForceSource(int32_t source)
{
    if (uint32_t(source) > uint32_t(kEffectorPointCollider))
        WarningStringObject("PointEffector2D.forceSource must be Rigidbody or Collider; the value was not changed.", GetInstanceID());
    else
        m_ForceSource = source;
}

void PointEffector2D::SetForceTarget(int32_t target)
{
    if (uint32_t(target) > uint32_t(kEffectorPointCollider))
        WarningStringObject("PointEffector2D.forceTarget must be Rigidbody or Collider; the value was not changed.", GetInstanceID());
    else
        m_ForceTarget = target;
}

void PointEffector2D::SetForceMode(int32_t mode)
{
    if (uint32_t(mode) > uint32_t(kEffectorForceInverseSquared))
        WarningStringObject("PointEffector2D.forceMode must be Constant, InverseLinear or InverseSquared; the value was not changed.", GetInstanceID());
    else
        m_ForceMode = mode;
}

// With the Rigidbody source the contact list must not be empty, since its first record supplies
// the effector's body.
void PointEffector2D::UpdateEffector(float timeStep)
{
    // Drawn once per update, so all bodies share the same magnitude. A magnitude of -10 with a
    // variation of 4 and a draw of 0.5 gives -8.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextFloat();
    dynamic_array<EffectorContact>& contacts = MutableContacts();
    // Brings the records of one body together, which the search for the group's end below relies
    // on.
    SortEffectorContactsByBody(contacts);
    // Unknown stored selections and modes (possible only before the consistency check) act as
    // the defaults.
    const int32_t sourceSelection = KnownSelection(m_ForceSource);
    const int32_t targetSelection = KnownSelection(m_ForceTarget);
    const int32_t mode = uint32_t(m_ForceMode) > uint32_t(kEffectorForceInverseSquared) ? kEffectorForceConstant : m_ForceMode;
    Vector2f source(0.0f, 0.0f);
    if (sourceSelection == kEffectorPointRigidbody)
    {
        // One source point serves all contacts here. Without a body that carries user data, the
        // object's transform is used; without that too, the source stays at the world origin.
        const EffectorContact& first = contacts[0];
        if (first.effectorBody && first.effectorBody->GetUserData())
            source = Vector2f(first.effectorBody->GetPosition().x, first.effectorBody->GetPosition().y);
        else if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
            source = Vector2f(transform->GetPosition().x, transform->GetPosition().y);
    }
    // Each pass handles the records from begin up to but not including end, which share one body.
    for (size_t begin = 0; begin < contacts.size();)
    {
        const size_t end = FindEffectorContactGroupEnd(contacts, begin);
        b2Body* body = contacts[begin].otherBody;
        if (body && body->GetType() == b2_dynamicBody)
        {
            Vector2f sumForce(0.0f, 0.0f), sumTarget(0.0f, 0.0f);
            for (size_t i = begin; i < end; ++i)
            {
                const EffectorContact& record = contacts[i];
                // With the Collider source each contact has its own source point, the centre of
                // the effector shape's bounds.
                if (sourceSelection != kEffectorPointRigidbody)
                    source = ShapeBoundsCentre(*record.effectorFixture, record.effectorChildIndex);
                const Vector2f target = targetSelection == kEffectorPointRigidbody ? Vector2f(body->GetWorldCenter().x, body->GetWorldCenter().y)
                                                                                  : ShapeBoundsCentre(*record.otherFixture, record.otherChildIndex);
                Vector2f d = target - source;
                float length = std::sqrt(d.x * d.x + d.y * d.y);
                // Avoids dividing by almost zero. The direction stays unnormalised and tiny, so
                // such a contact adds practically no force.
                if (length < kNearZeroDistance)
                    length = 0.0f;
                else
                    d = d * (1.0f / length);
                // The floor of 1 stops the inverse modes from exceeding the set magnitude near the
                // source. With magnitude -10 and scale 1, a length of 4 gives -2.5 for inverse
                // linear and -0.625 for inverse squared, while a length of 0.5 gives -10 in both.
                const float scaled = std::max(length * m_DistanceScale, 1.0f);
                const float f = mode == kEffectorForceConstant ? magnitude : (mode == kEffectorForceInverseLinear ? magnitude / scaled : magnitude / (scaled * scaled));
                sumForce = sumForce + d * f;
                sumTarget = sumTarget + target;
            }
            // Averaging keeps a body with several contacts from being pushed harder than a body
            // with one. With the Rigidbody target the mean point is the centre of mass, so the
            // force adds no spin.
            const float inverse = 1.0f / float(end - begin);
            ApplyForceAtPoint(*body, sumForce * inverse, sumTarget * inverse);
            ApplyLinearDrag(*body, m_Drag, timeStep);
            ApplyAngularDrag(*body, m_AngularDrag, timeStep);
        }
        // Also reached for groups that were skipped, so the loop always moves on.
        begin = end;
    }
}

// Selections arrive here unchecked. CheckConsistency replaces unknown ones, and UpdateEffector
// guards itself against any used before that.
template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_ForceMagnitude);
    TRANSFER(m_ForceVariation);
    TRANSFER(m_DistanceScale);
    TRANSFER(m_ForceSource);
    TRANSFER(m_ForceTarget);
    TRANSFER(m_ForceMode);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
}

IMPLEMENT_TRANSFERS(PointEffector2D)
