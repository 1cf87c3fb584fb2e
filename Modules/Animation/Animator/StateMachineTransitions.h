#pragma once
// When a state machine leaves its state: conditions tested against the controller's parameters,
// exit times, the transition lists walked in priority order, triggers consumed by the transition
// that used them, and destinations resolved through the selectors of sub-state machines. The
// state machine step runs the checks once per step. Main thread.
#include <cstdint>

struct ConditionConstant;
struct StateMachineStep;
struct TransitionConstant;
struct ValueArray;
struct ValueArrayConstant;

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant& layout, const ValueArray& values);

struct TransitionTest
{
    bool passed = false;
    // How far, in normalized time, the source state moved past the exit time.
    float overshoot = 0.0f;
};
// prev and cur: the source state's normalized time before and after this step.
TransitionTest TestTransition(const TransitionConstant& transition, float prev, float cur, const ValueArrayConstant& layout,
    const ValueArray& values);

// Follows selector states to a state index; 0 for no destination, an exhausted selector or a
// host that became invalid.
uint32_t ResolveDestination(const StateMachineStep& step, uint32_t destination);

struct TransitionCheck
{
    bool taken = false;
    float overshoot = 0.0f;
};
// The lists the memory's situation calls for, stopping at the first taken transition, which the
// memory then plays. prev and cur: the current state's times. `wasActive`: a transition was
// playing when the step began.
TransitionCheck CheckTransitions(const StateMachineStep& step, float prev, float cur, bool wasActive);
