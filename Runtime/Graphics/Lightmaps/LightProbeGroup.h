#pragma once
// A group of light probes placed on a game object. In the player it holds no data: it is a member
// of one global list while it is enabled and its game object is active, so that other code can
// enumerate the live groups. Main thread only; the list has no lock.
#include "Runtime/Objects/Behaviour.h"

class LightProbeGroup;

// A node of the circular, doubly linked list of groups; the head has no owner.
struct LightProbeGroupNode
{
    LightProbeGroupNode* previous = nullptr;
    LightProbeGroupNode* next = nullptr;
    LightProbeGroup* owner = nullptr;
    bool IsLinked() const { return previous != nullptr; }
};

class LightProbeGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour)
public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbeGroup() override;

protected:
    // Adding a linked group moves it to the end of the list.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    LightProbeGroupNode m_Node;
};

// The list head: walk from head.next along next until the head comes back; the order is the
// order in which the groups were last added.
LightProbeGroupNode& GetLightProbeGroups();
