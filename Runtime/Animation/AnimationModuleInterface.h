#pragma once
// What other areas ask of the animation module, which may be absent (GetAnimationInterface()
// answers null then). The module implements it and stores it with SetAnimationInterface.
#include <cstdint>

struct RTTI;
class AnimatedPropertyHandler;

class AnimationModuleInterface
{
public:
    virtual ~AnimationModuleInterface() = default;
    // Records {type, index} and keeps the handler at that index of the module's table of class
    // bindings; the caller keeps ownership and unregisters before freeing it.
    virtual void RegisterBindings(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) = 0;
    virtual void UnregisterBindings(int32_t index) = 0;
};
