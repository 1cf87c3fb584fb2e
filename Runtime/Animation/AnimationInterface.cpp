#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

AnimationInterface& GetAnimationModule()
{
    static AnimationInterface s_NoAnimationModule;
    AnimationInterface* module = GetAnimationInterface();
    return module != nullptr ? *module : s_NoAnimationModule;
}
