/*
 * Applies four stored vectors to the Rigidbody on the same game object. AddToManager links the
 * component's node into the fixed-update manager, RemoveFromManager takes the same node out, and
 * between the two the manager's steps reach FixedUpdate. The vectors are plain settings that are
 * read afresh on each step, so a change takes effect at the next one.
 */
#include "Modules/Physics/ConstantForce.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(ConstantForce, {.persistentTypeID = 75})

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_FixedUpdateNode(this) {}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Force);
    TRANSFER(m_RelativeForce);
    TRANSFER(m_Torque);
    TRANSFER(m_RelativeTorque);
}
IMPLEMENT_TRANSFERS(ConstantForce)

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f();
}

void ConstantForce::FixedUpdate()
{
    GameObject* go = GetGameObjectPtr();
    // A missing game object is handled like a missing body.
    Rigidbody* body = go ? go->QueryComponent<Rigidbody>() : nullptr;
    if (!body)
    {
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.", GetInstanceID());
        return;
    }
    // Each call returns at once for a zero vector or a kinematic body, so nothing wakes.
    body->AddForce(m_Force, kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, kForceModeForce);
    body->AddTorque(m_Torque, kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, kForceModeForce);
}

void ConstantForce::AddToManager()
{
    // Without a manager nothing is linked, and the removal below makes the same check.
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kExecutionOrder);
}

void ConstantForce::RemoveFromManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
}
