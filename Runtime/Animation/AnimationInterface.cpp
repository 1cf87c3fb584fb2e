/*
 * Turns the possibly null module pointer into a reference callers can use unchecked.
 */
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

AnimationInterface& GetAnimationModule()
{
    return ModuleOrNullObject(GetAnimationInterface());
}
