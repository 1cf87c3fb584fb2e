#pragma once
// What a controller playable tells the state machine about its state machine behaviours, and the
// object that delivers their messages. The state machine step asks it between its checks whether
// the controller is still initialized: a behaviour's callback may reset or unbind the Animator, and
// the step must then stop at once. Without behaviour instances nothing is delivered. Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/InstanceID.h"

struct AnimatorStateInfo;
class ScriptingArguments;

class Animator;
class AnimatorControllerPlayable;
struct StateMachineBehaviourVectorDescription;

// The behaviour side of a controller playable.
class StateMachineBehaviourPlayer
{
public:
    virtual ~StateMachineBehaviourPlayer() = default;
    // The controller memory exists.
    virtual bool IsInitialized() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    // Instance ids of the behaviour instances.
    virtual const dynamic_array<InstanceID>& GetStateMachineBehaviours() const = 0;
    // State keys mapped to ranges of behaviour indices; null without a controller.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const = 0;
};

enum StateMachineMessage : uint32_t
{
    kStateEnterMessage = 1,
    kStateExitMessage = 2,
    kStateUpdateMessage = 4,
    kStateMoveMessage = 8,
    kStateIKMessage = 16,
    kStateMachineEnterMessage = 32,
    kStateMachineExitMessage = 64,
};

class StateMachineBehaviourDispatcher
{
public:
    explicit StateMachineBehaviourDispatcher(StateMachineBehaviourPlayer& player) : behaviourPlayer(&player) {}

    // Whether the controller memory still exists and the playable was not destroyed by the
    // Animator dropping or rebinding its controller.
    bool IsValid() const;
    bool HasStateMachineBehaviours() const { return behaviourPlayer != nullptr && behaviourPlayer->HasStateMachineBehaviours(); }
    // While a message is being delivered no other is started from inside it.
    bool IsBlocked() const { return m_Dispatching; }
    // Calls the method of the message on every enabled behaviour registered for the state (its
    // full path hash) on that layer; a method taking one parameter more also gets the controller
    // playable's handle. True when at least one call returned without a managed exception.
    bool SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, uint32_t message);
    // The entry (32) or exit (64) message of a sub-state machine.
    void SendStateMachineMessage(uint32_t fullPathHash, int32_t layerIndex, uint32_t message);

    // Receives the messages; set when the playable's bindings are allocated.
    Animator* animator = nullptr;
    // Set when behaviours are created.
    AnimatorControllerPlayable* controllerPlayable = nullptr;
    StateMachineBehaviourPlayer* behaviourPlayer = nullptr;

private:
    bool Dispatch(uint32_t key, int32_t layerIndex, uint32_t message, const ScriptingArguments& arguments);

    bool m_Dispatching = false;
};
