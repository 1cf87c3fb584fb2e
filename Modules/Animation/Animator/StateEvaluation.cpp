#include "Modules/Animation/Animator/Internal/StateEvaluation.h"
#include <cmath>
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"

namespace state_evaluation
{
namespace
{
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
} // namespace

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
        if (SubtreeInputWeight(*stateMixer, k) > 0.0f)
            return true;
    return false;
}

const StateConstant* StateAt(const StateMachineStep& step, uint32_t index)
{
    return index < step.constant.m_StateConstantCount ? step.constant.m_StateConstantArray[index].Get() : nullptr;
}

// NaN counts as absent (1); an infinite multiplier stays and gives the zero-speed rule.
float SpeedMultiplier(const StateMachineStep& step, const StateConstant& state)
{
    float multiplier = 1.0f;
    if (ReadFloatParameter(step, state.m_SpeedParamID, multiplier) && !std::isnan(multiplier))
        return multiplier;
    return 1.0f;
}

// m_Speed x multiplier x input speed, 0 when any factor is infinite (no advance).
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
            if (SubtreeInputWeight(*stateMixer, k) > 0.0f)
                if (AnimationPlayable* input = static_cast<AnimationPlayable*>(SubtreeInput(*stateMixer, k)))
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
                const float weight = SubtreeInputWeight(*stateMixer, k);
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
} // namespace state_evaluation
