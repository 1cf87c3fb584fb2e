// When the Animator's frame tells the state machine behaviours that a state was entered, is
// playing, was left, moves the root or is in the IK pass. The state machines advance in jobs, so
// the messages are derived afterwards on the main thread from the states each layer plays now and
// the states it played at the previous messages.
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/Animator.h"

namespace
{
constexpr int32_t kCurrentStateKind = 0;
constexpr int32_t kNextStateKind = 1;
constexpr uint32_t kSlotsPerLayer = 2;

bool Holds(const AnimatorStateInfo* states, int32_t fullPathHash)
{
    for (uint32_t k = 0; k < kSlotsPerLayer; ++k)
        if (states[k].fullPathHash != 0 && states[k].fullPathHash == fullPathHash)
            return true;
    return false;
}
}

bool AnimatorControllerPlayable::SendBehaviourMessages(uint32_t mask, int32_t onlyLayer)
{
    if (!IsInitialized() || !m_BehaviourDispatcher.HasStateMachineBehaviours())
    {
        m_MessagedStates.clear();
        return false;
    }
    const int32_t layerCount = GetLayerCount();
    if (m_MessagedStates.size() != size_t(layerCount) * kSlotsPerLayer)
        m_MessagedStates.resize_initialized(size_t(layerCount) * kSlotsPerLayer, AnimatorStateInfo());
    bool handled = false;
    for (int32_t layer = 0; layer < layerCount; ++layer)
    {
        if (onlyLayer >= 0 && layer != onlyLayer)
            continue;
        AnimatorStateInfo now[kSlotsPerLayer];
        GetAnimatorStateInfo(layer, kCurrentStateKind, now[0]);
        if (!IsInTransitionUnchecked(layer) || !GetAnimatorStateInfo(layer, kNextStateKind, now[1]))
            now[1] = AnimatorStateInfo();
        AnimatorStateInfo* before = &m_MessagedStates[size_t(layer) * kSlotsPerLayer];
        // Copied first: a message may reset the Animator and free the list.
        AnimatorStateInfo previous[kSlotsPerLayer] = {before[0], before[1]};
        if ((mask & (kStateEnterMessage | kStateExitMessage)) != 0)
            for (uint32_t k = 0; k < kSlotsPerLayer; ++k)
                before[k] = now[k];
        for (uint32_t k = 0; k < kSlotsPerLayer && (mask & kStateEnterMessage) != 0; ++k)
            if (now[k].fullPathHash != 0 && !Holds(previous, now[k].fullPathHash))
            {
                handled |= m_BehaviourDispatcher.SendStateMessage(now[k], layer, kStateEnterMessage);
                if (!m_BehaviourDispatcher.IsValid())
                    return handled;
            }
        for (uint32_t message : {kStateUpdateMessage, kStateMoveMessage, kStateIKMessage})
            for (uint32_t k = 0; k < kSlotsPerLayer && (mask & message) != 0; ++k)
                if (now[k].fullPathHash != 0)
                {
                    handled |= m_BehaviourDispatcher.SendStateMessage(now[k], layer, message);
                    if (!m_BehaviourDispatcher.IsValid())
                        return handled;
                }
        for (uint32_t k = 0; k < kSlotsPerLayer && (mask & kStateExitMessage) != 0; ++k)
            if (previous[k].fullPathHash != 0 && !Holds(now, previous[k].fullPathHash))
            {
                handled |= m_BehaviourDispatcher.SendStateMessage(previous[k], layer, kStateExitMessage);
                if (!m_BehaviourDispatcher.IsValid())
                    return handled;
            }
    }
    return handled;
}

bool Animator::SendStateMachineBehaviourMessages(uint32_t mask, int32_t onlyLayer)
{
    if (!HasStateMachineBehaviours())
        return false;
    bool handled = false;
    // By index: a message may rebind the Animator and rebuild this list.
    for (size_t i = 0; i < m_ControllerPlayables.size(); ++i)
        handled |= static_cast<AnimatorControllerPlayable*>(m_ControllerPlayables[i])->SendBehaviourMessages(mask, onlyLayer);
    return handled;
}
