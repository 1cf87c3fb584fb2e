#include "Modules/Animation/Animator/SamplingControllerConstant.h"
#include <cstring>
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Core/Hash/CRC32.h"

namespace
{
// Every piece of one sampling constant; any may be null while building.
struct SamplingPieces
{
    BlendTreeConstant* tree = nullptr;
    StateConstant* state = nullptr;
    StateMachineConstant* machine = nullptr;
    LayerConstant* layer = nullptr;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
};

void FreeState(StateConstant* state, AnimationAllocator& allocator)
{
    if (state == nullptr)
        return;
    if (!state->m_BlendTreeConstantArray.IsNull())
        allocator.Deallocate(state->m_BlendTreeConstantArray.Get());
    if (!state->m_BlendTreeConstantIndexArray.IsNull())
        allocator.Deallocate(state->m_BlendTreeConstantIndexArray.Get());
    AnimationDelete(allocator, state);
}

void FreeMachine(StateMachineConstant* machine, AnimationAllocator& allocator)
{
    if (machine == nullptr)
        return;
    if (!machine->m_StateConstantArray.IsNull())
        allocator.Deallocate(machine->m_StateConstantArray.Get());
    AnimationDelete(allocator, machine);
}

void FreePieces(SamplingPieces& pieces, AnimationAllocator& allocator)
{
    DestroyBlendTreeConstant(pieces.tree, allocator);
    FreeState(pieces.state, allocator);
    FreeMachine(pieces.machine, allocator);
    DestroyLayerConstant(pieces.layer, allocator);
    DeallocateWithAllocator(pieces.defaults, allocator);
    DestroyValueArrayConstant(pieces.values, allocator);
}

StateConstant* MakeState(BlendTreeConstant* tree, uint32_t nameHash, AnimationAllocator& allocator)
{
    StateConstant* state = AnimationNew<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    OffsetPtr<BlendTreeConstant>* trees = AnimationNewArray<OffsetPtr<BlendTreeConstant>>(allocator, 1);
    int32_t* treeIndices = AnimationNewArray<int32_t>(allocator, 1);
    if (trees != nullptr)
    {
        trees[0].Set(tree);
        state->m_BlendTreeConstantArray.Set(trees);
        state->m_BlendTreeCount = 1;
    }
    if (treeIndices != nullptr)
    {
        treeIndices[0] = 0;
        state->m_BlendTreeConstantIndexArray.Set(treeIndices);
        state->m_BlendTreeConstantIndexCount = 1;
    }
    state->m_NameID = state->m_PathID = state->m_FullPathID = nameHash;
    state->m_TagID = 0;
    state->m_Speed = 1.0f;
    state->m_CycleOffset = 0.0f;
    state->m_SpeedParamID = state->m_MirrorParamID = state->m_CycleOffsetParamID = state->m_TimeParamID = 0;
    state->m_IKOnFeet = true;
    state->m_WriteDefaultValues = true;
    state->m_Loop = true;
    state->m_Mirror = false;
    if (trees == nullptr || treeIndices == nullptr)
    {
        FreeState(state, allocator);
        return nullptr;
    }
    return state;
}

StateMachineConstant* MakeMachine(StateConstant* state, AnimationAllocator& allocator)
{
    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(allocator);
    if (machine == nullptr)
        return nullptr;
    OffsetPtr<StateConstant>* states = AnimationNewArray<OffsetPtr<StateConstant>>(allocator, 1);
    if (states == nullptr)
    {
        FreeMachine(machine, allocator);
        return nullptr;
    }
    states[0].Set(state);
    machine->m_StateConstantArray.Set(states);
    machine->m_StateConstantCount = 1;
    machine->m_DefaultState = 0;
    machine->m_MotionSetCount = 1;
    return machine;
}

LayerConstant* MakeLayer(AnimationAllocator& allocator)
{
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    if (layer == nullptr)
        return nullptr;
    // The single layer is the whole pose: every body part, no skeleton mask, full weight.
    layer->m_BodyMask.m_Words[0] = 0xFFFFFFFFu;
    layer->m_BodyMask.m_Words[1] = 0xFFFFFFFFu;
    layer->m_BodyMask.m_Words[2] = 63u;
    layer->m_SkeletonMask.Set(nullptr);
    layer->m_DefaultWeight = 1.0f;
    layer->m_Binding = 0;
    return layer;
}
}

ControllerConstant* BuildSamplingControllerConstant(const Motion& motion, const ControllerConstant& source, AnimationAllocator& allocator)
{
    const char* name = motion.GetName();
    const uint32_t nameHash = ComputeCRC32(name, name != nullptr ? std::strlen(name) : 0);

    SamplingPieces pieces;
    pieces.tree = CreateSingleClipBlendTree(0, allocator);
    pieces.state = pieces.tree != nullptr ? MakeState(pieces.tree, nameHash, allocator) : nullptr;
    pieces.machine = pieces.state != nullptr ? MakeMachine(pieces.state, allocator) : nullptr;
    pieces.layer = MakeLayer(allocator);
    const ValueArrayConstant* sourceValues = source.m_Values.Get();
    pieces.values = sourceValues != nullptr ? CopyValueArrayConstant(*sourceValues, sourceValues->m_Count, allocator)
                                            : CreateValueArrayConstant(0, 0, allocator);
    pieces.defaults = pieces.values != nullptr ? CreateValueArray(*pieces.values, allocator) : nullptr;
    if (pieces.defaults != nullptr && !source.m_DefaultValues.IsNull())
        ValueArrayCopy(*source.m_DefaultValues, *pieces.defaults);

    ControllerConstant* constant = nullptr;
    if (pieces.machine != nullptr && pieces.layer != nullptr && pieces.defaults != nullptr)
        constant = CreateControllerConstant(1, &pieces.layer, 1, &pieces.machine, pieces.values, pieces.defaults, allocator);
    if (constant == nullptr || constant->m_LayerCount != 1 || constant->m_StateMachineCount != 1)
    {
        DestroyControllerConstant(constant, allocator);
        FreePieces(pieces, allocator);
        return nullptr;
    }
    return constant;
}

void DestroySamplingControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    SamplingPieces pieces;
    if (constant->m_StateMachineCount != 0)
        pieces.machine = constant->m_StateMachineArray[0].Get();
    if (pieces.machine != nullptr && pieces.machine->m_StateConstantCount != 0)
        pieces.state = pieces.machine->m_StateConstantArray[0].Get();
    if (pieces.state != nullptr && pieces.state->m_BlendTreeCount != 0)
        pieces.tree = pieces.state->m_BlendTreeConstantArray[0].Get();
    if (constant->m_LayerCount != 0)
        pieces.layer = constant->m_LayerArray[0].Get();
    pieces.values = constant->m_Values.Get();
    pieces.defaults = constant->m_DefaultValues.Get();
    FreePieces(pieces, allocator);
    DestroyControllerConstant(constant, allocator);
}
