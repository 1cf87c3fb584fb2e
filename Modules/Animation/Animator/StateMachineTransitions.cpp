/*
 * Decides whether a state machine starts a transition in this step, and to which state.
 * CheckTransitions gathers the lists that may be searched, in order of priority, and CheckList
 * takes the first transition in them whose exit time and conditions hold. Taking one writes the
 * transition into the memory, marks its triggers for reset and follows selectors through
 * ResolveDestination until a real state is reached. That walk may message behaviours, so the
 * dispatcher's validity is tested again afterwards and an invalid one ends the search.
 */
#include "Modules/Animation/Animator/StateMachineTransitions.h"
#include <cmath>
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/StateMachineStep.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Animation/ValueArray.h"

// A parameter missing from the layout makes the condition false in every mode, including the
// negated ones. The same goes for a mode that does not suit the parameter's type, such as equality
// on a float.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant& layout, const ValueArray& values)
{
    const int32_t found = FindValueIndex(&layout, condition.m_EventID);
    if (found < 0)
        return false;
    // The position found is that of the parameter in the layout; m_Index is its slot in the array
    // for its own type.
    const ValueConstant& value = layout.m_ValueArray[found];
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    switch (value.m_Type)
    {
    case kBoolType:
    case kTriggerType:
        if (mode == kConditionIf)
            return values.m_BoolValues[value.m_Index];
        if (mode == kConditionIfNot)
            return !values.m_BoolValues[value.m_Index];
        return false;
    case kIntType:
    {
        // Thresholds are stored as floats, so integers are compared as floats too. Above 16777216
        // neighbouring integers can become equal: 16777217 compares as 16777216.
        const float number = float(values.m_IntValues[value.m_Index]);
        switch (mode)
        {
        case kConditionEquals: return number == threshold;
        case kConditionNotEqual: return !(number == threshold);
        case kConditionGreater: return number > threshold;
        case kConditionLess: return number < threshold;
        default: return false;
        }
    }
    case kFloatType:
    {
        const float number = values.m_FloatValues[value.m_Index];
        if (mode == kConditionGreater)
            return number > threshold;
        if (mode == kConditionLess)
            return number < threshold;
        return false;
    }
    default:
        return false;
    }
}

// An empty list holds. A transition with an exit time and no conditions thus passes on time alone,
// and a selector transition without conditions matches whenever it is reached.
static bool AllConditionsHold(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count, const ValueArrayConstant& layout,
    const ValueArray& values)
{
    for (uint32_t c = 0; c < count; ++c)
        if (!EvaluateCondition(*conditions[c], layout, values))
            return false;
    return true;
}

TransitionTest TestTransition(const TransitionConstant& transition, float prev, float cur, const ValueArrayConstant& layout, const ValueArray& values)
{
    TransitionTest test;
    // With neither conditions nor an exit time, a transition never passes.
    test.passed = transition.m_ConditionConstantCount > 0;
    if (transition.m_HasExitTime)
    {
        test.passed = false;
        const float exit = transition.m_ExitTime;
        if (exit <= 1.0f)
        {
            // The exit time fires once in every loop of the state, also when a step crosses a
            // loop boundary.
            float prevWhole = 0.0f, curWhole = 0.0f;
            modff(prev, &prevWhole);
            modff(cur, &curWhole);
            // The window excludes its start and includes its end, so an exit time hit exactly at
            // the end of one step does not fire again in the next. With prev 2.85, cur 3.05 and
            // exit 0.9, the test is 0.85 < 0.9 <= 1.05 and the overshoot is 0.15.
            if (prev - prevWhole < exit && exit <= cur - prevWhole)
            {
                test.passed = true;
                test.overshoot = cur - prevWhole - exit;
            }
            else if (prevWhole != curWhole && prev - curWhole < exit && exit <= cur - curWhole)
            {
                test.passed = true;
                test.overshoot = cur - curWhole - exit;
            }
        }
        else if (prev < exit && exit <= cur)
        {
            // An exit time above 1 counts from the state's start and is not repeated per loop:
            // with prev 2.4, cur 2.6 and exit 2.5 it passes with an overshoot of 0.1.
            test.passed = true;
            test.overshoot = cur - exit;
        }
    }
    // The conditions must hold in the very step that crosses the exit time. If they come true
    // later, a looping exit time gets another chance in a following loop.
    if (test.passed && !AllConditionsHold(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount, layout, values))
        test.passed = false;
    return test;
}

// Only flags the triggers; the values stay as they are, so conditions tested later in the same
// search still read them as set. A condition that asks for a trigger to be unset does not consume
// it.
static void ConsumeTriggers(const StateMachineStep& step, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count)
{
    const ValueArrayConstant* layout = step.workspace.m_Values;
    if (layout == nullptr || step.workspace.m_TriggerResets == nullptr)
        return;
    for (uint32_t c = 0; c < count; ++c)
    {
        const ConditionConstant& condition = *conditions[c];
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const int32_t found = FindValueIndex(layout, condition.m_EventID);
        if (found >= 0 && layout->m_ValueArray[found].m_Type == kTriggerType)
            step.workspace.m_TriggerResets[layout->m_ValueArray[found].m_Index] = 1;
    }
}

// A missing dispatcher does not count as invalid; it just means there is no one to message.
static bool HostInvalid(const StateMachineStep& step)
{
    return step.input.host != nullptr && !step.input.host->IsValid();
}

// Turns a destination into a state index. Values below kSelectorStateBase are states already;
// higher ones name a selector, so kSelectorStateBase + 1 is selector 1. Dead ends, such as a
// selector index out of range or no matching transition, give state 0. The workspace's layout and
// the input's values must not be null.
uint32_t ResolveDestination(const StateMachineStep& step, uint32_t destination)
{
    // Each selector transition moves on; a selector chain that loops back ends after as many hops
    // as there are selectors, at state 0, instead of spinning.
    const uint32_t selectorCount = step.constant.m_SelectorStateConstantCount;
    // The extra pass is for the final state: with two selectors, two passes can go through them
    // and the third returns the state reached.
    for (uint32_t hops = 0; hops <= selectorCount; ++hops)
    {
        if (HostInvalid(step) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateBase)
            return destination;
        const uint32_t selectorIndex = destination - kSelectorStateBase;
        if (selectorIndex >= selectorCount)
            return 0;
        const SelectorStateConstant& selector = *step.constant.m_SelectorStateConstantArray[selectorIndex];
        // Bits add up over the hops. CheckList starts from 1, so passing an entry selector gives
        // 3, and passing an exit selector and then an entry one gives 7.
        step.memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        StateMachineBehaviourDispatcher* host = step.input.host;
        if (host != nullptr && host->HasStateMachineBehaviours() && !host->IsBlocked())
        {
            host->SendStateMachineMessage(selector.m_FullPathID, step.input.layerIndex,
                selector.m_IsEntry ? kStateMachineEnterMessage : kStateMachineExitMessage);
            // The message may have invalidated the dispatcher. The 0 returned here is not used as
            // a destination by CheckList, which makes the same test next.
            if (!host->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* chosen = nullptr;
        // The first transition whose conditions hold wins, so the order in the selector is its
        // priority.
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount && chosen == nullptr; ++t)
        {
            const SelectorTransitionConstant& candidate = *selector.m_TransitionConstantArray[t];
            if (AllConditionsHold(candidate.m_ConditionConstantArray, candidate.m_ConditionConstantCount, *step.workspace.m_Values, *step.input.values))
                chosen = &candidate;
        }
        if (chosen == nullptr)
            return 0;
        // Triggers are used up at each selector passed, and only those of the transition chosen
        // there.
        ConsumeTriggers(step, chosen->m_ConditionConstantArray, chosen->m_ConditionConstantCount);
        destination = chosen->m_Destination;
    }
    return 0;
}

namespace
{
// One list to search together with the time window its exit times are tested against, in the
// source state's normalised time. The any-state list uses the current state's window. The list
// only points into the constant data and does not own it.
struct TransitionList
{
    const OffsetPtr<OffsetPtr<TransitionConstant>>* transitions = nullptr;
    uint32_t count = 0;
    // -1: the any-state list.
    int32_t sourceState = -1;
    float prev = 0.0f;
    float cur = 0.0f;
};

// HostInvalid is kept apart from NotTaken because it must end the whole search, whereas NotTaken
// lets the next list be tried.
enum class CheckOutcome
{
    NotTaken,
    Taken,
    HostInvalid,
};

// Tries the first `limit` transitions, which must not exceed the list's count, and commits the
// first that passes. The parameter layout and values are used unchecked; CheckTransitions has
// already returned if either is null.
CheckOutcome CheckList(const StateMachineStep& step, const TransitionList& list, uint32_t limit, float& overshoot)
{
    StateMachineMemory& memory = step.memory;
    for (uint32_t t = 0; t < limit; ++t)
    {
        const TransitionConstant& transition = *(*list.transitions)[t];
        const TransitionTest test = TestTransition(transition, list.prev, list.cur, *step.workspace.m_Values, *step.input.values);
        if (!test.passed)
            continue;
        // Skipped before its triggers are consumed, so they remain for another transition. The
        // rule applies only outside a transition and compares the destination as stored, before
        // selectors are followed.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition && transition.m_DestinationState == memory.m_CurrentStateIndex)
            continue;
        ConsumeTriggers(step, transition.m_ConditionConstantArray, transition.m_ConditionConstantCount);
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveDestination(step, transition.m_DestinationState);
        if (HostInvalid(step))
            return CheckOutcome::HostInvalid;
        // The index counts within this list, so it means something only together with the source
        // state stored beside it, where -1 stands for the any-state list.
        memory.m_TransitionIndex = int32_t(t);
        memory.m_TransitionSourceStateIndex = list.sourceState;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        // Progress starts at 0 here; EvaluateStateMachine adds the overshoot in the same step.
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : list.cur;
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition.m_HasFixedDuration;
        // The request record is reused to report where the next state starts. An overshoot of 0.1
        // in a 2 s state gives 0.2 s; an infinite duration gives 0, since multiplying a zero
        // overshoot by infinity would be NaN.
        if (GotoStateRequest* request = step.input.request)
        {
            request->m_StateID = 0;
            request->m_NormalizedTime = transition.m_TransitionOffset;
            const float duration = memory.m_CurrentStateDuration;
            request->m_TimeInSeconds = std::isinf(duration) ? 0.0f : test.overshoot * duration;
        }
        step.output.m_NextStateEvent = 25;
        overshoot = test.overshoot;
        return CheckOutcome::Taken;
    }
    return CheckOutcome::NotTaken;
}

// A state index out of range gives a list with null transitions, which CheckTransitions passes
// over.
TransitionList StateList(const StateMachineConstant& constant, uint32_t state, float prev, float cur)
{
    TransitionList list;
    if (state >= constant.m_StateConstantCount)
        return list;
    const StateConstant& source = *constant.m_StateConstantArray[state];
    list.transitions = &source.m_TransitionConstantArray;
    list.count = source.m_TransitionConstantCount;
    list.sourceState = int32_t(state);
    list.prev = prev;
    list.cur = cur;
    return list;
}
} // namespace

TransitionCheck CheckTransitions(const StateMachineStep& step, float prev, float cur, bool wasActive)
{
    const StateMachineConstant& constant = step.constant;
    StateMachineMemory& memory = step.memory;
    TransitionCheck result;
    if (step.workspace.m_Values == nullptr || step.input.values == nullptr)
        return result;

    TransitionList lists[3];
    uint32_t listCount = 0;
    TransitionList any;
    any.transitions = &constant.m_AnyStateTransitionConstantArray;
    any.count = constant.m_AnyStateTransitionConstantCount;
    any.prev = prev;
    any.cur = cur;

    // Fetched before the search, because taking a transition overwrites the index and source that
    // identify the active one.
    const TransitionConstant* active = memory.m_InTransition ? GetActiveTransition(constant, memory) : nullptr;
    if (!memory.m_InTransition)
    {
        lists[listCount++] = any;
        lists[listCount++] = StateList(constant, memory.m_CurrentStateIndex, prev, cur);
    }
    else
    {
        // Without an active transition record nothing may interrupt, and no list is searched.
        const int32_t source = active != nullptr ? active->m_InterruptionSource : kInterruptionNone;
        const float nextCur = memory.m_NextStatePreviousTime;
        const float nextDuration = memory.m_NextStateDuration;
        // The next state is advanced only after this check, so its stored time is where the
        // previous step left it. The start of its window is worked out backwards: 0.02 s at speed
        // 1 in a 2 s state is 0.01, so a time of 0.5 gives 0.49 to 0.5. A zero or infinite
        // duration gives an empty window.
        const float nextAdvance = (std::isinf(nextDuration) || nextDuration == 0.0f) ? 0.0f : step.input.deltaTime * step.input.speed / nextDuration;
        const TransitionList current = StateList(constant, memory.m_CurrentStateIndex, prev, cur);
        const TransitionList next = StateList(constant, memory.m_NextStateIndex, nextCur - nextAdvance, nextCur);
        switch (source)
        {
        case kInterruptionSource: lists[0] = any, lists[1] = current, listCount = 2; break;
        case kInterruptionDestination: lists[0] = any, lists[1] = next, listCount = 2; break;
        case kInterruptionSourceThenDestination: lists[0] = any, lists[1] = current, lists[2] = next, listCount = 3; break;
        case kInterruptionDestinationThenSource: lists[0] = any, lists[1] = next, lists[2] = current, listCount = 3; break;
        default: break;
        }
    }

    for (uint32_t l = 0; l < listCount; ++l)
    {
        const TransitionList& list = lists[l];
        if (list.transitions == nullptr)
            continue;
        uint32_t limit = list.count;
        bool lastList = false;
        if (active != nullptr && wasActive && active->m_OrderedInterruption && list.sourceState == memory.m_TransitionSourceStateIndex)
        {
            // Only the transitions ahead of the active one in its own list may interrupt it; the
            // lists after that one are not searched.
            const bool sourceSide = list.sourceState == -1 || uint32_t(list.sourceState) == memory.m_CurrentStateIndex;
            // If the active transition is at index 2, only 0 and 1 are tried. An index of -1
            // becomes a huge unsigned number and leaves the limit alone.
            if (sourceSide && uint32_t(memory.m_TransitionIndex) < limit)
                limit = uint32_t(memory.m_TransitionIndex);
            lastList = true;
        }
        float overshoot = 0.0f;
        const CheckOutcome outcome = CheckList(step, list, limit, overshoot);
        if (outcome == CheckOutcome::HostInvalid)
            return result;
        if (outcome == CheckOutcome::Taken)
        {
            result.taken = true;
            result.overshoot = overshoot;
            // This flag makes EvaluateStateMachine freeze the blend so far before it binds the new
            // next state.
            if (wasActive)
                step.output.m_TransitionInterrupted = true;
            return result;
        }
        if (lastList)
            break;
    }
    return result;
}
