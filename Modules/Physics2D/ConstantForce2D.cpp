/*
 * Hands three stored values to the Rigidbody2D on the component's own game object whenever
 * FixedUpdate runs. Reset and CheckConsistency bring the values to a finite state, and Transfer
 * carries the same three.
 */
#include "Modules/Physics2D/ConstantForce2D.h"

#include <cmath>
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(ConstantForce2D, {.persistentTypeID = 247})

namespace
{
constexpr float kTorqueDegreesToRadians = 0.017453292f;
} // namespace

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f();
    m_RelativeForce = Vector2f();
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Each value is tested alone, so one that is not finite becomes zero while the others survive.
    if (!primitive2d::IsFinite(m_Force))
        m_Force = Vector2f();
    if (!primitive2d::IsFinite(m_RelativeForce))
        m_RelativeForce = Vector2f();
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    GameObject* go = GetGameObjectPtr();
    // Looked up at each step instead of cached, so a body added or removed in between needs no
    // notice here.
    Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr;
    if (!body)
        return;
    body->AddForce(m_Force, Rigidbody2D::kForce);
    body->AddRelativeForce(m_RelativeForce, Rigidbody2D::kForce);
    // A stored torque of 180 is applied as about 3.14159.
    body->AddTorque(m_Torque * kTorqueDegreesToRadians, Rigidbody2D::kForce);
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Force);
    TRANSFER(m_RelativeForce);
    TRANSFER(m_Torque);
}

IMPLEMENT_TRANSFERS(ConstantForce2D)
