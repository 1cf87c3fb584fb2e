/*
 * Assembles a complete controller constant in memory from the leaves up: conditions go into
 * transitions, transitions and blend trees into states, states into one machine, and the machine,
 * layers, layout and default values into the controller. The parameter ids tie the parts together,
 * since trees and conditions name a parameter by id and the layout has to hold an entry with that
 * id. The pieces come from the caller's allocator and point at one another, so they must share one
 * lifetime.
 */
#pragma once
// A small controller assembled with the builders: parameters x, y (floats), a, b (direct floats),
// a bool, two triggers and an int; two layers on one state machine of three states playing a 1D,
// a freeform directional and a direct tree; transitions with conditions of modes 1, 3 and 6 and
// one entry selector.
#include "Runtime/Animation/ControllerConstantBuilder.h"

namespace controller_test
{
enum ParameterID : uint32_t
{
    kX = 10,
    kY = 11,
    kA = 12,
    kB = 13,
    kFlag = 20,
    kTriggerA = 21,
    kTriggerB = 22,
    kCount = 30,
};

inline ValueArrayConstant* MakeLayout(AnimationAllocator& allocator)
{
    // The two tables run in parallel: entry i takes its type from types and its id from ids, so
    // kFlag, fifth in ids, becomes a bool. A new parameter needs an entry in both and a higher
    // count below.
    const uint32_t types[] = {kFloatType, kFloatType, kFloatType, kFloatType, kBoolType, kTriggerType, kTriggerType, kIntType};
    const uint32_t ids[] = {kX, kY, kA, kB, kFlag, kTriggerA, kTriggerB, kCount};
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(types, 8, allocator);
    for (uint32_t i = 0; i < 8; ++i)
        layout->m_ValueArray[i].m_ID = ids[i];
    return layout;
}

// Sets a float parameter by id.
inline void SetFloat(const ValueArrayConstant& layout, ValueArray& values, uint32_t id, float value)
{
    // Two lookups are needed: the id gives the position in the layout, and m_Index there gives the
    // slot among the floats. The id has to belong to a float in the layout, as the result is used
    // unchecked.
    values.m_FloatValues[layout.m_ValueArray[FindValueIndex(&layout, id)].m_Index] = value;
}

template<class T>
OffsetPtr<T>* References(uint32_t count, AnimationAllocator& allocator)
{
    return AnimationNewArray<OffsetPtr<T>>(allocator, count);
}

inline ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold, AnimationAllocator& allocator)
{
    ConditionConstant* condition = AnimationNew<ConditionConstant>(allocator);
    condition->m_ConditionMode = mode;
    condition->m_EventID = id;
    condition->m_EventThreshold = threshold;
    return condition;
}

inline TransitionConstant* Transition(uint32_t destination, ConditionConstant* condition, AnimationAllocator& allocator)
{
    TransitionConstant* transition = AnimationNew<TransitionConstant>(allocator);
    transition->m_DestinationState = destination;
    transition->m_ConditionConstantCount = 1;
    transition->m_ConditionConstantArray.Set(References<ConditionConstant>(1, allocator));
    transition->m_ConditionConstantArray[0].Set(condition);
    transition->m_InterruptionSource = kInterruptionSourceThenDestination;
    return transition;
}

// One tree for motion set 0; motion set 1 plays nothing.
inline StateConstant* State(BlendTreeConstant* tree, TransitionConstant* transition, uint32_t nameID, AnimationAllocator& allocator)
{
    StateConstant* state = AnimationNew<StateConstant>(allocator);
    state->m_NameID = nameID;
    state->m_BlendTreeCount = 1;
    state->m_BlendTreeConstantArray.Set(References<BlendTreeConstant>(1, allocator));
    state->m_BlendTreeConstantArray[0].Set(tree);
    // One index per motion set, so the 2 has to equal the machine's m_MotionSetCount. Entry 0
    // selects tree 0 and -1 stands for no tree.
    state->m_BlendTreeConstantIndexCount = 2;
    state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(allocator, 2));
    state->m_BlendTreeConstantIndexArray[0] = 0;
    state->m_BlendTreeConstantIndexArray[1] = -1;
    state->m_TransitionConstantCount = 1;
    state->m_TransitionConstantArray.Set(References<TransitionConstant>(1, allocator));
    state->m_TransitionConstantArray[0].Set(transition);
    return state;
}

inline BlendTreeConstant* Tree1d(AnimationAllocator& allocator)
{
    // Children are indices into nodes, where the root is node 0. The default x of 1.5 set in
    // MakeController lies halfway between thresholds 1 and 2, so nodes 2 and 3 share the weight
    // equally.
    const uint32_t children[] = {1, 2, 3};
    const float thresholds[] = {0.0f, 1.0f, 2.0f};
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNode1d(kX, 3, children, thresholds, allocator),
        CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, allocator), CreateBlendTreeLeafNode(1, false, 2.0f, 0.0f, allocator),
        CreateBlendTreeLeafNode(2, true, 1.0f, 0.25f, allocator)};
    return CreateBlendTreeConstant(4, nodes, allocator);
}

inline BlendTreeConstant* TreeFreeform(AnimationAllocator& allocator)
{
    const uint32_t children[] = {1, 2, 3, 4, 5};
    const Vector2f positions[] = {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    // Only the root is set here; the loop fills nodes 1 to 5, each leaf taking i - 1, so node 5
    // gets 4. Positions pair with children by index, which puts node 1 at the centre.
    BlendTreeNodeConstant* nodes[6] = {CreateBlendTreeNode2d(kX, kY, kBlendTreeFreeformDirectional2d, 5, children, positions, allocator)};
    for (uint32_t i = 1; i < 6; ++i)
        nodes[i] = CreateBlendTreeLeafNode(i - 1, false, 1.0f, 0.0f, allocator);
    return CreateBlendTreeConstant(6, nodes, allocator);
}

inline BlendTreeConstant* TreeDirect(AnimationAllocator& allocator)
{
    const uint32_t children[] = {1, 2};
    const uint32_t parameters[] = {kA, kB};
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNodeDirect(2, children, parameters, true, allocator),
        CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, allocator), CreateBlendTreeLeafNode(3, false, 1.0f, 0.0f, allocator)};
    return CreateBlendTreeConstant(3, nodes, allocator);
}

// Built from one allocator that frees nothing on its own (a chained block allocator).
inline ControllerConstant* MakeController(AnimationAllocator& allocator)
{
    // States 0 and 1 lead to the next state by index, while state 2 leads to the selector, which
    // sends on to state 1.
    StateConstant* states[] = {
        State(Tree1d(allocator), Transition(1, Condition(kConditionIf, kFlag, 0.0f, allocator), allocator), 100, allocator),
        State(TreeFreeform(allocator), Transition(2, Condition(kConditionGreater, kX, 0.5f, allocator), allocator), 101, allocator),
        State(TreeDirect(allocator), Transition(kSelectorStateBase, Condition(kConditionEquals, kCount, 3.0f, allocator), allocator), 102, allocator)};
    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(allocator);
    machine->m_StateConstantCount = 3;
    machine->m_StateConstantArray.Set(References<StateConstant>(3, allocator));
    for (uint32_t i = 0; i < 3; ++i)
        machine->m_StateConstantArray[i].Set(states[i]);
    SelectorTransitionConstant* entry = AnimationNew<SelectorTransitionConstant>(allocator);
    entry->m_Destination = 1;
    SelectorStateConstant* selector = AnimationNew<SelectorStateConstant>(allocator);
    selector->m_IsEntry = true;
    selector->m_TransitionConstantCount = 1;
    selector->m_TransitionConstantArray.Set(References<SelectorTransitionConstant>(1, allocator));
    selector->m_TransitionConstantArray[0].Set(entry);
    machine->m_SelectorStateConstantCount = 1;
    machine->m_SelectorStateConstantArray.Set(References<SelectorStateConstant>(1, allocator));
    machine->m_SelectorStateConstantArray[0].Set(selector);
    machine->m_DefaultState = 2;
    machine->m_MotionSetCount = 2;

    // Both layers run machine 0 but differ in motion set, so the second finds -1 in each state and
    // plays nothing of its own.
    LayerConstant* layers[] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(0, 1, allocator)};
    layers[1]->m_DefaultWeight = 0.25f;
    layers[1]->m_SyncedLayerAffectsTiming = true;
    ValueArrayConstant* layout = MakeLayout(allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    // These defaults already meet two conditions: x of 1.5 is above the 0.5 asked for by state 1,
    // and the int equals the 3 asked for by state 2. The layout has a single int, so it sits in
    // slot 0.
    SetFloat(*layout, *defaults, kX, 1.5f);
    defaults->m_IntValues[0] = 3;
    return CreateControllerConstant(2, layers, 1, &machine, layout, defaults, allocator);
}

// Reads tree slot 0 of the state, so `state` must be below the state count and own a tree. The
// reference lasts as long as the controller's memory.
inline const BlendTreeConstant& TreeOfState(const ControllerConstant& constant, uint32_t state)
{
    return *constant.m_StateMachineArray[0]->m_StateConstantArray[state]->m_BlendTreeConstantArray[0];
}
}
