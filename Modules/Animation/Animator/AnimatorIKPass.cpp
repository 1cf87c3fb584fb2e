// The Animator's IK callbacks of the process pass. After the first solve of a human pose, each
// layer index that asks for an IK pass gives the scripts ("OnAnimatorIK") and the state machine
// behaviours of that layer ("OnStateIK") a chance to set goals, hints and look-at; the frame update
// then solves and writes the pose again. Main thread.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/Internal/AnimationCallbackGuard.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"

bool Animator::HasIKPassOnLayer(int32_t layer) const
{
    if (layer < 0)
        return false;
    // Only controller playables collect themselves into this list.
    for (AnimationPlayable* playable : m_ControllerPlayables)
    {
        const AnimatorControllerPlayable& controller = *static_cast<const AnimatorControllerPlayable*>(playable);
        const ControllerConstant* constant = controller.GetControllerConstant();
        if (!controller.IsInitialized() || constant == nullptr || uint32_t(layer) >= constant->m_LayerCount)
            continue;
        const LayerConstant* layerConstant = constant->m_LayerArray[layer].Get();
        if (layerConstant != nullptr && layerConstant->m_IKPass)
            return true;
    }
    return false;
}

void Animator::OnAnimatorIK(int32_t layer)
{
    SetStateFlag(kInIKPass, true);
    {
        AnimationCallbackGuard guard;
        if (GetGameObject().WillHandleMessage(kOnAnimatorIK))
        {
            MessageData data(GetIntMessageParameterType(), layer);
            GetGameObject().SendMessageAny(kOnAnimatorIK, data);
        }
        if (HasStateMachineBehaviours())
            (void)SendStateMachineBehaviourMessages(kStateIKMessage, layer);
    }
    SetStateFlag(kInIKPass, false);
}

void Animator::RunIKPass(int32_t layer)
{
    const bool ik = HasIKPassOnLayer(layer);
    if (ik)
        OnAnimatorIK(layer);
    // A callback may have unbound the Animator: its pass state is gone then.
    if (!IsAvatarBound())
        return;
    if (AvatarOutput* output = m_AvatarBinding.passState)
    {
        output->m_ComputeHints = false;
        output->m_HumanPass = ik;
        output->m_WritePose = ik;
    }
}
