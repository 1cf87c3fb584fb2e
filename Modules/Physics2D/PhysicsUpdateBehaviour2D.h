#pragma once
// The base of 2D physics components that work in the fixed update: while enabled on an active game
// object it is in the fixed-update list at execution order -1, so it runs before the 2D physics
// step of each fixed step.
// Threads: main thread only.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(PhysicsUpdateBehaviour2D, Behaviour)
public:
    static constexpr int32_t kExecutionOrder = -1;

    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    BehaviourListNode m_FixedUpdateNode;
};
