/*
 * Keeps the component's node in the fixed-update behaviour list from AddToManager until
 * RemoveFromManager or destruction.
 */
#include "Modules/Physics2D/PhysicsUpdateBehaviour2D.h"

IMPLEMENT_OBJECT_CLASS(PhysicsUpdateBehaviour2D, {.persistentTypeID = 246, .isAbstract = true})

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_FixedUpdateNode(this) {}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D() { RemoveFromManager(); }

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, kExecutionOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    // Makes removal repeatable: the destructor calls it even when the component was removed
    // earlier or never added.
    if (!m_FixedUpdateNode.IsInList())
        return;
    if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
}
