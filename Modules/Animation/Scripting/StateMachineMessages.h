#pragma once
// The state machine behaviour messages in the script caches' module slots 22 to 28. A class
// answers a message only with a method of its own (or of a base below StateMachineBehaviour) that
// takes (Animator, AnimatorStateInfo, int) for the state messages or (Animator, int) for the state
// machine messages, optionally followed by the controller playable; any other method leaves the
// slot empty, silently.
#include <cstdint>

enum StateMachineMessageSlot : int32_t
{
    kSlotOnStateEnter = 22,
    kSlotOnStateExit = 23,
    kSlotOnStateUpdate = 24,
    kSlotOnStateMove = 25,
    kSlotOnStateIK = 26,
    kSlotOnStateMachineEnter = 27,
    kSlotOnStateMachineExit = 28,
};

void RegisterStateMachineMessages();
