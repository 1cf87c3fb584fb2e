#pragma once
// Stands in for the animator's type record, which lives in a module above the animation library:
// the clip tests make it the animation module's Animator for the life of an AnimatorStandInModule.
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/NamedObject.h"

namespace cliptests
{
class AnimatorStandIn : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(AnimatorStandIn, NamedObject)
public:
    using Super::Super;
    static const RTTI* Type() { return GetTypeStatic(); }
};

class AnimatorStandInModule final : public AnimationInterface
{
public:
    AnimatorStandInModule() : m_Before(GetAnimationInterface()) { SetAnimationInterface(this); }
    ~AnimatorStandInModule() override { SetAnimationInterface(m_Before); }
    const RTTI* GetAnimatorType() const override { return AnimatorStandIn::GetTypeStatic(); }

private:
    AnimationInterface* m_Before;
};
}
