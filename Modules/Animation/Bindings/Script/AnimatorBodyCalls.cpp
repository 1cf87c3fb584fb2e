// The Animator's script calls for the root motion it computed and the body it animates.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Transform.h"

using animationscript::Receiver;

namespace
{
template<class T>
void WriteOut(T* out, const T& value)
{
    if (out != nullptr)
        *out = value;
}

void INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetDeltaPosition()); }
void INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetDeltaRotation()); }
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetVelocity()); }
void INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetAngularVelocity()); }

uint8_t get_applyRootMotion(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetApplyRootMotion() ? 1 : 0; }
void set_applyRootMotion(ScriptingObjectPtr self, uint8_t apply)
{
    Animator& animator = Receiver<Animator>(self);
    if (animator.GetApplyRootMotion() != (apply != 0))
        animator.SetApplyRootMotion(apply != 0);
}
uint8_t get_linearVelocityBlending(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLinearVelocityBlending() ? 1 : 0; }
void set_linearVelocityBlending(ScriptingObjectPtr self, uint8_t blend) { Receiver<Animator>(self).SetLinearVelocityBlending(blend != 0); }
void ApplyBuiltinRootMotion(ScriptingObjectPtr self) { Receiver<Animator>(self).ApplyBuiltinRootMotion(); }

// A match runs while its start time is set.
uint8_t get_isMatchingTarget(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetMatchStartTime() >= 0.0f ? 1 : 0; }
ScriptingObjectPtr get_avatarRoot(ScriptingObjectPtr self) { return GetScriptingWrapper(&Receiver<Animator>(self).GetAvatarRoot()); }
uint8_t CheckIfInIKPassInternal(ScriptingObjectPtr self) { return (Receiver<Animator>(self).GetStateFlags() & Animator::kInIKPass) != 0 ? 1 : 0; }

#define ANIMATOR_CALL(name) {"TovanEngine.Animator::" #name, reinterpret_cast<const void*>(name)}
const InternalCallEntry kAnimatorBodyCalls[] = {
    ANIMATOR_CALL(INTERNAL_get_deltaPosition), ANIMATOR_CALL(INTERNAL_get_deltaRotation), ANIMATOR_CALL(INTERNAL_get_velocity),
    ANIMATOR_CALL(INTERNAL_get_angularVelocity), ANIMATOR_CALL(get_applyRootMotion), ANIMATOR_CALL(set_applyRootMotion),
    ANIMATOR_CALL(get_linearVelocityBlending), ANIMATOR_CALL(set_linearVelocityBlending), ANIMATOR_CALL(ApplyBuiltinRootMotion),
    ANIMATOR_CALL(get_isMatchingTarget), ANIMATOR_CALL(get_avatarRoot), ANIMATOR_CALL(CheckIfInIKPassInternal),
    {nullptr, nullptr},
};
#undef ANIMATOR_CALL
}

const InternalCallEntry* GetAnimatorBodyScriptBlock() { return kAnimatorBodyCalls; }
