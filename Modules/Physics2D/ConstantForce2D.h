#pragma once
// Pushes the Rigidbody2D of its game object every fixed step with a world-space force, a force in
// the body's own frame and a torque (stored in degrees, applied in radians). Bodies that are not
// dynamic, or have no world body, are left alone by the body's own rules.
// Threads: main thread only.
#include "Modules/Physics2D/PhysicsUpdateBehaviour2D.h"
#include "Runtime/Math/Vector2f.h"

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D)
public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;

    // Script-facing values, stored as they come.
    Vector2f GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    Vector2f GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque = 0.0f;
};
