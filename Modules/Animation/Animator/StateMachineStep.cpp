#include "Modules/Animation/Animator/StateMachineStep.h"
#include <cmath>
#include <limits>
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Animator/StateMachineTransitions.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"

StateMachinePlayables& StateMachineStep::Playables() const
{
    return *static_cast<StateMachinePlayables*>(output.m_MotionSetPlayables);
}

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kEnterEvent = 25;
constexpr uint32_t kExitEvent = 26;
constexpr uint32_t kUpdateEvent = 28;

enum class Side
{
    Current,
    Next,
};

// The memory's fields of one side.
struct SideRecord
{
    uint32_t& state;
    float& time;
    float& duration;
    float& speedMultiplier;
};

SideRecord RecordOf(StateMachineMemory& memory, Side side)
{
    if (side == Side::Current)
        return {memory.m_CurrentStateIndex, memory.m_CurrentStatePreviousTime, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier};
    return {memory.m_NextStateIndex, memory.m_NextStatePreviousTime, memory.m_NextStateDuration, memory.m_NextStateSpeedModifier};
}

bool Mixing(const StateMachineStep& step)
{
    return step.memory.m_InInterruptedTransition;
}

StateMachineMixerPlayable* MixerOf(const StateMachineStep& step, uint32_t motionSet)
{
    StateMachinePlayables* playables = static_cast<StateMachinePlayables*>(step.output.m_MotionSetPlayables);
    if (playables == nullptr || motionSet >= playables->motionSetCount)
        return nullptr;
    return playables->mixers[motionSet];
}

uint32_t MotionSetCount(const StateMachineStep& step)
{
    StateMachinePlayables* playables = static_cast<StateMachinePlayables*>(step.output.m_MotionSetPlayables);
    return playables != nullptr ? playables->motionSetCount : 0;
}

AnimationMixerPlayable* StateMixerOf(const StateMachineStep& step, uint32_t motionSet, Side side)
{
    StateMachineMixerPlayable* mixer = MixerOf(step, motionSet);
    return mixer != nullptr ? mixer->GetStateMixer(side == Side::Current) : nullptr;
}

bool HasWeightedClip(const AnimationMixerPlayable* stateMixer)
{
    if (stateMixer == nullptr)
        return false;
    const int32_t clipCount = stateMixer->GetInputCount() - 1;
    for (int32_t k = 0; k < clipCount; ++k)
        if (stateMixer->GetInputWeight(k) > 0.0f)
            return true;
    return false;
}

const StateConstant* StateAt(const StateMachineStep& step, uint32_t index)
{
    return index < step.constant.m_StateConstantCount ? step.constant.m_StateConstantArray[index].Get() : nullptr;
}

// A parameter that scripts set freely: absent when the state names none, the id is unknown or
// the type differs, and also when the value is not finite.
bool ReadFloatParameter(const StateMachineStep& step, uint32_t id, float& value)
{
    if (id == 0 || step.workspace.m_Values == nullptr || step.input.values == nullptr)
        return false;
    const int32_t found = FindValueIndex(step.workspace.m_Values, id);
    if (found < 0 || step.workspace.m_Values->m_ValueArray[found].m_Type != kFloatType)
        return false;
    value = step.input.values->m_FloatValues[step.workspace.m_Values->m_ValueArray[found].m_Index];
    return true;
}

bool ReadBoolParameter(const StateMachineStep& step, uint32_t id, bool& value)
{
    if (id == 0 || step.workspace.m_Values == nullptr || step.input.values == nullptr)
        return false;
    const int32_t found = FindValueIndex(step.workspace.m_Values, id);
    if (found < 0)
        return false;
    const ValueConstant& constant = step.workspace.m_Values->m_ValueArray[found];
    if (constant.m_Type != kBoolType && constant.m_Type != kTriggerType)
        return false;
    value = step.input.values->m_BoolValues[constant.m_Index];
    return true;
}

// NaN counts as absent (1); an infinite multiplier stays and gives the zero-speed rule.
float SpeedMultiplier(const StateMachineStep& step, const StateConstant& state)
{
    float multiplier = 1.0f;
    if (ReadFloatParameter(step, state.m_SpeedParamID, multiplier) && !std::isnan(multiplier))
        return multiplier;
    return 1.0f;
}

// |m_Speed x multiplier x input speed|, 0 when any factor is infinite (no advance).
float EffectiveSpeed(float stateSpeed, float multiplier, float inputSpeed)
{
    const float speed = stateSpeed * multiplier * inputSpeed;
    return std::isfinite(speed) ? speed : 0.0f;
}

void SetSideEventCodes(const StateMachineStep& step, uint32_t code, Side side)
{
    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
    {
        StateMachineMixerPlayable* mixer = MixerOf(step, m);
        if (mixer == nullptr || (side == Side::Current && mixer->GetSnapshotInput() == 0))
            continue;
        AnimationMixerPlayable* stateMixer = mixer->GetStateMixer(side == Side::Current);
        if (stateMixer == nullptr)
            continue;
        for (int32_t k = 0; k < stateMixer->GetInputCount(); ++k)
            if (stateMixer->GetInputWeight(k) > 0.0f)
                if (AnimationPlayable* input = static_cast<AnimationPlayable*>(stateMixer->GetInput(k)))
                    input->SetStateEventCode(code);
    }
}

void BindStateMotions(const StateMachineStep& step, Side side)
{
    const StateConstant* state = StateAt(step, RecordOf(step.memory, side).state);
    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
    {
        AnimationMixerPlayable* stateMixer = StateMixerOf(step, m, side);
        if (stateMixer == nullptr || state == nullptr)
            continue;
        const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
        if (tree == nullptr)
            continue;
        const int32_t clipInputs = stateMixer->GetInputCount() - 1;
        int32_t k = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount && k < clipInputs; ++n)
        {
            const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
            if (!node.IsLeaf())
                continue;
            AnimationClip* clip = node.m_ClipID < step.input.clips.m_Count ? step.input.clips.m_Clips[node.m_ClipID] : nullptr;
            if (AnimationClipPlayable* playable = GetStateClip(*stateMixer, k))
                playable->SetClip(clip);
            ++k;
        }
        for (; k < clipInputs; ++k)
            if (AnimationClipPlayable* playable = GetStateClip(*stateMixer, k))
                playable->SetClip(nullptr);
    }
}

// Gives the state's leaves their weights and clip settings; answers the state's raw duration.
float SetupStateMotions(const StateMachineStep& step, const StateConstant& state, Side side)
{
    bool mirror = state.m_Mirror;
    bool mirrorParameter = false;
    if (ReadBoolParameter(step, state.m_MirrorParamID, mirrorParameter))
        mirror = mirrorParameter;
    float cycleOffset = state.m_CycleOffset;
    float cycleParameter = 0.0f;
    if (ReadFloatParameter(step, state.m_CycleOffsetParamID, cycleParameter) && std::isfinite(cycleParameter))
        cycleOffset = cycleParameter;
    cycleOffset = std::fmin(std::fmax(cycleOffset, 0.0f), 1.0f);
    if (!std::isfinite(cycleOffset))
        cycleOffset = 0.0f;

    const uint32_t count = MotionSetCount(step);
    float duration = 0.0f;
    for (uint32_t m = 0; m < count; ++m)
    {
        AnimationMixerPlayable* stateMixer = StateMixerOf(step, m, side);
        if (stateMixer == nullptr)
            continue;
        for (int32_t k = 0; k < stateMixer->GetInputCount(); ++k)
            stateMixer->SetInputWeight(k, 0.0f);
        const BlendTreeConstant* tree = GetStateBlendTree(state, m);
        if (tree == nullptr || m >= step.workspace.m_MotionSetCount)
            continue;
        BlendTreeInput& treeInput = *step.workspace.m_BlendTreeInputs[m];
        treeInput.m_Layout = step.workspace.m_Values;
        treeInput.m_Values = step.input.values;
        BlendTreeOutput& treeOutput = *step.workspace.m_BlendTreeOutputs[m];
        EvaluateBlendTree(*tree, treeInput, treeOutput, *step.workspace.m_BlendTreeWorkspaces[m], step.input.clips);
        for (uint32_t l = 0; l < treeOutput.m_Capacity && treeOutput.m_Leaves[l].m_ClipID != kInnerNodeClipID; ++l)
        {
            const BlendTreeLeafOutput& leaf = treeOutput.m_Leaves[l];
            AnimationClipPlayable* clip = GetStateClip(*stateMixer, int32_t(leaf.m_LeafIndex));
            if (clip == nullptr)
                continue;
            stateMixer->SetInputWeight(int32_t(leaf.m_LeafIndex), leaf.m_Weight);
            clip->timeScale = state.m_Speed * leaf.m_TimeScale;
            clip->mirror = leaf.m_Mirror != mirror;
            clip->cycleOffset = cycleOffset + leaf.m_CycleOffset + (mirror ? 0.5f : 0.0f);
            clip->stateInfo.nameID = state.m_NameID;
            clip->stateInfo.pathID = state.m_PathID;
            clip->stateInfo.fullPathID = state.m_FullPathID;
            clip->stateInfo.tagID = state.m_TagID;
            clip->stateInfo.loop = state.m_Loop;
        }
        // Each motion set lays over the lower ones by its layer weight.
        float share = step.input.motionSetWeights != nullptr ? step.input.motionSetWeights[m] : 1.0f;
        for (uint32_t higher = m + 1; higher < count; ++higher)
            if (GetStateBlendTree(state, higher) != nullptr)
                share *= 1.0f - (step.input.motionSetWeights != nullptr ? step.input.motionSetWeights[higher] : 1.0f);
        duration += treeOutput.m_Duration * share;
    }
    return duration;
}

uint32_t FreshEventCode(const StateMachineStep& step)
{
    return step.input.entering == 1 ? kEnterEvent : kUpdateEvent;
}

void EvaluateState(const StateMachineStep& step, Side side, bool startFromRecord)
{
    StateMachineMemory& memory = step.memory;
    SideRecord record = RecordOf(memory, side);
    const StateConstant* state = StateAt(step, record.state);
    if (state == nullptr)
        return;
    float baseDuration = SetupStateMotions(step, *state, side);
    if (baseDuration == 0.0f || !std::isfinite(baseDuration))
        baseDuration = 1.0f;
    if (side == Side::Next)
        memory.m_NextStateBaseDuration = baseDuration;

    const float multiplier = SpeedMultiplier(step, *state);
    record.speedMultiplier = multiplier;
    const float speed = EffectiveSpeed(std::fabs(state->m_Speed), multiplier, step.input.speed);
    record.duration = speed == 0.0f ? kInfinity : baseDuration / std::fabs(speed);
    const float advance = speed * step.input.deltaTime / baseDuration;

    float time = 0.0f;
    GotoStateRequest* request = step.input.request;
    const float elapsedPart = std::isinf(record.duration) ? 0.0f : 1.0f / record.duration;
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        time = request->m_TimeInSeconds * elapsedPart + request->m_NormalizedTime;
        record.time = time - advance;
        memory.m_ActiveGotoState = false;
        request->m_TimeInSeconds = 0.0f;
    }
    else if (startFromRecord && request != nullptr)
    {
        time = request->m_TimeInSeconds * elapsedPart + record.time;
        record.time = time - advance;
        request->m_TimeInSeconds = 0.0f;
    }
    else
        time = record.time + advance;
    if (!std::isfinite(time))
        time = std::isfinite(record.time) ? record.time : 0.0f;

    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
    {
        AnimationMixerPlayable* stateMixer = StateMixerOf(step, m, side);
        if (stateMixer == nullptr)
            continue;
        const bool hasTree = GetStateBlendTree(*state, m) != nullptr;
        const int32_t clipInputs = stateMixer->GetInputCount() - 1;
        if (hasTree && clipInputs > 0)
        {
            for (int32_t k = 0; k < clipInputs; ++k)
            {
                const float weight = stateMixer->GetInputWeight(k);
                AnimationClipPlayable* clip = GetStateClip(*stateMixer, k);
                if (weight == 0.0f || clip == nullptr || clip->GetAnimationClip() == nullptr)
                    continue;
                if (clip->GetStateEventCode() == AnimationClipPlayable::kNoStateEvent && weight > 0.0f)
                    clip->SetStateEventCode(FreshEventCode(step));
                clip->applyFootIK = state->m_IKOnFeet;
                float clipTime = time;
                float timeParameter = 0.0f;
                if (ReadFloatParameter(step, state->m_TimeParamID, timeParameter) && std::isfinite(timeParameter))
                {
                    clipTime = timeParameter;
                    if (timeParameter != clip->stateInfo.timeParameter)
                    {
                        clip->stateInfo.previousTimeParameter = clip->stateInfo.timeParameter;
                        clip->stateInfo.timeParameter = timeParameter;
                    }
                }
                else
                    clip->stateInfo.previousTimeParameter = -1.0f;
                const float length = clip->GetAnimationClip()->GetLength();
                clip->PlaceOnStateTime(double(length * clipTime), length * record.time);
                clip->stateInfo.memory = &memory;
                clip->stateInfo.entering = step.input.entering;
                clip->writeDefaultValues = state->m_WriteDefaultValues;
                clip->stateInfo.normalizedTime = time;
                clip->stateInfo.duration = record.duration;
                clip->stateInfo.speed = state->m_Speed;
                clip->stateInfo.speedMultiplier = multiplier;
            }
        }
        // A state with nothing to play holds the last pose unless it writes the defaults.
        AnimationCachedPosePlayable* hold = GetStateHold(*stateMixer);
        const bool holding = (!hasTree || !HasWeightedClip(stateMixer)) && !state->m_WriteDefaultValues;
        stateMixer->SetInputWeight(stateMixer->GetInputCount() - 1, holding ? 1.0f : 0.0f);
        if (holding && hold != nullptr)
            hold->captureRequested = true;
        step.output.m_HoldingPose = holding;
        uint32_t& code = side == Side::Current ? step.output.m_CurrentStateEvent : step.output.m_NextStateEvent;
        if (code == kNoStateEvent)
            code = FreshEventCode(step);
    }
    record.time = time;
    step.output.m_FootIK = step.output.m_FootIK || state->m_IKOnFeet;
}

void SetMotionSetWeights(const StateMachineStep& step, float value)
{
    for (uint32_t m = 0; m < step.memory.m_MotionSetCount; ++m)
        step.memory.m_MotionSetAutoWeightArray[m] = value;
}

void ForEachMixer(const StateMachineStep& step, void (*action)(StateMachineMixerPlayable&, const StateMachineStep&))
{
    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
        if (StateMachineMixerPlayable* mixer = MixerOf(step, m))
            action(*mixer, step);
}

bool CurrentHasWeightedClip(const StateMachineStep& step, uint32_t motionSet)
{
    return HasWeightedClip(StateMixerOf(step, motionSet, Side::Current));
}
} // namespace

void EvaluateStateMachine(const StateMachineStep& step)
{
    StateMachineMemory& memory = step.memory;
    StateMachineOutput& output = step.output;
    output.m_TransitionInterrupted = false;
    if (step.constant.m_StateConstantCount == 0)
    {
        SetMotionSetWeights(step, 0.0f);
        return;
    }
    output.m_TransitionCompleted = false;
    output.m_CurrentStateEvent = output.m_NextStateEvent = output.m_InterruptedStateEvent = kNoStateEvent;
    SetSideEventCodes(step, kNoStateEvent, Side::Current);
    // Outside a transition (and once its end was cleaned up) the next state's clips all weigh 0:
    // there is nothing to reset on that side.
    if (memory.m_InTransition || memory.m_CleanAfterTransition || memory.m_InInterruptedTransition)
        SetSideEventCodes(step, kNoStateEvent, Side::Next);

    if (memory.m_CleanAfterTransition)
    {
        ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) { mixer.EndTransition(); });
        memory.m_CleanAfterTransition = false;
        memory.m_InInterruptedTransition = false;
    }
    if (!Mixing(step) && (!CurrentHasWeightedClip(step, 0) || memory.m_ResetPlayableGraph))
        BindStateMotions(step, Side::Current);

    ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) {
        mixer.SetInputWeight(0, 1.0f);
        mixer.SetInputWeight(1, 0.0f);
    });
    const float prev = memory.m_CurrentStatePreviousTime;
    const bool wasActive = memory.m_InTransition;

    if (!Mixing(step))
        EvaluateState(step, Side::Current, false);
    else if (const StateConstant* current = StateAt(step, memory.m_CurrentStateIndex))
    {
        // The frozen blend stands in for the current state: only its timing is kept up to date.
        const float multiplier = SpeedMultiplier(step, *current);
        memory.m_CurrentStateSpeedModifier = multiplier;
        const float speed = std::fabs(EffectiveSpeed(current->m_Speed, multiplier, step.input.speed));
        memory.m_CurrentStateDuration = speed == 0.0f ? kInfinity : memory.m_NextStateBaseDuration / speed;
        output.m_CurrentStateEvent = kUpdateEvent;
    }

    if (memory.m_InTransition)
    {
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
        for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
            memory.m_MotionSetAutoWeightArray[m] = (!Mixing(step) && !CurrentHasWeightedClip(step, m)) ? 0.0f : 1.0f;
    }

    bool requestTaken = false;
    GotoStateRequest* request = step.input.request;
    if (request != nullptr && request->m_StateID != 0)
    {
        const int32_t target = FindStateIndex(step.constant, request->m_StateID);
        if (target >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = uint32_t(target);
            memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_FixedTransition = request->m_IsTimeInSeconds;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTime;
            output.m_TransitionInterrupted = wasActive;
            output.m_NextStateEvent = kEnterEvent;
            requestTaken = true;
        }
        request->m_StateID = 0;
    }

    StateMachineBehaviourDispatcher* host = step.input.host;
    if (host == nullptr)
        return;

    TransitionCheck check;
    if (!memory.m_InDynamicTransition && !requestTaken)
    {
        check = CheckTransitions(step, prev, memory.m_CurrentStatePreviousTime, wasActive);
        if (!host->IsValid())
            return;
    }
    const bool taken = check.taken || requestTaken;

    if (output.m_TransitionInterrupted)
    {
        output.m_InterruptedStateEvent = kExitEvent;
        if (!Mixing(step))
        {
            const bool footIK = output.m_FootIK;
            const uint32_t count = MotionSetCount(step);
            for (uint32_t m = 0; m < count; ++m)
                if (StateMachineMixerPlayable* mixer = MixerOf(step, m))
                    mixer->BeginInterruption(footIK);
            memory.m_InInterruptedTransition = true;
        }
        ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) {
            if (AnimationCachedPosePlayable* snapshot = mixer.GetSnapshot())
                snapshot->captureRequested = true;
        });
    }

    if (!memory.m_InTransition)
        return;
    if (taken || memory.m_ResetPlayableGraph)
        BindStateMotions(step, Side::Next);
    float increment = 1.0f;
    if (memory.m_TransitionDuration != 0.0f)
    {
        const float currentDuration = memory.m_CurrentStateDuration;
        if (check.taken)
        {
            const float scale = memory.m_FixedTransition ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f;
            increment = check.overshoot * scale / memory.m_TransitionDuration;
        }
        else
        {
            float span = memory.m_FixedTransition ? 1.0f : (currentDuration == 0.0f ? 1.0f : currentDuration);
            increment = (step.input.deltaTime * step.input.speed / span) / memory.m_TransitionDuration;
        }
    }
    if (!std::isfinite(increment))
        increment = 0.0f;
    memory.m_TransitionTime += increment;
    const float w = std::fmin(std::fmax(memory.m_TransitionTime, 0.0f), 1.0f);

    const StateConstant* next = StateAt(step, memory.m_NextStateIndex);
    EvaluateState(step, Side::Next, memory.m_InDynamicTransition && taken);
    if (next != nullptr)
        output.m_FootIK = output.m_FootIK || next->m_IKOnFeet;
    if (taken)
        SetSideEventCodes(step, kEnterEvent, Side::Next);

    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
    {
        StateMachineMixerPlayable* mixer = MixerOf(step, m);
        if (mixer == nullptr)
            continue;
        const bool currentWeighted = HasWeightedClip(mixer->GetStateMixer(true));
        const bool nextWeighted = HasWeightedClip(mixer->GetStateMixer(false));
        float* memoryWeight = m < memory.m_MotionSetCount ? &memory.m_MotionSetAutoWeightArray[m] : nullptr;
        // Blend by progress unless only one side has anything to play: that side then plays at
        // full weight and the memory's motion-set weight carries the fade.
        float currentInput = 1.0f - w, nextInput = w;
        if (!Mixing(step) && !currentWeighted && nextWeighted)
        {
            if (memoryWeight != nullptr)
                *memoryWeight = w;
            currentInput = 0.0f, nextInput = 1.0f;
        }
        else if (!nextWeighted && (Mixing(step) || currentWeighted))
        {
            if (memoryWeight != nullptr)
                *memoryWeight = 1.0f - w;
            currentInput = 1.0f, nextInput = 0.0f;
        }
        mixer->SetInputWeight(0, currentInput);
        mixer->SetInputWeight(1, nextInput);
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        output.m_TransitionCompleted = true;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateEvent = kExitEvent;
        SetSideEventCodes(step, kExitEvent, Side::Current);
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionOffset = 0.0f;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_InDynamicTransition = false;
        memory.m_CleanAfterTransition = true;
    }
}

void StartStateMachine(const StateMachineStep& step)
{
    if (step.constant.m_StateConstantCount == 0)
        return;
    BindStateMotions(step, Side::Current);
    EvaluateState(step, Side::Current, false);
    for (uint32_t m = 0; m < step.memory.m_MotionSetCount; ++m)
        step.memory.m_MotionSetAutoWeightArray[m] = (Mixing(step) || CurrentHasWeightedClip(step, m)) ? 1.0f : 0.0f;
}
