#pragma once
// A behaviour that pushes its game object's body on every fixed step with four fixed vectors:
// a force and a torque in world axes and a force and a torque in the body's own axes. It runs
// before the scripts of the default order and finds the body anew each step, so a body added or
// removed later is picked up at once. Main thread only.
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class ConstantForce : public Behaviour
{
    DECLARE_OBJECT_CLASS(ConstantForce, Behaviour)
public:
    static const int32_t kExecutionOrder = -1;

    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    // Without a body the missing component is logged, on every step.
    void FixedUpdate() override;

    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& value) { m_RelativeForce = value; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& value) { m_Torque = value; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& value) { m_RelativeTorque = value; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
