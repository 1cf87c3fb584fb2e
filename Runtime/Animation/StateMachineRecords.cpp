#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Animation/BlobTransfer.h"

template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_MotionSetAutoWeightArray, m_MotionSetCount, "m_MotionSetAutoWeightArray");
    TRANSFER(m_CurrentStateIndex);
    TRANSFER(m_NextStateIndex);
    TRANSFER(m_ExitStateIndex);
    TRANSFER(m_InterruptedStateIndex);
    TRANSFER(m_TransitionIndex);
    TRANSFER(m_TransitionSourceStateIndex);
    TRANSFER(m_TransitionType);
    TRANSFER(m_CurrentStatePreviousTime);
    TRANSFER(m_NextStatePreviousTime);
    TRANSFER(m_InterruptedStatePreviousTime);
    TRANSFER(m_ExitStatePreviousTime);
    TRANSFER(m_CurrentStateDuration);
    TRANSFER(m_NextStateDuration);
    TRANSFER(m_NextStateBaseDuration);
    TRANSFER(m_ExitStateDuration);
    TRANSFER(m_InterruptedStateDuration);
    TRANSFER(m_CurrentStateSpeedModifier);
    TRANSFER(m_NextStateSpeedModifier);
    TRANSFER(m_ExitStateSpeedModifier);
    TRANSFER(m_InterruptedStateSpeedModifier);
    TRANSFER(m_TransitionStartTime);
    TRANSFER(m_TransitionTime);
    TRANSFER(m_TransitionDuration);
    TRANSFER(m_TransitionOffset);
    TRANSFER(m_InInterruptedTransition);
    TRANSFER(m_InTransition);
    TRANSFER(m_InDynamicTransition);
    TRANSFER(m_ActiveGotoState);
    TRANSFER(m_FixedTransition);
    TRANSFER(m_CleanAfterTransition);
    TRANSFER(m_ResetPlayableGraph);
    AlignBlobStream(transfer);
}

INSTANTIATE_BLOB_TRANSFERS(StateMachineMemory)

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, AnimationAllocator& allocator)
{
    StateMachineMemory* memory = AnimationNew<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    float* weights = AnimationNewArray<float>(allocator, constant.m_MotionSetCount);
    memory->m_MotionSetCount = weights != nullptr ? constant.m_MotionSetCount : 0;
    memory->m_MotionSetAutoWeightArray.Set(weights);
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, AnimationAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    AnimationDelete(allocator, memory);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t nodeCount, AnimationAllocator& allocator)
{
    StateMachineWorkspace* workspace = AnimationNew<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    uint32_t count = constant.m_MotionSetCount;
    if (count == 0)
        return workspace;
    workspace->m_BlendTreeInputs = AnimationNewArray<BlendTreeInput*>(allocator, count);
    workspace->m_BlendTreeOutputs = AnimationNewArray<BlendTreeOutput*>(allocator, count);
    workspace->m_BlendTreeWorkspaces = AnimationNewArray<BlendTreeWorkspace*>(allocator, count);
    workspace->m_MotionSetCount = count;
    bool complete = workspace->m_BlendTreeInputs != nullptr && workspace->m_BlendTreeOutputs != nullptr && workspace->m_BlendTreeWorkspaces != nullptr;
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        workspace->m_BlendTreeInputs[i] = CreateBlendTreeInput(allocator);
        workspace->m_BlendTreeOutputs[i] = CreateBlendTreeOutput(nodeCount, allocator);
        workspace->m_BlendTreeWorkspaces[i] = CreateBlendTreeWorkspace(nodeCount, allocator);
        complete = workspace->m_BlendTreeInputs[i] != nullptr && workspace->m_BlendTreeOutputs[i] != nullptr && workspace->m_BlendTreeWorkspaces[i] != nullptr;
    }
    if (!complete)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_MotionSetCount; ++i)
    {
        if (workspace->m_BlendTreeInputs != nullptr)
            DestroyBlendTreeInput(workspace->m_BlendTreeInputs[i], allocator);
        if (workspace->m_BlendTreeOutputs != nullptr)
            DestroyBlendTreeOutput(workspace->m_BlendTreeOutputs[i], allocator);
        if (workspace->m_BlendTreeWorkspaces != nullptr)
            DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaces[i], allocator);
    }
    void* arrays[] = {workspace->m_BlendTreeInputs, workspace->m_BlendTreeOutputs, workspace->m_BlendTreeWorkspaces};
    for (void* array : arrays)
        if (array != nullptr)
            allocator.Deallocate(array);
    AnimationDelete(allocator, workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, AnimationAllocator& allocator)
{
    return AnimationNew<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, AnimationAllocator& allocator)
{
    AnimationDelete(allocator, output);
}

uint32_t GetStateMachineMaxNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        for (uint32_t m = 0; m < constant.m_MotionSetCount && m < state.m_BlendTreeConstantIndexCount; ++m)
        {
            int32_t index = state.m_BlendTreeConstantIndexArray[m];
            if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount)
                continue;
            const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[index].Get();
            if (tree != nullptr && tree->m_NodeCount > largest)
                largest = tree->m_NodeCount;
        }
    }
    return largest;
}

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        if (state.m_FullPathID == id || state.m_NameID == id || state.m_PathID == id)
            return int32_t(s);
    }
    return -1;
}

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    const int32_t source = memory.m_TransitionSourceStateIndex;
    if (source < 0)
        return index < constant.m_AnyStateTransitionConstantCount ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
    if (uint32_t(source) >= constant.m_StateConstantCount)
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return index < state.m_TransitionConstantCount ? state.m_TransitionConstantArray[index].Get() : nullptr;
}
