// Play and cross-fade requests: the controller playable validates them and queues one per layer;
// the layer's next state machine step carries it out.
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <limits>

// Turns a play or cross-fade call into a request for one layer's state machine. GotoState first
// lets ValidateGotoState settle the layer, which it may rewrite when the caller passed -1, then
// flags the machine's memory and fills the layer's slot in the controller input. There is one slot
// per layer, so a later call overwrites a request still waiting there. A refused call leaves both
// the memory and the slot as they were.
bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, int32_t stateId) const
{
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr)
        return false;
    const ControllerConstant& constant = *m_ControllerConstant;
    if (layer == -1)
    {
        if (stateId == 0)
            layer = 0;
        for (uint32_t l = 0; layer == -1 && l < constant.m_LayerCount; ++l)
        {
            const LayerConstant& candidate = *constant.m_LayerArray[l];
            // Layers on another motion set are passed over, since the test near the end would
            // refuse them anyway.
            if (candidate.m_StateMachineMotionSetIndex != 0)
                continue;
            const StateMachineConstant* machine = GetStateMachineConstant(int32_t(l));
            if (machine != nullptr && FindStateIndex(*machine, uint32_t(stateId)) >= 0)
                layer = int32_t(l);
        }
        if (layer == -1)
            WarningString("Animator.GotoState: State could not be found");
    }
    // The layer is still -1 here when the search found nothing.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& chosen = *constant.m_LayerArray[layer];
    // Tested before the range check, which the value -1 would also fail, but with a warning.
    if (chosen.m_StateMachineIndex == uint32_t(-1))
        return false;
    if (chosen.m_StateMachineIndex >= constant.m_StateMachineCount)
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    if (chosen.m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::GotoState(int32_t layer, int32_t stateId, bool fixedTime, float time, float transitionDuration, float transitionTime)
{
    if (!ValidateGotoState(layer, stateId))
        return;
    StateMachineMemory* memory = GetStateMachineMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr || m_ControllerInput == nullptr || uint32_t(layer) >= m_ControllerInput->m_LayerCount)
        return;
    // Negative infinity: no time was given. The state that is already playing keeps its time.
    if (time < -std::numeric_limits<float>::max())
    {
        // During a transition the request goes through even for the current state, and then starts
        // at time 0.
        if (!memory->m_InTransition && memory->m_CurrentStateIndex < machine->m_StateConstantCount)
        {
            const StateConstant& current = *machine->m_StateConstantArray[memory->m_CurrentStateIndex];
            const uint32_t id = uint32_t(stateId);
            if (current.m_FullPathID == id || current.m_PathID == id || current.m_NameID == id)
                return;
        }
        time = 0.0f;
    }
    memory->m_ActiveGotoState = true;
    GotoStateRequest& request = m_ControllerInput->m_GotoStateRequests[layer];
    request.m_StateID = uint32_t(stateId);
    request.m_IsTimeInSeconds = fixedTime;
    // Just one of the two times carries the value: fixedTime with time 1.5 stores 1.5 seconds and
    // a normalized time of 0.
    request.m_NormalizedTime = fixedTime ? 0.0f : time;
    request.m_TimeInSeconds = fixedTime ? time : 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
}
