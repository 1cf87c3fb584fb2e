#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"

// Sub-state machine messages go to behaviour instances, and this build creates none: a host
// without behaviours answers false to HasStateMachineBehaviours, so callers never get here with
// anyone to deliver to.
void StateMachineBehaviourDispatcher::SendStateMachineMessage(uint32_t, int32_t, uint32_t) {}
