// The controller playable's answers about its layers and the states they play: counts, names,
// weights, transitions, state and clip records, and the strings behind name hashes.
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cstring>

// The common gate for layer arguments. An unbound playable fails silently, while a bound one logs
// a warning for a bad index. With 3 layers, 0 to 2 pass, and both -1 and 3 warn.
bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr)
        return false;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (layer >= 0 && uint32_t(layer) < m_ControllerMemory->m_LayerCount)
        return true;
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, ControllerContext(), "Invalid Layer Index '%d'", layer);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return m_ControllerMemory != nullptr ? int32_t(m_ControllerMemory->m_LayerCount) : 0;
}

// Layers store only the CRC32 of their name, so the argument is hashed and compared as a number.
// The match is exact, including case, and the first layer with that hash wins. An unknown name
// gives -1 without a log.
int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr || name == nullptr)
        return -1;
    const uint32_t id = ComputeCRC32(name, std::strlen(name));
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
        if (m_ControllerConstant->m_LayerArray[l]->m_Binding == id)
            return int32_t(l);
    return -1;
}

core::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayerIndex(layer) || m_Controller == nullptr)
        return core::string();
    // Goes the other way from GetLayerIndex: the stored hash is looked up in the controller's
    // strings.
    return m_Controller->StringFromID(m_ControllerConstant->m_LayerArray[layer]->m_Binding);
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // The fallback mirrors the rule that layer 0 plays at full weight: an unbound playable reports
    // 1 for layer 0 and 0 for the others.
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_ControllerMemory->m_LayerWeights[layer];
}

// The weight is stored as given, without clamping. It reaches the layer mixer only when
// ApplyLayerWeights runs.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (ValidateLayerIndex(layer))
        m_ControllerMemory->m_LayerWeights[layer] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    return ValidateLayerIndex(layer) && IsInTransitionUnchecked(layer);
}

// Skips the logging check but not the bounds check: GetStateMachineMemory answers null for a bad
// layer, which reads here as no transition.
bool AnimatorControllerPlayable::IsInTransitionUnchecked(int32_t layer) const
{
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int32_t layer) const
{
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    // A layer names its state machine by index, so the layer number must not be used to index the
    // state machine arrays. Layers that name the same index share one memory.
    const uint32_t s = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    return s < m_ControllerMemory->m_StateMachineCount ? m_ControllerMemory->m_StateMachineMemory[s].Get() : nullptr;
}

const StateMachineConstant* AnimatorControllerPlayable::GetStateMachineConstant(int32_t layer) const
{
    // Needs only the constant, not the memory, and never logs.
    if (m_ControllerConstant == nullptr || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    const uint32_t s = m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex;
    return s < m_ControllerConstant->m_StateMachineCount ? m_ControllerConstant->m_StateMachineArray[s].Get() : nullptr;
}

// Picks the index, time, duration and speed modifier of one state from the memory, then fills in
// the fixed data from the constant. On false, out is left untouched.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t kind, AnimatorStateInfo& out) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr)
        return false;
    uint32_t index = 0;
    float time = 0.0f, length = 0.0f, multiplier = 0.0f;
    switch (kind)
    {
        case 0:
            index = memory->m_CurrentStateIndex, time = memory->m_CurrentStatePreviousTime;
            length = memory->m_CurrentStateDuration, multiplier = memory->m_CurrentStateSpeedModifier;
            break;
        // Only the next state depends on a running transition. The exit and interrupted kinds
        // report whatever the memory holds.
        case 1:
            if (!memory->m_InTransition)
                return false;
            index = memory->m_NextStateIndex, time = memory->m_NextStatePreviousTime;
            length = memory->m_NextStateDuration, multiplier = memory->m_NextStateSpeedModifier;
            break;
        case 2:
            index = memory->m_ExitStateIndex, time = memory->m_ExitStatePreviousTime;
            length = memory->m_ExitStateDuration, multiplier = memory->m_ExitStateSpeedModifier;
            break;
        case 3:
            index = memory->m_InterruptedStateIndex, time = memory->m_InterruptedStatePreviousTime;
            length = memory->m_InterruptedStateDuration, multiplier = memory->m_InterruptedStateSpeedModifier;
            break;
        default:
            return false;
    }
    // The index comes from mutable memory, so it is checked against the constant before it is used
    // in the state array.
    if (index >= machine->m_StateConstantCount)
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[index];
    out.nameHash = int32_t(state.m_NameID);
    out.pathHash = int32_t(state.m_PathID);
    out.fullPathHash = int32_t(state.m_FullPathID);
    out.normalizedTime = time;
    out.length = length;
    // The state's authored speed and the modifier held in memory are reported separately, not
    // multiplied.
    out.speed = state.m_Speed;
    out.speedMultiplier = multiplier;
    out.tagHash = int32_t(state.m_TagID);
    out.loop = state.m_Loop ? 1 : 0;
    return true;
}

// False means that the layer is invalid or no transition is running. A running transition always
// gives true, even if it has no constant to describe it.
bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr || !memory->m_InTransition)
        return false;
    out.normalizedTime = memory->m_TransitionTime;
    if (const TransitionConstant* transition = GetActiveTransition(*machine, *memory))
    {
        out.fullPathHash = int32_t(transition->m_FullPathID);
        out.userNameHash = int32_t(transition->m_UserID);
        out.nameHash = int32_t(transition->m_ID);
        // A source index of -1 means the transition doesn't start from one particular state.
        out.anyState = memory->m_TransitionSourceStateIndex == -1;
        out.transitionType = int32_t(memory->m_TransitionType);
        return true;
    }
    // A dynamic transition (a cross-fade) has no record of its own.
    out.fullPathHash = out.userNameHash = out.nameHash = 0;
    // With no record to read, the hashes are 0 and the cross-fade is reported as coming from any
    // state, with type 0. Only the normalized time above is real data.
    out.anyState = true;
    out.transitionType = 0;
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, int32_t id) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    // Hashes are signed in the public calls and unsigned in the constants; the cast keeps the
    // bits.
    return machine != nullptr && FindStateIndex(*machine, uint32_t(id)) >= 0;
}

// Counts the inputs with nonzero weight on the state mixer of the current or next state. With
// inputs weighted 0.7, 0.3 and 0 plus the cached pose, the answer is 2.
int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool isCurrent) const
{
    if (!ValidateLayerIndex(layer))
        return 0;
    const LayerConstant& constant = *m_ControllerConstant->m_LayerArray[layer];
    StateMachineMixerPlayable* mixer = GetStateMachineMixer(constant.m_StateMachineIndex, constant.m_StateMachineMotionSetIndex);
    const StateMachineOutput* output = GetStateMachineOutput(constant.m_StateMachineIndex);
    if (mixer == nullptr || output == nullptr || mixer->GetSnapshotInput() == 0)
        return 0;
    // Input 0 holds the state being left and input 1 the one being entered. Once the transition
    // has completed, the entered state is the current one, though it still sits on input 1, so
    // both questions then read input 1.
    const int32_t stateInput = isCurrent ? (output->m_TransitionCompleted ? 1 : 0) : 1;
    const Playable* stateMixer = stateInput < mixer->GetInputCount() ? mixer->GetInput(stateInput) : nullptr;
    if (stateMixer == nullptr)
        return 0;
    int32_t count = 0;
    // The last input of a state mixer is its cached pose, never one of the state's clips.
    for (int32_t k = 0; k + 1 < stateMixer->GetInputCount(); ++k)
        if (stateMixer->GetInputWeight(k) != 0.0f)
            ++count;
    return count;
}

// Appends one record per contributing clip and doesn't clear out first. True with nothing added
// means a valid layer with nothing to report; false means a bad layer or an interrupted current
// side.
bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool isCurrent, dynamic_array<AnimatorClipInfo>& out) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    // During an interrupted transition the current side gets no clip records, but the next side
    // can still be asked for.
    if (isCurrent && memory != nullptr && memory->m_InInterruptedTransition)
        return false;
    const LayerConstant& constant = *m_ControllerConstant->m_LayerArray[layer];
    StateMachineMixerPlayable* mixer = GetStateMachineMixer(constant.m_StateMachineIndex, constant.m_StateMachineMotionSetIndex);
    const StateMachineOutput* output = GetStateMachineOutput(constant.m_StateMachineIndex);
    if (mixer == nullptr || output == nullptr || mixer->GetInputCount() < 2)
        return true;
    const float w0 = mixer->GetInputWeight(0);
    const bool fromFirst = isCurrent && !output->m_TransitionCompleted;
    Playable* stateMixer = mixer->GetInput(fromFirst ? 0 : 1);
    // The two sides share a total weight of 1, so the second is derived from the first. With w0 at
    // 0.25, a clip weighted 0.5 within the next state is reported as 0.5 * 0.75 = 0.375.
    const float factor = fromFirst ? w0 : 1.0f - w0;
    if (stateMixer == nullptr)
        return true;
    out.reserve(size_t(stateMixer->GetInputCount()));
    // Stops one short of the end to leave out the cached pose, as in GetAnimatorClipInfoCount.
    for (int32_t k = 0; k + 1 < stateMixer->GetInputCount(); ++k)
    {
        AnimationPlayable* input = static_cast<AnimationPlayable*>(stateMixer->GetInput(k));
        AnimationClip* clip = input != nullptr ? input->GetAnimationClip() : nullptr;
        // An input may be missing or have no clip assigned; neither has an id to report.
        if (clip == nullptr)
            continue;
        const float weight = stateMixer->GetInputWeight(k);
        if (weight == 0.0f)
            continue;
        out.push_back(AnimatorClipInfo{clip->GetInstanceID(), weight * factor});
    }
    return true;
}

core::string AnimatorControllerPlayable::ResolveHash(int32_t id) const
{
    // Needs only a controller, so hashes can be resolved even while the playable is unbound.
    return m_Controller != nullptr ? m_Controller->StringFromID(uint32_t(id)) : core::string();
}

core::string AnimatorControllerPlayable::GetStateName(int32_t layer, bool isCurrent) const
{
    if (!ValidateLayerIndex(layer))
        return core::string();
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    const StateMachineConstant* machine = GetStateMachineConstant(layer);
    if (memory == nullptr || machine == nullptr || m_Controller == nullptr)
        return core::string();
    // Outside a transition the next state index has no meaning, so the name is empty, in line with
    // kind 1 of GetAnimatorStateInfo.
    if (!isCurrent && !memory->m_InTransition)
        return core::string();
    const uint32_t index = isCurrent ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
    if (index >= machine->m_StateConstantCount)
        return core::string();
    // Resolves the path hash, the one GetAnimatorStateInfo reports as pathHash, not the short name
    // or the full path.
    return m_Controller->StringFromID(machine->m_StateConstantArray[index]->m_PathID);
}
