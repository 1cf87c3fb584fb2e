#pragma once
// Script callbacks raised by animation (events, root motion, IK, behaviour messages) may not
// destroy objects immediately: the guard bit is set for the scope and the saved word restored.
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"

class AnimationCallbackGuard
{
public:
    AnimationCallbackGuard() : m_Saved(GetDestroyGuardFlags()) { SetDestroyGuardFlags(m_Saved | kDestroyGuardPhysicsOrAnimationCallback); }
    ~AnimationCallbackGuard() { SetDestroyGuardFlags(m_Saved); }
    AnimationCallbackGuard(const AnimationCallbackGuard&) = delete;
    AnimationCallbackGuard& operator=(const AnimationCallbackGuard&) = delete;

private:
    uint32_t m_Saved;
};
