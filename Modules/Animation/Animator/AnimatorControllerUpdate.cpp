// The controller playable's frame: stepping the state machines in the prepare pass, the bindings
// of curve-driven parameters, the evaluation passes and recorded memories.
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Transfer/BlobWrite.h"

// Takes a controller through its frame. PrepareFrame has UpdateStateMachines step the machines one
// by one, with FillStepInput and StepOf gathering what a step works on; used triggers are reset
// and layer weights passed on once the machines have stepped. AllocateBindings pairs float
// parameters with the curves that drive them, ProcessRootMotion evaluates those curves into the
// parameter values, and ProcessAnimation leaves them out. The passes share one ControllerMemory,
// which SetMemory can replace with a recorded one that PrepareFrame then no longer steps.
StateMachineStep AnimatorControllerPlayable::StepOf(uint32_t s, StateMachineInput& input)
{
    StateMachineWorkspace& workspace = *m_ControllerWorkspace->m_StateMachineWorkspace[s];
    workspace.m_Values = m_ControllerConstant->m_Values.Get();
    workspace.m_TriggerResets = m_ControllerWorkspace->m_ResetFlags;
    StateMachineOutput& output = *m_ControllerWorkspace->m_StateMachineOutput[s];
    output.m_MotionSetPlayables = s < uint32_t(m_StateMachinePlayableCount) ? &m_StateMachinePlayables[s] : nullptr;
    return StateMachineStep{*m_ControllerConstant->m_StateMachineArray[s], input, output, *m_ControllerMemory->m_StateMachineMemory[s], workspace};
}

// The motion set weights go into one workspace array shared by all state machines, and the input
// merely points at it. An input is therefore good only until this is called for the next machine,
// so fill and step one machine before turning to another.
void AnimatorControllerPlayable::FillStepInput(uint32_t s, float deltaTime, float speed, StateMachineInput& input)
{
    const ControllerConstant& constant = *m_ControllerConstant;
    float* weights = m_ControllerWorkspace->m_MotionSetWeights;
    // The layer that plays motion set 0 of this machine. Its request slot is the one handed to the
    // step, which fits ValidateGotoState refusing layers on other motion sets. It stays 0 when no
    // such layer is found.
    int32_t owner = 0;
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        if (layer.m_StateMachineIndex != s || layer.m_StateMachineMotionSetIndex >= m_ControllerWorkspace->m_MotionSetWeightCount)
            continue;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        // Motion set 0 counts in full. Another layer's set influences the timing only when
        // m_SyncedLayerAffectsTiming is set: at layer weight 0.3 its entry is then 0.3, otherwise
        // 0.
        if (m == 0)
        {
            weights[0] = 1.0f;
            owner = int32_t(l);
        }
        else
            weights[m] = layer.m_SyncedLayerAffectsTiming ? m_ControllerMemory->m_LayerWeights[l] : 0.0f;
    }
    input.deltaTime = deltaTime;
    input.clips = BlendTreeClipTable{m_Clips.data(), uint32_t(m_Clips.size())};
    input.speed = speed;
    input.request = m_ControllerInput->m_GotoStateRequests != nullptr && uint32_t(owner) < m_ControllerInput->m_LayerCount
        ? &m_ControllerInput->m_GotoStateRequests[owner] : nullptr;
    input.values = m_ControllerMemory->m_Values.Get();
    input.motionSetWeights = weights;
    input.entering = m_ControllerMemory->m_FirstEval;
    input.host = &m_BehaviourDispatcher;
    input.layerIndex = owner;
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableFrameVisit& visit)
{
    // Memory in playback has to stay as it was recorded, and a step would move it on.
    if (!IsInitialized() || GetInputCount() < 1 || GetInput(0) == nullptr || m_ControllerMemory->m_InPlayback)
        return;
    const float deltaTime = float(visit.frame != nullptr ? visit.frame->deltaTime : 0.0);
    // m_FirstEval stays 0 while frames pass no time, becomes 1 at the first frame with a nonzero
    // delta, and 2 through AdvanceFirstEval. The steps receive it as input.entering, so it has to
    // be set before they run.
    if (m_ControllerMemory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_ControllerMemory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
    if (visit.parent == nullptr)
        return;
    // What changed below is reported where the Animator looks for it: the top of this branch.
    if (AnimationPlayable* root = FindBindingRoot(*visit.parent))
    {
        if (GetBindingsDirty() || !GetBindingsAllocated() || GetDescendantDirty())
            root->SetDescendantDirty();
        if (GetStateChanged())
            root->SetStateChanged(true);
    }
}

namespace
{
// The lines of a playable's inputs a step reads and writes: the ports record and its array.
void PrefetchPorts(const Playable& playable)
{
    PrefetchLine(&playable.GetPorts());
}

void PrefetchInputs(const Playable& playable)
{
    // Finding the array already reads the ports record, so PrefetchPorts has to run a round
    // earlier for this to gain anything.
    const dynamic_array<PlayablePort>& inputs = playable.GetPorts().inputs;
    PrefetchBytes(inputs.data(), inputs.size() * sizeof(PlayablePort));
}
} // namespace

// The records and playables a step touches are allocations of their own, reached pointer by
// pointer; met one after the other, their cache misses queue up. Walking the pointers level by
// level for every state machine first lets the fetches of one level overlap.
void AnimatorControllerPlayable::PrefetchStepData() const
{
    const uint32_t machineCount = std::min(m_ControllerConstant->m_StateMachineCount, uint32_t(m_StateMachinePlayableCount));
    PrefetchLine(m_ControllerMemory->m_Values.Get());
    PrefetchLine(m_ControllerMemory->m_LayerWeights.Get());
    PrefetchLine(m_ControllerInput);
    PrefetchLine(m_ControllerWorkspace->m_MotionSetWeights);
    if (m_LayerMixer != nullptr)
        PrefetchLine(m_LayerMixer);
    // These are plain pointers gathered by BuildPlayableGraph and are followed here, so the lists
    // must not outlive the mixers in them.
    for (int32_t i = 0; i < m_PrefetchedMachineMixerCount; ++i)
        m_PrefetchedMachineMixers[i]->PrefetchFields();
    for (int32_t i = 0; i < m_PrefetchedStateMixerCount; ++i)
        PrefetchLine(m_PrefetchedStateMixers[i]);
    // The layer mixer, then the gathered state machine and state mixers.
    auto eachMixer = [this](void (*visit)(const Playable&)) {
        if (m_LayerMixer != nullptr)
            visit(*m_LayerMixer);
        for (int32_t i = 0; i < m_PrefetchedMachineMixerCount; ++i)
            visit(*m_PrefetchedMachineMixers[i]);
        for (int32_t i = 0; i < m_PrefetchedStateMixerCount; ++i)
            visit(*m_PrefetchedStateMixers[i]);
    };
    // First level: the records themselves. The next loops read pointers out of these records, so
    // merging the loops would bring back the wait for each miss.
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        PrefetchBytes(m_ControllerMemory->m_StateMachineMemory[s].Get(), sizeof(StateMachineMemory));
        PrefetchLine(m_ControllerWorkspace->m_StateMachineWorkspace[s]);
        PrefetchLine(m_ControllerWorkspace->m_StateMachineOutput[s]);
    }
    eachMixer(PrefetchPorts);
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        PrefetchLine(m_ControllerMemory->m_StateMachineMemory[s]->m_MotionSetAutoWeightArray.Get());
        const StateMachineWorkspace& workspace = *m_ControllerWorkspace->m_StateMachineWorkspace[s];
        for (uint32_t m = 0; m < workspace.m_MotionSetCount; ++m)
        {
            PrefetchLine(workspace.m_BlendTreeInputs[m]);
            PrefetchLine(workspace.m_BlendTreeOutputs[m]);
            PrefetchLine(workspace.m_BlendTreeWorkspaces[m]);
        }
    }
    eachMixer(PrefetchInputs);
    // The leaves are reached through the blend tree outputs requested in the loop before.
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        const StateMachineWorkspace& workspace = *m_ControllerWorkspace->m_StateMachineWorkspace[s];
        for (uint32_t m = 0; m < workspace.m_MotionSetCount; ++m)
            if (const BlendTreeOutput* treeOutput = workspace.m_BlendTreeOutputs[m])
                PrefetchLine(treeOutput->m_Leaves);
    }
    // A state mixer's inputs are its clip playables, then the cached pose that holds a pose.
    for (int32_t i = 0; i < m_PrefetchedStateMixerCount; ++i)
    {
        const dynamic_array<PlayablePort>& inputs = m_PrefetchedStateMixers[i]->GetPorts().inputs;
        // The bound leaves out the last input, which is the cached pose and must not reach the
        // cast to a clip playable. Written as k + 1 < size it also holds for an empty array, where
        // size - 1 would wrap around.
        for (size_t k = 0; k + 1 < inputs.size(); ++k)
            if (HoldsPlayable(inputs[k].playable))
                static_cast<const AnimationClipPlayable*>(inputs[k].playable)->PrefetchStateFields();
    }
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    SetStateChanged(false);
    if (!IsInitialized())
        return;
    PrefetchStepData();
    // Cleared once per frame and not per machine, so the flags gather the triggers used by all the
    // machines.
    if (m_ControllerWorkspace->m_ResetFlags != nullptr)
        std::memset(m_ControllerWorkspace->m_ResetFlags, 0, m_ControllerWorkspace->m_ResetFlagCount);
    const uint32_t machineCount = m_ControllerConstant->m_StateMachineCount;
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        StateMachineInput input;
        FillStepInput(s, deltaTime, m_ControllerInput->m_SpeedScale, input);
        const StateMachineStep step = StepOf(s, input);
        EvaluateStateMachine(step);
        // An interrupted transition or a held pose counts as a state change, which PrepareFrame
        // then passes up to the binding root.
        if (step.memory.m_InInterruptedTransition || step.output.m_HoldingPose)
            SetStateChanged(true);
        step.memory.m_ResetPlayableGraph = false;
        // A behaviour's callback may have reset the Animator and with it this memory.
        if (!m_BehaviourDispatcher.IsValid())
            return;
    }
    // Triggers are reset only after the last machine has stepped: one that machine 0 used is still
    // set in the values when machine 1 tests it. Flag b belongs to bool value b. When a callback
    // ends the loop early, this part is not reached, as the memory may be gone.
    ValueArray& values = *m_ControllerMemory->m_Values;
    for (uint32_t b = 0; b < m_ControllerWorkspace->m_ResetFlagCount && b < values.m_BoolCount; ++b)
        if (m_ControllerWorkspace->m_ResetFlags[b] != 0)
            values.m_BoolValues[b] = false;
    // Comes last because the steps can change the motion set weights that go into the layer
    // mixer's input weights.
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::AdvanceFirstEval()
{
    // Moves only from 1 to 2. At 0 no time has passed yet, and PrepareFrame still has to make the
    // first move.
    if (IsInitialized() && m_ControllerMemory->m_FirstEval == 1)
        m_ControllerMemory->m_FirstEval = 2;
}

// ---- Bindings ---------------------------------------------------------------------------------

void AnimatorControllerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved)
{
    // Leaving early when bindings exist keeps a second call from replacing, and so leaking, the
    // two arrays allocated below.
    if (GetBindingsAllocated() || m_Controller == nullptr || !IsInitialized())
        return;
    const ValueArrayConstant& parameters = *m_ControllerConstant->m_Values;
    AnimationAllocator& allocator = GetAllocator();
    if (parameters.m_Count > 0)
    {
        // One entry per parameter, holding the index of its curve or -1 for none. If the
        // allocation fails the pointer stays null, and the passes then treat no parameter as
        // driven by a curve.
        m_ParameterCurveIndices = AnimationNewArray<int32_t>(allocator, parameters.m_Count);
        for (uint32_t v = 0; m_ParameterCurveIndices != nullptr && v < parameters.m_Count; ++v)
            m_ParameterCurveIndices[v] = -1;
    }
    // A float curve on the Animator itself whose attribute is a parameter's id drives that
    // parameter (curve i is float value i of the evaluation).
    if (m_ParameterCurveIndices != nullptr && constant.clipSet != nullptr)
        for (uint64_t i = 0; i < constant.clipSet->floatBindingCount; ++i)
        {
            const GenericBinding& binding = constant.clipSet->floatBindings[i];
            if (binding.typeID != kAnimatorPersistentTypeID)
                continue;
            // If binding 5 carries the id of the parameter at v = 2, entry 2 becomes 5. When two
            // bindings name the same parameter, the later one wins. Parameters of other types keep
            // -1.
            const int32_t v = FindValueIndex(&parameters, binding.attribute);
            if (v >= 0 && parameters.m_ValueArray[v].m_Type == kFloatType)
                m_ParameterCurveIndices[v] = int32_t(i);
        }
    m_BehaviourDispatcher.animator = constant.owner;
    if (m_LayerMixer != nullptr)
        for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
        {
            // BuildPlayableGraph gives its layer mixer no masks; they arrive here, from the layer
            // constants.
            const LayerConstant& layer = *m_ControllerConstant->m_LayerArray[l];
            m_LayerMixer->SetLayerMask(int32_t(l), ToHumanPartMask(layer.m_BodyMask), layer.m_SkeletonMask.IsNull() ? nullptr : layer.m_SkeletonMask.Get());
        }
    if (constant.valueConstant != nullptr)
    {
        // A private copy of the evaluation's defaults, in which the floats of driven parameters
        // are replaced by the parameters' present values. Both evaluation passes hand it on as
        // defaultValuesOverride.
        m_BoundValues = CreateValueArray(*constant.valueConstant, allocator);
        if (m_BoundValues != nullptr && constant.defaultValues != nullptr)
            ValueArrayCopy(*constant.defaultValues, *m_BoundValues);
        const ValueArray& current = *m_ControllerMemory->m_Values;
        for (uint32_t v = 0; m_BoundValues != nullptr && m_ParameterCurveIndices != nullptr && v < parameters.m_Count; ++v)
        {
            const int32_t curve = m_ParameterCurveIndices[v];
            // Three index spaces meet here: v numbers the parameters, m_Index is the place among
            // the controller's floats, and curve the place among the evaluation's floats. With
            // curve 5 and m_Index 1, bound float 5 takes the controller's float 1.
            if (curve >= 0 && uint32_t(curve) < m_BoundValues->m_FloatCount)
                m_BoundValues->m_FloatValues[curve] = current.m_FloatValues[parameters.m_ValueArray[v].m_Index];
        }
    }
    AnimationPlayable::AllocateBindings(constant, reserved);
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    if (GetBindingsAllocated())
    {
        AnimationAllocator& allocator = GetAllocator();
        if (m_ParameterCurveIndices != nullptr)
            allocator.Deallocate(m_ParameterCurveIndices);
        if (m_BoundValues != nullptr)
            DeallocateWithAllocator(m_BoundValues, allocator);
        // Null pointers switch the parameter handling off in the passes and keep a repeated call
        // from freeing the arrays twice.
        m_ParameterCurveIndices = nullptr;
        m_BoundValues = nullptr;
    }
    AnimationPlayable::DeallocateBindings();
}

// ---- Evaluation passes --------------------------------------------------------------------------

namespace
{
// Calls `action` (value index, curve index) for every parameter a float curve drives.
template<class Action>
void ForEachCurveParameter(const ValueArrayConstant& parameters, const int32_t* curveIndices, uint32_t floatCount, Action action)
{
    for (uint32_t v = 0; v < parameters.m_Count; ++v)
    {
        const int32_t curve = curveIndices[v];
        // Drops both the -1 of an undriven parameter and curves beyond floatCount, so an action
        // may index an array of that length without a test of its own.
        if (curve >= 0 && uint32_t(curve) < floatCount)
            action(parameters.m_ValueArray[v].m_Index, uint32_t(curve));
    }
}

void SelectCurveFloats(const ValueArrayConstant& parameters, const int32_t* curveIndices, const AnimationEvaluationInput& input, bool select)
{
    // The mask is changed in place, not copied, so the selection outlasts the call.
    // ProcessRootMotion switches the parameter curves on and ProcessAnimation switches them off
    // again.
    ValueArrayMask* mask = const_cast<ValueArrayMask*>(input.evaluationMask);
    if (mask == nullptr)
        return;
    ForEachCurveParameter(parameters, curveIndices, mask->m_FloatCount, [&](uint32_t, uint32_t curve) { mask->m_FloatValues[curve] = select; });
}
} // namespace

void AnimatorControllerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    if (!IsInitialized())
        return;
    // The changes to allValues and defaultValuesOverride stay in this copy and don't reach the
    // caller's input. The mask is still shared, as only the pointer to it is copied.
    AnimationEvaluationInput inner = input;
    const ValueArrayConstant& parameters = *m_ControllerConstant->m_Values;
    ValueArray& pose = *output.pose->m_ValueArray;
    if (m_ParameterCurveIndices != nullptr)
    {
        // The curves that drive parameters are evaluated in this pass; where no clip animates
        // one, the parameter falls back to the controller's default.
        SelectCurveFloats(parameters, m_ParameterCurveIndices, input, true);
        inner.allValues = true;
        const ValueArray& defaults = *m_ControllerConstant->m_DefaultValues;
        // Has to come before the base class pass: what the clips write there replaces these
        // defaults, and what they leave alone reads back as the default.
        ForEachCurveParameter(parameters, m_ParameterCurveIndices, pose.m_FloatCount,
            [&](uint32_t index, uint32_t curve) { pose.m_FloatValues[curve] = defaults.m_FloatValues[index]; });
    }
    if (m_BoundValues != nullptr)
        inner.defaultValuesOverride = m_BoundValues;
    AnimationPlayable::ProcessRootMotion(constant, inner, output);
    // Done after the base class pass, which still sees the old target index. Only the first state
    // machine decides this.
    if (m_ControllerMemory->m_StateMachineCount > 0 && m_ControllerMemory->m_StateMachineMemory[0]->m_CleanAfterTransition && input.frameInput != nullptr)
        const_cast<AvatarInput*>(input.frameInput)->m_TargetIndex = -1;
    if (m_ParameterCurveIndices != nullptr)
    {
        // The results go back into the controller's memory, where the next step of the state
        // machines reads them. A driven parameter thereby loses whatever value it held before.
        ValueArray& values = *m_ControllerMemory->m_Values;
        ForEachCurveParameter(parameters, m_ParameterCurveIndices, pose.m_FloatCount,
            [&](uint32_t index, uint32_t curve) { values.m_FloatValues[index] = pose.m_FloatValues[curve]; });
    }
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    if (!IsInitialized())
        return;
    AnimationEvaluationInput inner = input;
    if (m_ParameterCurveIndices != nullptr)
    {
        // The parameters took their values from these curves in ProcessRootMotion, so this pass
        // deselects them.
        SelectCurveFloats(*m_ControllerConstant->m_Values, m_ParameterCurveIndices, input, false);
        inner.allValues = true;
    }
    if (m_BoundValues != nullptr)
        inner.defaultValuesOverride = m_BoundValues;
    AnimationPlayable::ProcessAnimation(constant, inner, output);
}

void AnimatorControllerPlayable::CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput*)
{
    if (!IsInitialized() || GetInputCount() == 0 || m_LayerMixer == nullptr)
        return;
    for (int32_t l = 0; l < m_LayerMixer->GetInputCount(); ++l)
        if (AnimationPlayable* layer = GetAnimationInput(m_LayerMixer, l))
        {
            // Each layer commits into the scratch pose the layer mixer keeps for it, or gets null
            // when there is none. The output passed to this method is not used.
            AnimationEvaluationOutput scratch;
            scratch.pose = m_LayerMixer->GetScratchPose(l);
            layer->CommitBindings(constant, scratch.pose != nullptr ? &scratch : nullptr);
        }
    SetStateChanged(false);
}

// Hands each clip the product of the weights above it. With weight 1, layer 0.5, entry 0.4 and
// clip 0.5, the clip collects its events at 0.1.
void AnimatorControllerPlayable::CollectAnimationEvents(AnimationEventList& events, float weight)
{
    if (m_ControllerConstant == nullptr || m_LayerMixer == nullptr)
        return;
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
    {
        const LayerConstant& layer = *m_ControllerConstant->m_LayerArray[l];
        const float layerFactor = int32_t(l) < m_LayerMixer->GetLayerCount() ? m_LayerMixer->GetLayerWeight(int32_t(l)) : 0.0f;
        // Comes before the rule for entered or left states, so a layer at weight 0 reports no
        // events at all.
        if (layerFactor == 0.0f)
            continue;
        StateMachineMixerPlayable* mixer = GetStateMachineMixer(layer.m_StateMachineIndex, layer.m_StateMachineMotionSetIndex);
        const StateMachineOutput* output = GetStateMachineOutput(layer.m_StateMachineIndex);
        if (mixer == nullptr || output == nullptr)
            continue;
        // Entry 0 is the current state and entry 1 the next, in the order of the mixer's inputs.
        // AssignStateClips lists its two states the other way round.
        const uint32_t codes[2] = {output->m_CurrentStateEvent, output->m_NextStateEvent};
        for (int32_t entry = 0; entry < 2; ++entry)
        {
            if (entry == 0 && mixer->GetSnapshotInput() == 0)
                continue;
            const AnimationMixerPlayable* stateMixer = mixer->GetStateMixer(entry == 0);
            // The last input holds the cached pose, so a mixer with a single input has no clips.
            if (stateMixer == nullptr || stateMixer->GetInputCount() <= 1)
                continue;
            const float entryFactor = mixer->GetInputWeight(entry);
            // A state that was entered or left reports its events also at weight 0.
            const bool enteredOrLeft = (codes[entry] & 3u) != 0;
            for (int32_t k = 0; k + 1 < stateMixer->GetInputCount(); ++k)
            {
                const float w = stateMixer->GetInputWeight(k);
                // A clip without weight in its own state stays silent even if the state was just
                // entered; the exception below is for a product that is 0 through the other
                // factors.
                if (w == 0.0f)
                    continue;
                const float product = weight * layerFactor * entryFactor * w;
                if (product == 0.0f && !enteredOrLeft)
                    continue;
                if (AnimationPlayable* clip = GetAnimationInput(stateMixer, k))
                    clip->CollectAnimationEvents(events, product);
            }
        }
    }
}

// ---- Recorded memory ------------------------------------------------------------------------------

namespace
{
bool SameValueCounts(const ValueArray& a, const ValueArray& b)
{
    return a.m_PositionCount == b.m_PositionCount && a.m_QuaternionCount == b.m_QuaternionCount && a.m_ScaleCount == b.m_ScaleCount
        && a.m_FloatCount == b.m_FloatCount && a.m_IntCount == b.m_IntCount && a.m_BoolCount == b.m_BoolCount;
}

// A record from another controller would make the steps index past the constant's arrays.
bool SameShape(const ControllerMemory& record, const ControllerMemory& current)
{
    // The order of the tests matters: equal machine counts allow the loop below to index both
    // memories with s, and the null test protects the dereference after it.
    if (record.m_StateMachineCount != current.m_StateMachineCount || record.m_LayerCount != current.m_LayerCount
        || record.m_Values.IsNull() || !SameValueCounts(*record.m_Values, *current.m_Values))
        return false;
    for (uint32_t s = 0; s < record.m_StateMachineCount; ++s)
        if (record.m_StateMachineMemory[s].IsNull()
            || record.m_StateMachineMemory[s]->m_MotionSetCount != current.m_StateMachineMemory[s]->m_MotionSetCount)
            return false;
    return true;
}
} // namespace

// Writes the memory into a blob and adopts a copy of it as a single block. The block is used as a
// ControllerMemory straight after the byte copy, so the blob must not depend on its own address.
bool AnimatorControllerPlayable::AdoptMemoryBlock(const ControllerMemory& memory)
{
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobWrite writer(blob);
    writer.Transfer(const_cast<ControllerMemory&>(memory), "Base");
    AnimationAllocator& allocator = GetAllocator();
    void* block = allocator.Allocate(blob.size(), 16);
    if (block == nullptr)
    {
        ErrorString("Out of memory for a recorded Animator Controller memory");
        return false;
    }
    // The copy must be finished before the old memory is freed, because MakeMemoryRelocatable
    // passes that very memory in. For the same reason the allocation is tested first: when it
    // fails, the present memory stays in use.
    std::memcpy(block, blob.data(), blob.size());
    FreeControllerMemory();
    m_ControllerMemory = static_cast<ControllerMemory*>(block);
    // A size other than 0 marks memory that lives in one block, which is how MakeMemoryRelocatable
    // knows there is nothing left to do.
    m_MemoryBlockSize = blob.size();
    return true;
}

void AnimatorControllerPlayable::MakeMemoryRelocatable()
{
    if (IsInitialized() && m_MemoryBlockSize == 0)
        (void)AdoptMemoryBlock(*m_ControllerMemory);
}

// Replaces the memory with a copy of a recorded one and puts it into playback. The record stays
// the caller's, and a refused record or failed allocation leaves the present memory untouched.
bool AnimatorControllerPlayable::SetMemory(const ControllerMemory& memory)
{
    if (!IsInitialized())
        return false;
    if (!SameShape(memory, *m_ControllerMemory))
    {
        ErrorStringObjectFormat(m_Controller != nullptr ? m_Controller->GetInstanceID() : 0,
            "The recorded Animator Controller memory does not match the controller (%s)", m_Controller != nullptr ? m_Controller->GetName() : "");
        return false;
    }
    if (!AdoptMemoryBlock(memory))
        return false;
    // Set after the adoption, since the flag belongs to the new block; set earlier, it would go to
    // the memory about to be freed.
    m_ControllerMemory->m_InPlayback = true;
    for (uint32_t s = 0; s < m_ControllerMemory->m_StateMachineCount; ++s)
    {
        // The mixers are still laid out for the states before the switch. Whether a transition was
        // interrupted comes from the record, while foot IK is taken from this playable's own
        // output, which the record does not replace.
        const bool interrupted = m_ControllerMemory->m_StateMachineMemory[s]->m_InInterruptedTransition;
        const StateMachineOutput* output = GetStateMachineOutput(s);
        const bool footIK = output != nullptr && output->m_FootIK;
        for (uint32_t m = 0; s < uint32_t(m_StateMachinePlayableCount) && m < m_StateMachinePlayables[s].motionSetCount; ++m)
            if (StateMachineMixerPlayable* mixer = m_StateMachinePlayables[s].mixers[m])
                mixer->RestoreLayout(interrupted, footIK);
    }
    return true;
}
