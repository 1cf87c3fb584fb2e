/*
 * Ties the seven state machine behaviour messages to their script cache slots, each with a check
 * that accepts or refuses a candidate method. A check returns the method it was given when its
 * declaring class and parameter types fit, and null otherwise. Both checks fetch the animation
 * classes when they run, not at registration, so they use those of the current scripting domain.
 */
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingReflection.h"

namespace
{
ScriptingClassPtr IntClass()
{
    return FindScriptingClassInImage(GetScriptingCorlib(), "System", "Int32");
}

// Exactly these parameters, or these followed by the controller playable.
bool TakesParameters(ScriptingMethodPtr method, const ScriptingClassPtr* expected, int32_t count, ScriptingClassPtr controllerPlayable)
{
    const int32_t taken = GetScriptingMethodParamCount(method);
    // With a count of 3, a method may take 3 parameters, or 4 if the controller playable class
    // exists. In a domain without that class only the exact count passes.
    if (taken != count && !(controllerPlayable != nullptr && taken == count + 1))
        return false;
    for (int32_t i = 0; i < taken; ++i)
    {
        const ScriptingClassPtr wanted = i < count ? expected[i] : controllerPlayable;
        // The null test comes first, so a class the domain lacks refuses the method and cannot
        // match a parameter type that itself resolves to null.
        if (wanted == nullptr || GetScriptingClassFromType(GetScriptingMethodParamType(method, i)) != wanted)
            return false;
    }
    return true;
}

// The empty virtuals of the base class itself answer nothing.
bool IsOwnMethod(ScriptingMethodPtr method, const AnimationScriptingClasses& classes)
{
    // Without the base class there is nothing to compare with, so the method is refused.
    return classes.stateMachineBehaviour != nullptr && GetScriptingMethodClass(method) != classes.stateMachineBehaviour;
}

ScriptingMethodPtr CheckStateMessage(ScriptingMethodPtr method, ScriptingClassPtr, MonoScript*)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const ScriptingClassPtr expected[3] = {classes.animator, classes.animatorStateInfo, IntClass()};
    return IsOwnMethod(method, classes) && TakesParameters(method, expected, 3, classes.animatorControllerPlayable) ? method : nullptr;
}

ScriptingMethodPtr CheckStateMachineMessage(ScriptingMethodPtr method, ScriptingClassPtr, MonoScript*)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const ScriptingClassPtr expected[2] = {classes.animator, IntClass()};
    return IsOwnMethod(method, classes) && TakesParameters(method, expected, 2, classes.animatorControllerPlayable) ? method : nullptr;
}
}

void RegisterStateMachineMessages()
{
    RegisterScriptMessage(kSlotOnStateEnter, &CheckStateMessage, "OnStateEnter");
    RegisterScriptMessage(kSlotOnStateExit, &CheckStateMessage, "OnStateExit");
    RegisterScriptMessage(kSlotOnStateUpdate, &CheckStateMessage, "OnStateUpdate");
    RegisterScriptMessage(kSlotOnStateMove, &CheckStateMessage, "OnStateMove");
    RegisterScriptMessage(kSlotOnStateIK, &CheckStateMessage, "OnStateIK");
    RegisterScriptMessage(kSlotOnStateMachineEnter, &CheckStateMachineMessage, "OnStateMachineEnter");
    RegisterScriptMessage(kSlotOnStateMachineExit, &CheckStateMachineMessage, "OnStateMachineExit");
}
