#pragma once
// An update list: behaviours register a list node under an execution order, and once per stage
// the player loop runs the stage on every registered behaviour, lower orders first and, within an
// order, in the order of adding. Behaviours may add or remove themselves and others meanwhile:
// additions run from the next pass, removals take effect at once. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Behaviour;

struct BehaviourListLink
{
    BehaviourListLink* previous = nullptr;
    BehaviourListLink* next = nullptr;
};

// Embedded in a behaviour, one per manager it can join. Both links are null while in no list.
struct BehaviourListNode : BehaviourListLink
{
    explicit BehaviourListNode(Behaviour* owner) : behaviour(owner) {}
    bool IsInList() const { return previous != nullptr; }

    Behaviour* behaviour;
};

class BehaviourManager
{
public:
    BehaviourManager();
    virtual ~BehaviourManager();
    BehaviourManager(const BehaviourManager&) = delete;
    BehaviourManager& operator=(const BehaviourManager&) = delete;

    // Runs this manager's stage on every registered behaviour.
    virtual void Update() = 0;

    // Moves the node (from whatever list holds it) to the tail of the order's pending list.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    // Unlinks the node when it is in a list.
    void RemoveBehaviour(BehaviourListNode& node);
    // Moves every pending node to the tail of its order's active list.
    void IntegrateLists();

protected:
    typedef void (Behaviour::*StageFunction)();
    void CommonUpdate(StageFunction stage);

private:
    // The lists of one execution order, created on its first use and kept until the manager goes.
    struct OrderLists
    {
        int32_t order;
        BehaviourListLink* active;
        BehaviourListLink* pending;
    };
    // Sorted by order.
    dynamic_array<OrderLists> m_Lists;
};

// Null outside the Behaviour class's initialise and clean-up callbacks.
BehaviourManager* GetUpdateBehaviourManager();
BehaviourManager* GetFixedUpdateBehaviourManager();
BehaviourManager* GetLateUpdateBehaviourManager();

// The Behaviour class's callbacks.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
