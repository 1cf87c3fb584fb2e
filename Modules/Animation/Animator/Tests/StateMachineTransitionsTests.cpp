/*
 * Checks the decisions that make a state machine leave a state: a single condition, one
 * transition's test, the search through the transition lists and the resolving of a destination
 * through selectors. The first tests call TestTransition and EvaluateCondition on loose constants
 * and a set of Parameters. The later ones fill a Machine, run the search or the resolving on it,
 * and read the result from the return value, the memory, the output and the trigger resets. State
 * times are normalized, so 1.7 means 70 percent into the second loop.
 */
#include <cmath>
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/StateMachineStep.h"
#include "Modules/Animation/Animator/StateMachineTransitions.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"

using namespace controller_test;

namespace
{
// A parameter layout with its values. The order of the members matters, since the layout is made
// from the allocator and the values from both.
struct Parameters
{
    ChainedBlockAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = MakeLayout(allocator);
    ValueArray* values = CreateValueArray(*layout, allocator);

    // Two lookups: the id gives the entry in the layout, and the entry's m_Index gives the slot in
    // the array of its own type. Returning a reference lets a test assign to the parameter.
    bool& Bool(uint32_t id) { return values->m_BoolValues[layout->m_ValueArray[FindValueIndex(layout, id)].m_Index]; }
    int32_t& Int(uint32_t id) { return values->m_IntValues[layout->m_ValueArray[FindValueIndex(layout, id)].m_Index]; }
    // The trigger resets use the same numbering as the bool values, so this slot also finds a
    // trigger's reset flag.
    uint32_t BoolIndex(uint32_t id) const { return layout->m_ValueArray[FindValueIndex(layout, id)].m_Index; }
};

// Has no conditions, so the exit time alone decides whether it passes.
TransitionConstant* ExitTimeTransition(uint32_t destination, float exitTime, AnimationAllocator& allocator)
{
    TransitionConstant* transition = AnimationNew<TransitionConstant>(allocator);
    transition->m_DestinationState = destination;
    transition->m_HasExitTime = true;
    transition->m_ExitTime = exitTime;
    return transition;
}

TEST(StateMachineTransitions, ExitTimeFiresOncePerLoopWithItsOvershoot)
{
    Parameters p;
    struct Case
    {
        float exitTime, prev, cur;
        bool passed;
        float overshoot;
    };
    // An exit time below 1 repeats in every loop. From 1.7 to 2.1 the point is 1.75, in the loop
    // of prev, and the overshoot is 2.1 - 1.75 = 0.35. From 0.9 to 1.8 the point 0.75 is already
    // behind, so 1.75 counts and 0.05 is left. An exit time of 2.5 is one absolute point: 2.0 to
    // 2.6 crosses it by 0.1, but 2.6 to 3.6 must not fire at 3.5.
    const Case cases[] = {
        {0.75f, 1.7f, 2.1f, true, 0.35f},  // the loop of prev
        {0.75f, 0.9f, 1.8f, true, 0.05f},  // the loop of cur
        {0.75f, 0.8f, 0.9f, false, 0.0f},  // already past in this loop
        {2.5f, 2.0f, 2.6f, true, 0.1f},    // beyond one loop: only once
        {2.5f, 2.6f, 3.6f, false, 0.0f},
        {2.5f, 3.5f, 4.6f, false, 0.0f},
        {2.5f, 4.6f, 5.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const TransitionConstant* transition = ExitTimeTransition(1, c.exitTime, p.allocator);
        const TransitionTest test = TestTransition(*transition, c.prev, c.cur, *p.layout, *p.values);
        EXPECT_EQ(test.passed, c.passed) << c.exitTime << " " << c.prev << " " << c.cur;
        // The overshoot is compared just for transitions that passed; it has no meaning for the
        // others.
        if (c.passed)
        {
            EXPECT_NEAR(test.overshoot, c.overshoot, 1e-5f) << c.exitTime << " " << c.prev << " " << c.cur;
        }
    }
}

TEST(StateMachineTransitions, ConditionsCompareByTypeAndMode)
{
    Parameters p;
    // The values all rows compare against: the float is 2, the int is 3 and the bool is true.
    SetFloat(*p.layout, *p.values, kX, 2.0f);
    p.Int(kCount) = 3;
    p.Bool(kFlag) = true;
    struct Case
    {
        const char* name;
        uint32_t mode, id;
        float threshold;
        bool holds;
    };
    // A mode that does not suit the parameter's type fails instead of converting: equals fails on
    // the float even though 2 equals 2, and if fails on the int 3. The int row with threshold 2.5
    // would fail if the threshold were rounded up to 3. NaN differs from every number, so not
    // equal holds against it.
    const Case cases[] = {
        {"equals on a float", kConditionEquals, kX, 2.0f, false},
        {"greater on a float", kConditionGreater, kX, 1.0f, true},
        {"less on a float", kConditionLess, kX, 1.0f, false},
        {"greater on a bool", kConditionGreater, kFlag, 0.0f, false},
        {"if on a bool", kConditionIf, kFlag, 0.0f, true},
        {"if not on a bool", kConditionIfNot, kFlag, 0.0f, false},
        {"equals on an int", kConditionEquals, kCount, 3.0f, true},
        {"not equal on an int equal to it", kConditionNotEqual, kCount, 3.0f, false},
        {"not equal against NaN", kConditionNotEqual, kCount, NAN, true},
        {"greater on an int", kConditionGreater, kCount, 2.5f, true},
        {"if on an int", kConditionIf, kCount, 0.0f, false},
        {"unknown mode", 5, kCount, 3.0f, false},
        {"unknown parameter", kConditionIf, 999, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvaluateCondition(*Condition(c.mode, c.id, c.threshold, p.allocator), *p.layout, *p.values), c.holds) << c.name;
}

TEST(StateMachineTransitions, ConditionsWithoutExitTimeOrExitTimeWithoutConditions)
{
    Parameters p;
    TransitionConstant* bare = AnimationNew<TransitionConstant>(p.allocator);
    // With neither a condition nor an exit time nothing could hold the transition back, so it must
    // never pass, even over ten loops.
    EXPECT_FALSE(TestTransition(*bare, 0.0f, 10.0f, *p.layout, *p.values).passed);
    const TransitionConstant* timed = ExitTimeTransition(1, 0.5f, p.allocator);
    EXPECT_TRUE(TestTransition(*timed, 0.4f, 0.6f, *p.layout, *p.values).passed);
}

// Three states; each state's list and the any-state list are set by the test.
struct Machine
{
    // Declared first because the constant and the memory below are allocated from it.
    Parameters p;
    StateMachineConstant* constant = AnimationNew<StateMachineConstant>(p.allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(*constant, p.allocator);
    StateMachineOutput output;
    StateMachineWorkspace workspace;
    GotoStateRequest request;
    uint8_t triggerResets[8] = {};
    StateMachineInput input;

    Machine()
    {
        constant->m_StateConstantCount = 3;
        constant->m_StateConstantArray.Set(References<StateConstant>(3, p.allocator));
        for (uint32_t s = 0; s < 3; ++s)
        {
            StateConstant* state = AnimationNew<StateConstant>(p.allocator);
            // Gives each state its own id, so that no two states share one.
            state->m_NameID = 100 + s;
            constant->m_StateConstantArray[s].Set(state);
        }
        workspace.m_Values = p.layout;
        workspace.m_TriggerResets = triggerResets;
        input.values = p.values;
        input.request = &request;
        input.deltaTime = 0.1f;
        // One second, so a step of 0.1 s is also 0.1 in normalized time, as in the calls to Check.
        memory->m_CurrentStateDuration = 1.0f;
    }
    // Takes array and count by reference, so the lists of the states and of the machine share this
    // code and the two fields are set together.
    static void SetList(OffsetPtr<OffsetPtr<TransitionConstant>>& array, uint32_t& count, std::initializer_list<TransitionConstant*> list,
        AnimationAllocator& allocator)
    {
        count = uint32_t(list.size());
        array.Set(References<TransitionConstant>(count, allocator));
        uint32_t i = 0;
        for (TransitionConstant* t : list)
            array[i++].Set(t);
    }
    void SetStateList(uint32_t s, std::initializer_list<TransitionConstant*> list)
    {
        StateConstant& state = *constant->m_StateConstantArray[s];
        SetList(state.m_TransitionConstantArray, state.m_TransitionConstantCount, list, p.allocator);
    }
    void SetAnyList(std::initializer_list<TransitionConstant*> list)
    {
        SetList(constant->m_AnyStateTransitionConstantArray, constant->m_AnyStateTransitionConstantCount, list, p.allocator);
    }
    // The times are normalized, and wasActive says that a transition was already running before
    // this step. The results stay in memory and output for the test to read.
    TransitionCheck Check(float prev, float cur, bool wasActive = false)
    {
        return CheckTransitions(StateMachineStep{*constant, input, output, *memory, workspace}, prev, cur, wasActive);
    }
};

TEST(StateMachineTransitions, TransitionToTheCurrentStateNeedsTransitionToSelf)
{
    Machine m;
    m.p.Bool(kFlag) = true;
    // Both conditions hold and the machine is in state 0. The first entry leads back to that state
    // without being allowed to, so the search must pass over it and go on to the second.
    m.SetStateList(0, {Transition(0, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator),
                          Transition(2, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator)});
    const TransitionCheck check = m.Check(0.0f, 0.1f);
    EXPECT_TRUE(check.taken);
    EXPECT_EQ(m.memory->m_NextStateIndex, 2u);
    // The index counts positions in the source state's list, including the entry that was passed
    // over.
    EXPECT_EQ(m.memory->m_TransitionIndex, 1);
    EXPECT_EQ(m.memory->m_TransitionSourceStateIndex, 0);
    EXPECT_EQ(m.output.m_NextStateEvent, 25u);
    EXPECT_TRUE(m.memory->m_InTransition);
}

TEST(StateMachineTransitions, OnlyTheTakenTransitionConsumesItsTrigger)
{
    Machine m;
    m.p.Bool(kTriggerA) = true;
    m.p.Bool(kTriggerB) = true;
    TransitionConstant* untaken = Transition(1, Condition(kConditionIf, kTriggerA, 0, m.p.allocator), m.p.allocator);
    // Fails on its exit time, so the trigger it tests is only looked at.
    untaken->m_HasExitTime = true;
    untaken->m_ExitTime = 0.9f;
    m.SetStateList(0, {untaken, Transition(2, Condition(kConditionIf, kTriggerB, 0, m.p.allocator), m.p.allocator)});
    ASSERT_TRUE(m.Check(0.0f, 0.1f).taken);
    // Testing a condition must not use up its trigger. If it did, kTriggerA would be lost here and
    // the first transition could not fire when its exit time comes.
    EXPECT_EQ(m.triggerResets[m.p.BoolIndex(kTriggerA)], 0);
    EXPECT_EQ(m.triggerResets[m.p.BoolIndex(kTriggerB)], 1);
}

TEST(StateMachineTransitions, OrderedInterruptionOnlyByEarlierTransitionsOfTheActiveList)
{
    Machine m;
    m.p.Bool(kFlag) = true;
    TransitionConstant* earlier = Transition(1, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator);
    TransitionConstant* active = Transition(2, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator);
    TransitionConstant* later = Transition(1, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator);
    // The source state's list is searched first and the destination's after it. How far the search
    // may go depends on the active transition's position.
    active->m_InterruptionSource = kInterruptionSourceThenDestination;
    m.SetStateList(0, {earlier, active, later});
    // This one would pass too if it were looked at, so the refusal below shows that the
    // destination's list is not reached.
    m.SetStateList(2, {Transition(1, Condition(kConditionIf, kFlag, 0, m.p.allocator), m.p.allocator)});
    // The running transition from state 0 to state 2 is written into memory by hand instead of
    // being started by a check.
    m.memory->m_InTransition = true;
    m.memory->m_NextStateIndex = 2;
    m.memory->m_TransitionSourceStateIndex = 0;

    m.memory->m_TransitionIndex = 0;  // the earliest is active: nothing of its list, no later list
    EXPECT_FALSE(m.Check(0.0f, 0.1f, true).taken);
    // A refused check has to leave the running transition as it was.
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_EQ(m.memory->m_NextStateIndex, 2u);

    m.memory->m_TransitionIndex = 1;
    const TransitionCheck check = m.Check(0.0f, 0.1f, true);
    EXPECT_TRUE(check.taken);
    // The earlier and the later entry both lead to state 1, so the index is what proves which of
    // them interrupted.
    EXPECT_EQ(m.memory->m_TransitionIndex, 0);
    EXPECT_TRUE(m.output.m_TransitionInterrupted);
}

TEST(StateMachineTransitions, SelectorsAndMissingDestinationsResolveToStateZero)
{
    Machine m;
    m.p.Bool(kFlag) = false;
    // Leads to state 2, but only while kFlag is true, so the same selector can be tested with and
    // without a way out.
    SelectorTransitionConstant* guarded = AnimationNew<SelectorTransitionConstant>(m.p.allocator);
    guarded->m_Destination = 2;
    guarded->m_ConditionConstantCount = 1;
    guarded->m_ConditionConstantArray.Set(References<ConditionConstant>(1, m.p.allocator));
    guarded->m_ConditionConstantArray[0].Set(Condition(kConditionIf, kFlag, 0, m.p.allocator));
    SelectorStateConstant* exit = AnimationNew<SelectorStateConstant>(m.p.allocator);
    exit->m_TransitionConstantCount = 1;
    exit->m_TransitionConstantArray.Set(References<SelectorTransitionConstant>(1, m.p.allocator));
    exit->m_TransitionConstantArray[0].Set(guarded);
    // A selector that leads to itself.
    SelectorTransitionConstant* loop = AnimationNew<SelectorTransitionConstant>(m.p.allocator);
    // Destinations from kSelectorStateBase on name a selector by its position. Base + 1 is
    // position 1, the place this selector gets in the array below.
    loop->m_Destination = kSelectorStateBase + 1;
    SelectorStateConstant* looping = AnimationNew<SelectorStateConstant>(m.p.allocator);
    looping->m_IsEntry = true;
    looping->m_TransitionConstantCount = 1;
    looping->m_TransitionConstantArray.Set(References<SelectorTransitionConstant>(1, m.p.allocator));
    looping->m_TransitionConstantArray[0].Set(loop);
    m.constant->m_SelectorStateConstantCount = 2;
    m.constant->m_SelectorStateConstantArray.Set(References<SelectorStateConstant>(2, m.p.allocator));
    m.constant->m_SelectorStateConstantArray[0].Set(exit);
    m.constant->m_SelectorStateConstantArray[1].Set(looping);
    // Made once for all rows: it reaches the parameters through a pointer, so the flag set in the
    // loop is seen.
    const StateMachineStep step{*m.constant, m.input, m.output, *m.memory, m.workspace};

    struct Case
    {
        const char* name;
        uint32_t destination;
        bool flag;
        uint32_t state;
    };
    // Whatever cannot be resolved ends in state 0: no destination, a selector whose conditions
    // fail, a position past the two selectors. The one that leads to itself must also come to an
    // end instead of being followed forever.
    const Case cases[] = {
        {"plain state", 1, false, 1},
        {"no destination", kNoDestination, false, 0},
        {"exit selector without an applicable transition", kSelectorStateBase, false, 0},
        {"exit selector with one", kSelectorStateBase, true, 2},
        {"selector beyond the list", kSelectorStateBase + 5, true, 0},
        {"selector leading to itself", kSelectorStateBase + 1, true, 0},
    };
    for (const Case& c : cases)
    {
        m.p.Bool(kFlag) = c.flag;
        EXPECT_EQ(ResolveDestination(step, c.destination), c.state) << c.name;
    }
}
} // namespace
