// The controller playable's private subtree: building it, layer weights into it, state clips.
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/ControllerSubtree.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

// Builds the playables a controller plays through and keeps their weights and clips in step with
// the state machines. BuildPlayableGraph drops the old subtree, puts a layer mixer on input 0,
// hangs one state machine mixer per layer below it and starts the machines. ApplyLayerWeights
// carries weights from the controller memory to the layer mixer, and AssignStateClips points the
// clip playables at the clips of the current and next states. Mixers are looked up by state
// machine and motion set in m_StateMachinePlayables, so that table has to be filled before a
// machine starts.
void AnimatorControllerPlayable::BuildPlayableGraph()
{
    DestroySubtree();
    ResolveClips();
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || !IsInitialized() || graph == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;

    m_LayerMixer = TOVAN_NEW(AnimationLayerMixerPlayable, kMemDirector)();
    graph->AddPlayable(*m_LayerMixer);
    m_LayerMixer->RestrictScripts(kPlayableInputsFixed | kPlayableWeightsFixed | kPlayableNotDestroyable);
    // The state machines place every clip of the subtree on its state's time line and give it
    // its state event code in this playable's prepare step; the graph's own time step must not
    // move the clips a second time nor clear those codes afterwards, so the subtree is paused.
    m_LayerMixer->SetPlayState(kPlayStatePaused);
    // The port has to exist before the layer mixer can be connected to it.
    if (GetInputCount() == 0)
        SetInputCount(1);
    (void)Playable::Connect(m_LayerMixer, 0, this, 0);
    m_LayerMixer->ClearConnectionsChanged();
    ClearConnectionsChanged();

    AnimationAllocator& allocator = GetAllocator();
    const uint32_t machineCount = constant.m_StateMachineCount;
    m_StateMachinePlayables = AnimationNewArray<StateMachinePlayables>(allocator, machineCount);
    if (m_StateMachinePlayables == nullptr && machineCount > 0)
        return;
    m_StateMachinePlayableCount = int32_t(machineCount);
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        const uint32_t motionSets = constant.m_StateMachineArray[s]->m_MotionSetCount;
        m_StateMachinePlayables[s].mixers = AnimationNewArray<StateMachineMixerPlayable*>(allocator, motionSets);
        // A failed allocation is recorded as zero motion sets, so the bounds test on m in the
        // layer loop skips this machine instead of writing through a null array.
        m_StateMachinePlayables[s].motionSetCount = m_StateMachinePlayables[s].mixers != nullptr ? motionSets : 0;
        m_ControllerWorkspace->m_StateMachineOutput[s]->m_MotionSetPlayables = &m_StateMachinePlayables[s];
    }

    m_LayerMixer->SetInputCount(int32_t(constant.m_LayerCount));
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        const uint32_t s = layer.m_StateMachineIndex;
        // Several layers can share state machine s and differ in m; each then gets a mixer of its
        // own, stored in its own slot of that machine's table.
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        m_ControllerMemory->m_StateMachineMemory[s]->m_InInterruptedTransition = false;
        StateMachineMixerPlayable* mixer = CreateStateMachineSubtree(*graph, GetStateMachineLeafCapacity(*constant.m_StateMachineArray[s]));
        (void)Playable::Connect(mixer, 0, m_LayerMixer, int32_t(l));
        // A provisional weight: ApplyLayerWeights, called at the end, multiplies in the motion set
        // weight, which is known once the machines have started.
        m_LayerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : m_ControllerMemory->m_LayerWeights[l]);
        mixer->ClearConnectionsChanged();
        if (m < m_StateMachinePlayables[s].motionSetCount)
            m_StateMachinePlayables[s].mixers[m] = mixer;
        // Mixers past this limit play like the others; they are merely not fetched ahead by
        // PrefetchStepData.
        if (m_PrefetchedMachineMixerCount < kPrefetchedMachineMixers)
        {
            m_PrefetchedMachineMixers[m_PrefetchedMachineMixerCount++] = mixer;
            for (int32_t i = 0; i < 2; ++i)
                if (const AnimationMixerPlayable* state = mixer->GetChildStateMixer(i))
                    m_PrefetchedStateMixers[m_PrefetchedStateMixerCount++] = state;
        }
    }
    m_LayerMixer->ClearConnectionsChanged();

    // Every state machine starts in its default state without time passing.
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        StateMachineInput input;
        FillStepInput(s, 0.0f, 1.0f, input);
        StartStateMachine(StepOf(s, input));
    }
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    AnimationLayerMixerPlayable* target = m_LayerMixer;
    // Weights are written only while the layer mixer is really the playable on input 0.
    if (target == nullptr || GetInput(0) != target || !IsInitialized())
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    for (uint32_t l = 0; l < constant.m_LayerCount && int32_t(l) < target->GetInputCount(); ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        const float layerWeight = m_ControllerMemory->m_LayerWeights[l];
        if (l == 0)
        {
            target->SetInputWeight(0, 1.0f);
            target->SetLayerWeight(0, 1.0f);
        }
        else
        {
            const StateMachineMemory& memory = *m_ControllerMemory->m_StateMachineMemory[layer.m_StateMachineIndex];
            const uint32_t m = layer.m_StateMachineMotionSetIndex;
            // The input weight combines both factors while the layer weight stays pure: a motion
            // set weight of 0.5 and a layer weight of 0.8 give an input weight of 0.4 and a layer
            // weight of 0.8. A motion set the memory doesn't have counts as 0.
            const float motionSetWeight = m < memory.m_MotionSetCount ? memory.m_MotionSetAutoWeightArray[m] : 0.0f;
            target->SetInputWeight(int32_t(l), motionSetWeight * layerWeight);
            target->SetLayerWeight(int32_t(l), layerWeight);
        }
        target->SetLayerAdditive(int32_t(l), layer.m_LayerBlendingMode == 1);
    }
}

void AnimatorControllerPlayable::AssignStateClips()
{
    if (!IsInitialized())
        return;
    ResolveClips();
    const ControllerConstant& constant = *m_ControllerConstant;
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[s];
        const StateMachineMemory& memory = *m_ControllerMemory->m_StateMachineMemory[s];
        for (uint32_t m = 0; m < machine.m_MotionSetCount; ++m)
        {
            StateMachineMixerPlayable* mixer = GetStateMachineMixer(s, m);
            if (mixer == nullptr)
                continue;
            // Side 0 is the next state and side 1 the current one, matching the argument of
            // GetStateMixer below.
            const uint32_t states[2] = {memory.m_NextStateIndex, memory.m_CurrentStateIndex};
            for (int side = 0; side < 2; ++side)
            {
                // A snapshot on input 0 stands in the current state's place, so there are no clips
                // of that state to assign.
                if (side == 1 && mixer->GetSnapshotInput() == 0)
                    continue;
                AnimationMixerPlayable* stateMixer = mixer->GetStateMixer(side == 1);
                if (stateMixer == nullptr || states[side] >= machine.m_StateConstantCount)
                    continue;
                const BlendTreeConstant* tree = GetStateBlendTree(*machine.m_StateConstantArray[states[side]], m);
                if (tree == nullptr)
                    continue;
                // Counts leaves, not nodes, because the state mixer has one clip playable per
                // leaf. With the nodes blend, leaf, blend, leaf, the leaves at n = 1 and n = 3 go
                // to clips 0 and 1. A clip ID beyond m_Clips clears the clip, so none from an
                // earlier state lingers.
                int32_t k = 0;
                for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
                {
                    const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
                    if (!node.IsLeaf())
                        continue;
                    if (AnimationClipPlayable* clip = GetStateClip(*stateMixer, k++))
                        clip->SetClip(node.m_ClipID < m_Clips.size() ? m_Clips[node.m_ClipID] : nullptr);
                }
            }
        }
    }
}
