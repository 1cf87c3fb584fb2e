// The Animator's script calls for the root motion it computed and the body it animates.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Transform.h"

using animationscript::Receiver;

namespace
{
// Getters pass their result through here so that a null out pointer skips the store. The result is
// an argument, so the receiver has been checked and the value read before the null test runs. T is
// deduced from both parameters, so a getter whose return type differs from the out type does not
// compile.
template<class T>
void WriteOut(T* out, const T& value)
{
    if (out != nullptr)
        *out = value;
}

// Vectors and quaternions come back through a pointer the caller supplies, while single floats and
// flags in this block are plain function results. With a null pointer the Animator is still asked
// and the answer is dropped.
void INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetDeltaPosition()); }
void INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetDeltaRotation()); }
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetVelocity()); }
void INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetAngularVelocity()); }

// Flags cross to script as one byte, 1 or 0, and not as a C++ bool, whose size the language leaves
// to the compiler.
uint8_t get_applyRootMotion(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetApplyRootMotion() ? 1 : 0; }
void set_applyRootMotion(ScriptingObjectPtr self, uint8_t apply)
{
    Animator& animator = Receiver<Animator>(self);
    // The setter runs on a change of value, so repeating the current setting does no work in the
    // Animator. Both sides are compared as bool: with root motion on, a byte of 2 counts as true,
    // equals the current state and makes no call.
    if (animator.GetApplyRootMotion() != (apply != 0))
        animator.SetApplyRootMotion(apply != 0);
}
uint8_t get_linearVelocityBlending(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLinearVelocityBlending() ? 1 : 0; }
// Unlike applyRootMotion, the value is handed on at each assignment, whether it changed or not.
void set_linearVelocityBlending(ScriptingObjectPtr self, uint8_t blend) { Receiver<Animator>(self).SetLinearVelocityBlending(blend != 0); }
void ApplyBuiltinRootMotion(ScriptingObjectPtr self) { Receiver<Animator>(self).ApplyBuiltinRootMotion(); }

// The managed weight mask is laid out as the native one: three position weights, then the rotation's.
static_assert(sizeof(Animator::MatchTargetWeightMask) == 16, "the managed layout");
// The size check above fixes the total of 16 bytes but not the order of the members, so a
// reordering on one side must be repeated by hand on the other.
void INTERNAL_CALL_MatchTarget(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation, int32_t targetBodyPart,
    const Animator::MatchTargetWeightMask* weightMask, float startNormalizedTime, float targetNormalizedTime)
{
    Animator& animator = Receiver<Animator>(self);
    // All three pointers are dereferenced in the call, so all three must be set. A single null
    // drops the whole request without a message; no match is started from the remaining arguments.
    if (position != nullptr && rotation != nullptr && weightMask != nullptr)
        animator.MatchTarget(*position, *rotation, targetBodyPart, *weightMask, startNormalizedTime, targetNormalizedTime);
}
void InterruptMatchTarget(ScriptingObjectPtr self, uint8_t completeMatch) { Receiver<Animator>(self).InterruptMatchTarget(completeMatch != 0); }
uint8_t get_isMatchingTarget(ScriptingObjectPtr self) { return Receiver<Animator>(self).IsMatchingTarget() ? 1 : 0; }
// GetAvatarRoot yields a reference, so there is an object to wrap and no null case to handle, in
// contrast to GetBoneTransformInternal.
ScriptingObjectPtr get_avatarRoot(ScriptingObjectPtr self) { return GetScriptingWrapper(&Receiver<Animator>(self).GetAvatarRoot()); }
// The mask leaves one flag of the state word, and the comparison turns it into 1 or 0. Returning
// the masked word itself would lose a high flag in the narrowing: 0x100 cut to one byte is 0.
uint8_t CheckIfInIKPassInternal(ScriptingObjectPtr self) { return (Receiver<Animator>(self).GetStateFlags() & Animator::kInIKPass) != 0 ? 1 : 0; }

void INTERNAL_get_rootPosition(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetRootPosition()); }
void INTERNAL_set_rootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    // The receiver is resolved before the value is looked at, so the Animator is checked even when
    // the value is null. A null value then leaves the root position as it was. The other setters
    // here that take a pointer keep the same order.
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetRootPosition(*value);
}
void INTERNAL_get_rootRotation(ScriptingObjectPtr self, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetRootRotation()); }
void INTERNAL_set_rootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetRootRotation(*value);
}
uint8_t get_hasRootMotion(ScriptingObjectPtr self) { return Receiver<Animator>(self).HasRootMotion() ? 1 : 0; }
uint8_t get_isRootPositionOrRotationControlledByCurves(ScriptingObjectPtr self)
{
    return Receiver<Animator>(self).IsRootPositionOrRotationControlledByCurves() ? 1 : 0;
}
float get_gravityWeight(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetGravityWeight(); }
uint8_t get_isHuman(ScriptingObjectPtr self) { return Receiver<Animator>(self).IsHuman() ? 1 : 0; }
float get_humanScale(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetHumanScale(); }
float get_leftFeetBottomHeight(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLeftFeetBottomHeight(); }
float get_rightFeetBottomHeight(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetRightFeetBottomHeight(); }

void INTERNAL_CALL_GetBodyPositionInternal(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetBodyPosition()); }
void INTERNAL_CALL_SetBodyPositionInternal(ScriptingObjectPtr self, const Vector3f* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetBodyPosition(*value);
}
void INTERNAL_CALL_GetBodyRotationInternal(ScriptingObjectPtr self, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetBodyRotation()); }
void INTERNAL_CALL_SetBodyRotationInternal(ScriptingObjectPtr self, const Quaternionf* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetBodyRotation(*value);
}
// The goal number is forwarded as it came, without a translation such as bone numbers get from
// HumanTrait, so scripts and the Animator must share one numbering of goals.
void INTERNAL_CALL_GetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetGoalPosition(goal)); }
void INTERNAL_CALL_SetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, const Vector3f* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetGoalPosition(goal, *value);
}
void INTERNAL_CALL_GetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetGoalRotation(goal)); }
void INTERNAL_CALL_SetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, const Quaternionf* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetGoalRotation(goal, *value);
}
// Position and rotation of a goal carry separate weights, each with its own pair of calls. Nothing
// is clamped at this level: a weight of 1.5 reaches the Animator as 1.5.
float GetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal) { return Receiver<Animator>(self).GetGoalWeightPosition(goal); }
void SetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight) { Receiver<Animator>(self).SetGoalWeightPosition(goal, weight); }
float GetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal) { return Receiver<Animator>(self).GetGoalWeightRotation(goal); }
void SetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight) { Receiver<Animator>(self).SetGoalWeightRotation(goal, weight); }
// A hint has a position and a weight for it, but no rotation calls, so it is handled by four
// functions where a goal has eight.
void INTERNAL_CALL_GetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetHintPosition(hint)); }
void INTERNAL_CALL_SetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, const Vector3f* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetHintPosition(hint, *value);
}
// The reading and writing names do not mirror each other. The table below builds its strings from
// these identifiers, so evening them out would change the names the calls are registered under.
float GetHintWeightPositionInternal(ScriptingObjectPtr self, int32_t hint) { return Receiver<Animator>(self).GetHintWeightPosition(hint); }
void SetIKHintPositionWeightInternal(ScriptingObjectPtr self, int32_t hint, float weight) { Receiver<Animator>(self).SetHintWeightPosition(hint, weight); }
// The look-at target can be set but not read back through this block.
void INTERNAL_CALL_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* value)
{
    Animator& animator = Receiver<Animator>(self);
    if (value != nullptr)
        animator.SetLookAtPosition(*value);
}
// The overall weight scales the body, head and eyes weights; the clamp weight stands alone.
void SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    // Components 0, 1 and 2 are body, head and eyes, and the index is the sole link between number
    // and meaning. With weight 0.5, body 0.4, head 1 and eyes 0.5 they become 0.2, 0.5 and 0.25.
    Receiver<Animator>(self).SetLookAtWeightComponent(0, weight * bodyWeight);
    Receiver<Animator>(self).SetLookAtWeightComponent(1, weight * headWeight);
    Receiver<Animator>(self).SetLookAtWeightComponent(2, weight * eyesWeight);
    // Component 3 skips the multiplication, so an overall weight of 0 clears components 0 to 2 and
    // still stores the clamp as given.
    Receiver<Animator>(self).SetLookAtWeightComponent(3, clampWeight);
}
// Script bone numbers outside the 55 human bones translate to no bone and change nothing.
void INTERNAL_CALL_SetBoneLocalRotationInternal(ScriptingObjectPtr self, int32_t humanBone, const Quaternionf* value)
{
    Animator& animator = Receiver<Animator>(self);
    // Scripts and the Animator number the human bones differently, so the number must go through
    // ScriptToInternalBone first; passing it on raw could turn another bone. The translation
    // happens here and in GetBoneTransformInternal.
    if (value != nullptr)
        animator.SetBoneLocalRotation(HumanTrait::ScriptToInternalBone(humanBone), *value);
}
// This is a float in both directions, not a flag, so it passes without the byte conversion that
// stabilizeFeet needs.
float get_feetPivotActive(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetFeetPivotActive(); }
void set_feetPivotActive(ScriptingObjectPtr self, float value) { Receiver<Animator>(self).SetFeetPivotActive(value); }
// Pivot weight and pivot position can be read but have no setter in this block.
float get_pivotWeight(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetPivotWeight(); }
void INTERNAL_get_pivotPosition(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetPivotPosition()); }
uint8_t get_stabilizeFeet(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetStabilizeFeet() ? 1 : 0; }
void set_stabilizeFeet(ScriptingObjectPtr self, uint8_t value) { Receiver<Animator>(self).SetStabilizeFeet(value != 0); }
uint8_t get_layersAffectMassCenter(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLayersAffectMassCenter() ? 1 : 0; }
void set_layersAffectMassCenter(ScriptingObjectPtr self, uint8_t value) { Receiver<Animator>(self).SetLayersAffectMassCenter(value != 0); }
// The target number and its time are handed over in one call. The two getters below take no target
// argument, so they answer from what the Animator holds.
void SetTarget(ScriptingObjectPtr self, int32_t target, float targetNormalizedTime) { Receiver<Animator>(self).SetTarget(target, targetNormalizedTime); }
void INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* out) { WriteOut(out, Receiver<Animator>(self).GetTargetPosition()); }
// The rotation is read with GetTargetRotationForScript, while the position uses the plainly named
// getter; keep that difference when changing either.
void INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* out) { WriteOut(out, Receiver<Animator>(self).GetTargetRotationForScript()); }
uint8_t IsBoneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // The managed transform is turned into its native object first, since the Animator compares
    // native Transforms.
    return Receiver<Animator>(self).IsBoneTransform(animationscript::ObjectArgument<Transform>(transform)) ? 1 : 0;
}
ScriptingObjectPtr GetBoneTransformInternal(ScriptingObjectPtr self, int32_t humanBone)
{
    // The script's bone number is translated before the lookup, as for the local rotation setter,
    // so both calls mean the same bone by the same number.
    Transform* bone = Receiver<Animator>(self).GetBoneTransform(HumanTrait::ScriptToInternalBone(humanBone));
    // A bone that was not found answers null to the script and is not passed on to be wrapped.
    return bone != nullptr ? GetScriptingWrapper(bone) : nullptr;
}

// The macro writes the name once and uses it twice: ANIMATOR_CALL(get_isHuman) gives the string
// ending in "::get_isHuman" and the address of that function. Renaming a function therefore
// renames its script call too.
#define ANIMATOR_CALL(name) {"TovanEngine.Animator::" #name, reinterpret_cast<const void*>(name)}
// The cast to const void* drops the parameter list, so the compiler cannot compare a function with
// its managed declaration; a changed signature must be changed on both sides. The closing pair of
// nulls marks the end, because the accessor below hands out a pointer without a count.
const InternalCallEntry kAnimatorBodyCalls[] = {
    ANIMATOR_CALL(INTERNAL_get_deltaPosition), ANIMATOR_CALL(INTERNAL_get_deltaRotation), ANIMATOR_CALL(INTERNAL_get_velocity),
    ANIMATOR_CALL(INTERNAL_get_angularVelocity), ANIMATOR_CALL(get_applyRootMotion), ANIMATOR_CALL(set_applyRootMotion),
    ANIMATOR_CALL(get_linearVelocityBlending), ANIMATOR_CALL(set_linearVelocityBlending), ANIMATOR_CALL(ApplyBuiltinRootMotion),
    ANIMATOR_CALL(get_isMatchingTarget), ANIMATOR_CALL(get_avatarRoot), ANIMATOR_CALL(CheckIfInIKPassInternal),
    ANIMATOR_CALL(INTERNAL_get_rootPosition), ANIMATOR_CALL(INTERNAL_set_rootPosition), ANIMATOR_CALL(INTERNAL_get_rootRotation),
    ANIMATOR_CALL(INTERNAL_set_rootRotation), ANIMATOR_CALL(get_hasRootMotion), ANIMATOR_CALL(get_isRootPositionOrRotationControlledByCurves),
    ANIMATOR_CALL(get_gravityWeight), ANIMATOR_CALL(get_isHuman), ANIMATOR_CALL(get_humanScale),
    ANIMATOR_CALL(get_leftFeetBottomHeight), ANIMATOR_CALL(get_rightFeetBottomHeight),
    ANIMATOR_CALL(INTERNAL_CALL_GetBodyPositionInternal), ANIMATOR_CALL(INTERNAL_CALL_SetBodyPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetBodyRotationInternal), ANIMATOR_CALL(INTERNAL_CALL_SetBodyRotationInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKPositionInternal), ANIMATOR_CALL(INTERNAL_CALL_SetIKPositionInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKRotationInternal), ANIMATOR_CALL(INTERNAL_CALL_SetIKRotationInternal),
    ANIMATOR_CALL(GetIKPositionWeightInternal), ANIMATOR_CALL(SetIKPositionWeightInternal),
    ANIMATOR_CALL(GetIKRotationWeightInternal), ANIMATOR_CALL(SetIKRotationWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_GetIKHintPositionInternal), ANIMATOR_CALL(INTERNAL_CALL_SetIKHintPositionInternal),
    ANIMATOR_CALL(GetHintWeightPositionInternal), ANIMATOR_CALL(SetIKHintPositionWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetLookAtPositionInternal), ANIMATOR_CALL(SetLookAtWeightInternal),
    ANIMATOR_CALL(INTERNAL_CALL_SetBoneLocalRotationInternal), ANIMATOR_CALL(get_feetPivotActive), ANIMATOR_CALL(set_feetPivotActive),
    ANIMATOR_CALL(get_pivotWeight), ANIMATOR_CALL(INTERNAL_get_pivotPosition), ANIMATOR_CALL(get_stabilizeFeet),
    ANIMATOR_CALL(set_stabilizeFeet), ANIMATOR_CALL(get_layersAffectMassCenter), ANIMATOR_CALL(set_layersAffectMassCenter),
    ANIMATOR_CALL(INTERNAL_CALL_MatchTarget), ANIMATOR_CALL(InterruptMatchTarget),
    ANIMATOR_CALL(SetTarget), ANIMATOR_CALL(INTERNAL_get_targetPosition), ANIMATOR_CALL(INTERNAL_get_targetRotation),
    ANIMATOR_CALL(IsBoneTransform), ANIMATOR_CALL(GetBoneTransformInternal),
    {nullptr, nullptr},
};
#undef ANIMATOR_CALL
}

// The table has static storage, so the pointer stays valid for the life of the program and the
// caller must not free it. Everything else here sits in the unnamed namespace, which makes this
// the one way in from outside.
const InternalCallEntry* GetAnimatorBodyScriptBlock() { return kAnimatorBodyCalls; }
