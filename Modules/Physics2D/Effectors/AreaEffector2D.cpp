/*
 * Pushes every dynamic body in contact with the effector along one direction and then drags it,
 * once per body and step. UpdateEffector draws one magnitude for the step, sorts the contacts so
 * that those of one body lie together, and handles each group as a unit, so a body with many
 * touching shapes is not pushed harder. The setters keep the fields in range, and CheckConsistency
 * runs the stored values through them.
 */
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AreaEffector2D, {.persistentTypeID = 249, .callbacks = {.initialize = AreaEffector2D::InitializeClass}})

using namespace Physics2DKit;
using namespace effector2d;

// Data that stores the angle as m_ForceDirection is still read into m_ForceAngle.
void AreaEffector2D::InitializeClass() { RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle"); }

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : ForceEffector2D(label, mode) { SetDefaults(); }

void AreaEffector2D::SetDefaults()
{
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = kEffectorPointRigidbody;
    m_UseGlobalAngle = false;
}

void AreaEffector2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    SetForceAngle(m_ForceAngle);
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    // Tested here because SetForceTarget would warn and keep the bad value. As unsigned, -1
    // becomes 4294967295, so one comparison catches both ends.
    if (uint32_t(m_ForceTarget) > uint32_t(kEffectorPointCollider))
        m_ForceTarget = kEffectorPointRigidbody;
}

// The angle is clamped, not wrapped. Magnitude and variation may be negative, which can reverse
// the push; the drags stop at 0.
void AreaEffector2D::SetForceAngle(float degrees) { m_ForceAngle = ClampSetting(degrees, -kMaxAngle, kMaxAngle); }
void AreaEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampSetting(magnitude, -kMaxValue, kMaxValue); }
void AreaEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampSetting(variation, -kMaxValue, kMaxValue); }
void AreaEffector2D::SetDrag(float drag) { m_Drag = ClampSetting(drag, 0.0f, kMaxValue); }
void AreaEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampSetting(drag, 0.0f, kMaxValue); }

void AreaEffector2D::SetForceTarget(int32_t target)
{
    if (uint32_t(target) > uint32_t(kEffectorPointCollider))
    {
        WarningStringObject("AreaEffector2D.forceTarget must be Rigidbody or Collider; the value was not changed.", GetInstanceID());
        return;
    }
    m_ForceTarget = target;
}

void AreaEffector2D::UpdateEffector(float timeStep)
{
    // Drawn once, before the loop, so all bodies get the same force within a step.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextFloat();
    float angle = m_ForceAngle * kDegreesToRadians;
    // A local angle turns with the object: 90 degrees on an object rotated by 30 pushes toward
    // 120, which at magnitude 10 is about (-5, 8.66). Without a transform the angle is taken as a
    // world angle.
    if (!m_UseGlobalAngle)
        if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr)
            angle += AngleOfRotation2D(transform->GetRotation());
    const Vector2f force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    dynamic_array<EffectorContact>& contacts = MutableContacts();
    // Grouping relies on this order; unsorted, a body could form several groups and be pushed once
    // for each.
    SortEffectorContactsByBody(contacts);
    for (size_t begin = 0; begin < contacts.size();)
    {
        const size_t end = FindEffectorContactGroupEnd(contacts, begin);
        b2Body* body = contacts[begin].otherBody;
        if (body && body->GetType() == b2_dynamicBody)
        {
            Vector2f point(body->GetWorldCenter().x, body->GetWorldCenter().y);
            // At the center of mass the force causes no spin; at the middle of the touching shapes
            // it may.
            if (KnownSelection(m_ForceTarget) != kEffectorPointRigidbody)
            {
                b2AABB united = {};
                for (size_t i = begin; i < end; ++i)
                {
                    b2AABB box;
                    contacts[i].otherFixture->GetShape()->ComputeAABB(&box, body->GetTransform(), contacts[i].otherChildIndex, true);
                    // The first box replaces the zeroed one, which would otherwise pull the world
                    // origin into the union.
                    if (i == begin)
                        united = box;
                    else
                        united.Combine(box);
                }
                point = Vector2f((united.lowerBound.x + united.upperBound.x) * 0.5f, (united.lowerBound.y + united.upperBound.y) * 0.5f);
            }
            ApplyForceAtPoint(*body, force, point);
            ApplyLinearDrag(*body, m_Drag, timeStep);
            ApplyAngularDrag(*body, m_AngularDrag, timeStep);
        }
        begin = end;
    }
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle", kAlignBytesFlag);
    TRANSFER(m_ForceAngle);
    TRANSFER(m_ForceMagnitude);
    TRANSFER(m_ForceVariation);
    TRANSFER(m_ForceTarget);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_UseGlobalAngle = true;
}

IMPLEMENT_TRANSFERS(AreaEffector2D)
