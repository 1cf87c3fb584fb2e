/*
 * Builds a small state machine directly in memory, so the tests need no controller asset.
 * SingleTreeState wraps one blend tree in a state, SetTransitions gives a state its list, and
 * MakeRoadMachine joins two such states and returns pointers to the parts, which a test may edit
 * before it steps the machine. All records come from the caller's allocator and must not be used
 * after it is gone. Transitions name their destination by position in the state array, so that
 * order must match.
 */
#pragma once
// The state machine the state machine tests walk by hand: Idle (clip 0, looping) moves to Walk
// (clip 1) on the bool kFlag at exit time 0.75 with a normalized duration of 0.25. Parameters are
// those of controller_test::MakeLayout.
#include <cstring>
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Core/Hash/CRC32.h"

namespace statemachinetest
{
inline uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

// Plays one tree in motion set 0.
inline StateConstant* SingleTreeState(BlendTreeConstant* tree, uint32_t nameID, AnimationAllocator& allocator)
{
    using controller_test::References;
    StateConstant* state = AnimationNew<StateConstant>(allocator);
    state->m_NameID = nameID;
    state->m_FullPathID = nameID;
    state->m_BlendTreeCount = 1;
    state->m_BlendTreeConstantArray.Set(References<BlendTreeConstant>(1, allocator));
    state->m_BlendTreeConstantArray[0].Set(tree);
    state->m_BlendTreeConstantIndexCount = 1;
    // The index array maps a motion set to a tree in the tree array; the step tests write -1 here
    // for a state without motion.
    state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(allocator, 1));
    state->m_BlendTreeConstantIndexArray[0] = 0;
    return state;
}

// Replaces the whole list. The order given is the order in which the transitions are tried.
inline void SetTransitions(StateConstant& state, std::initializer_list<TransitionConstant*> transitions, AnimationAllocator& allocator)
{
    state.m_TransitionConstantCount = uint32_t(transitions.size());
    state.m_TransitionConstantArray.Set(controller_test::References<TransitionConstant>(state.m_TransitionConstantCount, allocator));
    uint32_t i = 0;
    for (TransitionConstant* t : transitions)
        state.m_TransitionConstantArray[i++].Set(t);
}

struct RoadMachine
{
    StateMachineConstant* machine = nullptr;
    StateConstant* idle = nullptr;
    StateConstant* walk = nullptr;
    TransitionConstant* toWalk = nullptr;
};

inline RoadMachine MakeRoadMachine(AnimationAllocator& allocator)
{
    using namespace controller_test;
    RoadMachine road;
    road.idle = SingleTreeState(CreateSingleClipBlendTree(0, allocator), Hash("Idle"), allocator);
    road.idle->m_Loop = true;
    road.walk = SingleTreeState(CreateSingleClipBlendTree(1, allocator), Hash("Walk"), allocator);
    // Destination 1 is the slot Walk gets in the state array below.
    road.toWalk = Transition(1, Condition(kConditionIf, kFlag, 0.0f, allocator), allocator);
    road.toWalk->m_HasExitTime = true;
    road.toWalk->m_ExitTime = 0.75f;
    // A fraction of Idle's duration unless m_HasFixedDuration is set: 0.25 s for a one second
    // clip.
    road.toWalk->m_TransitionDuration = 0.25f;
    SetTransitions(*road.idle, {road.toWalk}, allocator);
    road.machine = AnimationNew<StateMachineConstant>(allocator);
    road.machine->m_MotionSetCount = 1;
    road.machine->m_StateConstantCount = 2;
    road.machine->m_StateConstantArray.Set(References<StateConstant>(2, allocator));
    road.machine->m_StateConstantArray[0].Set(road.idle);
    road.machine->m_StateConstantArray[1].Set(road.walk);
    return road;
}
} // namespace statemachinetest
