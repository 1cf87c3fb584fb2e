/*
 * Builds and frees the three per-instance blocks of a controller: memory, workspace and input. All
 * three creators size their arrays from the same ControllerConstant and follow one rule: the
 * stored count is the constant's count if the array was allocated and 0 if it was not. Loops over
 * nested objects run to the stored count, so a partly built block can still be handed to its
 * destroy function. The destroyers free nested objects first, then the arrays that hold them, then
 * the block itself, and must get the allocator the block was created with.
 */
#include "Runtime/Animation/ControllerMemory.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Animation/BlobTransfer.h"

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    // Each array travels together with its count, so a new array field needs its count passed here
    // as well.
    TransferBlobArray(transfer, m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
    TransferBlobArray(transfer, m_LayerWeights, m_LayerCount, "m_LayerWeights");
    TransferBlobPointer(transfer, m_Values, "m_Values");
    TRANSFER(m_FirstEval);
    TRANSFER(m_InPlayback);
}

INSTANTIATE_BLOB_TRANSFERS(ControllerMemory)

namespace
{
template<class T>
void CopyOverSmaller(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount)
{
    // The two arrays may differ in length, and only the shared front part is copied. With 3 source
    // entries and 5 destination entries, 3 are overwritten and the last 2 keep what they held.
    uint32_t count = std::min(sourceCount, destinationCount);
    // The null checks matter on both sides because memcpy must not get a null pointer. The bytes
    // are copied raw, so T has to be a plain value type without pointers of its own.
    if (count != 0 && !source.IsNull() && !destination.IsNull())
        std::memcpy(destination.Get(), source.Get(), size_t(count) * sizeof(T));
}

// Copies type by type with separate counts, so a shorter list of one type does not shift the
// values of another. A new value type needs its own line here, or its defaults are never applied.
void CopyValues(const ValueArray& source, ValueArray& destination)
{
    CopyOverSmaller(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount);
    CopyOverSmaller(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount);
    CopyOverSmaller(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
    CopyOverSmaller(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyOverSmaller(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyOverSmaller(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
}

template<class T>
void Free(T* block, AnimationAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}
}

// Returns null only when the block itself can't be allocated. If an inner array fails, the caller
// still gets a block, with that part empty, so callers must read the counts of the memory and not
// those of the constant.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerMemory* memory = AnimationNew<ControllerMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    // A failed allocation leaves the array null with the count 0, never a count without entries.
    OffsetPtr<StateMachineMemory>* machines = AnimationNewArray<OffsetPtr<StateMachineMemory>>(allocator, constant.m_StateMachineCount);
    memory->m_StateMachineMemory.Set(machines);
    memory->m_StateMachineCount = machines != nullptr ? constant.m_StateMachineCount : 0;
    float* weights = AnimationNewArray<float>(allocator, constant.m_LayerCount);
    memory->m_LayerWeights.Set(weights);
    memory->m_LayerCount = weights != nullptr ? constant.m_LayerCount : 0;
    if (!constant.m_Values.IsNull())
    {
        // The array is laid out from the constant's value description first, and the defaults are
        // then copied over it. Without defaults it stays as CreateValueArray left it.
        ValueArray* values = CreateValueArray(*constant.m_Values, allocator);
        memory->m_Values.Set(values);
        if (values != nullptr && !constant.m_DefaultValues.IsNull())
            CopyValues(*constant.m_DefaultValues, *values);
    }
    // The bound is the memory's own count, which is 0 when `weights` is null, so the null array is
    // never indexed.
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
        weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        machines[i].Set(CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator));
    return memory;
}

// Accepts null. The inner pointers live inside the block, so the block has to go last.
void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The state machines are reached through the pointer array, so they are destroyed before that
    // array is freed below.
    for (uint32_t i = 0; i < memory->m_StateMachineCount && !memory->m_StateMachineMemory.IsNull(); ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    if (!memory->m_Values.IsNull())
        DeallocateWithAllocator(memory->m_Values.Get(), allocator);
    Free(memory->m_LayerWeights.Get(), allocator);
    Free(memory->m_StateMachineMemory.Get(), allocator);
    AnimationDelete(allocator, memory);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerWorkspace* workspace = AnimationNew<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    uint32_t count = constant.m_StateMachineCount;
    workspace->m_StateMachineWorkspace = AnimationNewArray<StateMachineWorkspace*>(allocator, count);
    workspace->m_StateMachineOutput = AnimationNewArray<StateMachineOutput*>(allocator, count);
    // One count serves two parallel arrays, so it is set only if both exist. If just one was
    // allocated, the count is 0 and DestroyControllerWorkspace still frees that one, since it
    // tests each pointer separately.
    workspace->m_StateMachineCount = workspace->m_StateMachineWorkspace != nullptr && workspace->m_StateMachineOutput != nullptr ? count : 0;

    uint32_t largestMotionSetCount = 0;
    // One weight buffer serves all state machines, so it gets the largest size: motion-set counts
    // of 2, 5 and 3 give 5 entries. This loop reads only the constant and can therefore use
    // `count` even if the arrays above failed.
    for (uint32_t i = 0; i < count; ++i)
        largestMotionSetCount = std::max(largestMotionSetCount, constant.m_StateMachineArray[i]->m_MotionSetCount);
    workspace->m_MotionSetWeights = AnimationNewArray<float>(allocator, largestMotionSetCount);
    workspace->m_MotionSetWeightCount = workspace->m_MotionSetWeights != nullptr ? largestMotionSetCount : 0;

    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        // Output and workspace of a machine get the same node count, so both have room for the
        // same nodes.
        uint32_t nodeCount = GetStateMachineMaxNodeCount(machine);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(machine, nodeCount, allocator);
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(machine, nodeCount, allocator);
    }

    uint32_t flagCount = 0;
    if (!constant.m_Values.IsNull())
        for (uint32_t i = 0; i < constant.m_Values->m_Count; ++i)
        {
            uint32_t type = constant.m_Values->m_ValueArray[i].m_Type;
            // The conditional applies to the whole `||` expression, so a parameter adds 1 or 0.
            // Parameters of type float, bool, trigger and int give 2 flags.
            flagCount += type == kBoolType || type == kTriggerType ? 1 : 0;
        }
    workspace->m_ResetFlags = AnimationNewArray<uint8_t>(allocator, flagCount);
    workspace->m_ResetFlagCount = workspace->m_ResetFlags != nullptr ? flagCount : 0;
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // A count of 0 skips this loop, which keeps it from indexing an array that was not allocated.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
    }
    Free(workspace->m_MotionSetWeights, allocator);
    Free(workspace->m_ResetFlags, allocator);
    Free(workspace->m_StateMachineWorkspace, allocator);
    Free(workspace->m_StateMachineOutput, allocator);
    AnimationDelete(allocator, workspace);
}

ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerInput* input = AnimationNew<ControllerInput>(allocator);
    if (input == nullptr)
        return nullptr;
    input->m_GotoStateRequests = AnimationNewArray<GotoStateRequest>(allocator, constant.m_LayerCount);
    // There is one request slot per layer, and the count drops to 0 with a failed allocation, so
    // code that loops to m_LayerCount never touches a null array.
    input->m_LayerCount = input->m_GotoStateRequests != nullptr ? constant.m_LayerCount : 0;
    return input;
}

void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator)
{
    if (input == nullptr)
        return;
    Free(input->m_GotoStateRequests, allocator);
    AnimationDelete(allocator, input);
}
