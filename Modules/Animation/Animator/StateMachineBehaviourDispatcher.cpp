/*
 * Delivers one state or state machine message to the managed behaviours registered for a state key
 * and layer. Both Send methods pack the managed arguments for Dispatch, which looks up a range of
 * behaviour indices, resolves each to a live, enabled behaviour and invokes the method in the
 * message's slot. Managed code runs inside that loop and may tear the Animator down, so validity
 * is tested again before each behaviour.
 */
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"

bool StateMachineBehaviourDispatcher::IsValid() const
{
    // Until a controller playable is set, only the player's memory decides; a playable that is set
    // must also not be destroyed.
    return behaviourPlayer != nullptr && behaviourPlayer->IsInitialized() && (controllerPlayable == nullptr || !controllerPlayable->IsDestroyed());
}

namespace
{
// The method slot of a message id; -1 for an id that names no message.
int32_t SlotOfMessage(uint32_t message)
{
    // Takes exactly one id, not a mask: 3, enter and exit together, matches no case and gives -1.
    switch (message)
    {
        case kStateEnterMessage: return kSlotOnStateEnter;
        case kStateExitMessage: return kSlotOnStateExit;
        case kStateUpdateMessage: return kSlotOnStateUpdate;
        case kStateMoveMessage: return kSlotOnStateMove;
        case kStateIKMessage: return kSlotOnStateIK;
        case kStateMachineEnterMessage: return kSlotOnStateMachineEnter;
        case kStateMachineExitMessage: return kSlotOnStateMachineExit;
        default: return -1;
    }
}

// The managed form of a playable handle: the node and its version.
struct ManagedPlayableHandle
{
    void* node;
    int32_t version;
};
}

bool StateMachineBehaviourDispatcher::SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, uint32_t message)
{
    ScriptingArguments arguments;
    arguments.AddObject(animator != nullptr ? GetScriptingWrapper(animator) : nullptr);
    AnimatorStateInfo copy = info;
    arguments.AddStruct(&copy);
    arguments.AddInt(layerIndex);
    return Dispatch(uint32_t(info.fullPathHash), layerIndex, message, arguments);
}

void StateMachineBehaviourDispatcher::SendStateMachineMessage(uint32_t fullPathHash, int32_t layerIndex, uint32_t message)
{
    ScriptingArguments arguments;
    arguments.AddObject(animator != nullptr ? GetScriptingWrapper(animator) : nullptr);
    // Two arguments here against three for a state message, so a method that also takes the
    // playable's handle has three parameters here and four there.
    arguments.AddInt(int32_t(fullPathHash));
    Dispatch(fullPathHash, layerIndex, message, arguments);
}

bool StateMachineBehaviourDispatcher::Dispatch(uint32_t key, int32_t layerIndex, uint32_t message, const ScriptingArguments& arguments)
{
    if (behaviourPlayer == nullptr)
        return false;
    const StateMachineBehaviourVectorDescription* description = behaviourPlayer->GetBehaviourVectorDescription();
    if (description == nullptr)
        return false;
    const BehaviourRangeResult range = FindBehaviourRange(*description, key, layerIndex);
    if (range.count == 0)
        return false;
    const InstanceID context = animator != nullptr ? animator->GetInstanceID() : kInstanceIDNone;
    const int32_t slot = SlotOfMessage(message);
    // Its address goes into the arguments, so it must outlive each Invoke; it stays null with
    // version 0 when no controller playable is set.
    ManagedPlayableHandle handle{nullptr, 0};
    if (controllerPlayable != nullptr)
    {
        const PlayableHandle native = controllerPlayable->GetHandle();
        handle = ManagedPlayableHandle{native.node, int32_t(native.version)};
    }
    bool anySucceeded = false;
    // A method may send a message of its own; the outer delivery stays marked until it ends.
    const bool wasDispatching = m_Dispatching;
    m_Dispatching = true;
    for (uint32_t k = range.first; k < range.first + range.count; ++k)
    {
        // A method may reset or unbind the Animator: the rest of the list is then gone.
        if (!IsValid())
            break;
        if (k >= description->m_StateMachineBehaviourIndices.size())
            break;
        // Fetched anew on each pass, since a method called earlier may have changed the list. With
        // first 4 and count 2, k is 4 then 5, and the index stored at k selects the instance id.
        const dynamic_array<InstanceID>& behaviours = behaviourPlayer->GetStateMachineBehaviours();
        const uint32_t index = description->m_StateMachineBehaviourIndices[k];
        if (index >= behaviours.size() || behaviours[index] == kInstanceIDNone)
            continue;
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>::FromInstanceID(behaviours[index]);
        if (behaviour == nullptr)
            continue;
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (instance == nullptr || !behaviour->GetEnabled())
            continue;
        // Tested only once a live, enabled instance is found, so an unknown id is logged once for
        // each such behaviour and not at all when there is none.
        if (slot < 0)
        {
            LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Unknow Message ID: %x", message);
            continue;
        }
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        ScriptingMethodPtr method = cache != nullptr && size_t(slot) < cache->methods.size() ? cache->methods[slot] : nullptr;
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(instance, method);
        // Each invocation starts from the unextended arguments, so a handle appended for one
        // behaviour does not carry over to the next, whose method may take fewer parameters.
        invocation.Arguments() = arguments;
        if (GetScriptingMethodParamCount(method) == arguments.GetCount() + 1)
            invocation.Arguments().AddStruct(&handle);
        invocation.logObject = behaviour->GetInstanceID();
        invocation.logExceptions = true;
        ScriptingExceptionPtr exception = nullptr;
        // An exception ends only this behaviour's call: the loop goes on, and the result is still
        // true if another call succeeds.
        invocation.Invoke(&exception);
        if (exception == nullptr)
            anySucceeded = true;
    }
    m_Dispatching = wasDispatching;
    return anySucceeded;
}
