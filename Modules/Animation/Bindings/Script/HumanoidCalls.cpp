// The script calls of the human trait tables and of an avatar's humanoid queries and settings.
// Scripts number bones in their own order: every bone goes through the checked maps, so a number
// outside 0 to 54 becomes -1, which every query answers with its neutral value.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/AvatarHumanQueries.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

using animationscript::Receiver;

namespace humanoidcalls
{
// The memory layout scripts pass by pointer: three floats in this order. Reordering or adding
// fields would make the calls below read and write the wrong parts of the managed value.
struct ScriptVector3
{
    float x, y, z;
};
// As above with four floats, the scalar part w last, so that no rotation is 0, 0, 0, 1.
struct ScriptQuaternion
{
    float x, y, z, w;
};

ScriptVector3 ToScript(const float3& v) { return {v.x, v.y, v.z}; }
ScriptQuaternion ToScript(const float4& q) { return {q.x, q.y, q.z, q.w}; }

// The inward map, applied to a script's bone number before a query sees it.
int32_t InternalBone(int32_t scriptBone) { return HumanTrait::ScriptToInternalBone(scriptBone); }
// The outward map, for a bone number that goes back to a script. Leaving it out would return a
// number in the engine's order, which a script would take for another bone.
int32_t ScriptBone(int32_t bone) { return HumanTrait::InternalToScriptBone(bone); }

// ---- HumanTrait ---------------------------------------------------------------------------------

int32_t get_MuscleCount() { return HumanTrait::kMuscleCount; }
int32_t get_BoneCount() { return HumanTrait::kBoneCount; }
int32_t get_RequiredBoneCount() { return HumanTrait::RequiredBoneCount(); }
uint8_t RequiredBone(int32_t bone) { return HumanTrait::RequiredBone(InternalBone(bone)) ? 1 : 0; }
// Needs both maps: the script's number is turned into an internal one, the parent is looked up in
// internal numbering, and the parent is turned back.
int32_t GetParentBone(int32_t bone) { return ScriptBone(HumanTrait::GetParentBone(InternalBone(bone))); }
// Muscle numbers are passed on as they come; only the resulting bone is mapped.
int32_t BoneFromMuscle(int32_t muscle) { return ScriptBone(HumanTrait::BoneFromMuscle(muscle)); }
// Here the bone is the argument and is mapped, while the muscle number returned is not.
int32_t MuscleFromBone(int32_t bone, int32_t dof) { return HumanTrait::MuscleFromBone(InternalBone(bone), dof); }
float GetMuscleDefaultMin(int32_t muscle) { return HumanTrait::GetMuscleDefaultMin(muscle); }
float GetMuscleDefaultMax(int32_t muscle) { return HumanTrait::GetMuscleDefaultMax(muscle); }
uint8_t HasCollider(ScriptingObjectPtr avatar, int32_t bone)
{
    // The avatar is an ordinary argument of this call, yet it is resolved in the same way as the
    // receiver of the Avatar calls below.
    const Avatar& native = Receiver<Avatar>(avatar);
    return AvatarHumanQueries::HasCollider(native.GetAsset(), InternalBone(bone)) ? 1 : 0;
}

ScriptingArrayPtr NamesToScripting(const dynamic_array<core::string>& names)
{
    // Strings are references, so an element has the size of a pointer.
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(names.size()));
    // The array is tested in the loop condition: if it could not be created, no element is set and
    // null is returned.
    for (size_t i = 0; array != nullptr && i < names.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), animationscript::EngineStringToScripting(names[i]));
    return array;
}
ScriptingArrayPtr get_BoneName() { return NamesToScripting(HumanTrait::GetBoneNames()); }
ScriptingArrayPtr get_MuscleName() { return NamesToScripting(HumanTrait::GetMuscleNames()); }

#define TRAIT_CALL(name) {"TovanEngine.HumanTrait::" #name, reinterpret_cast<const void*>(name)}
// Expanded inside the table further down, so that one table serves both script classes. TRAIT_CALL
// must stay defined until then, because a macro's body is expanded where it is used and not where
// it is written.
#define TRAIT_CALLS                                                                                                    \
    TRAIT_CALL(get_MuscleCount), TRAIT_CALL(get_BoneCount), TRAIT_CALL(get_RequiredBoneCount), TRAIT_CALL(RequiredBone), \
        TRAIT_CALL(GetParentBone), TRAIT_CALL(BoneFromMuscle), TRAIT_CALL(MuscleFromBone), TRAIT_CALL(GetMuscleDefaultMin), \
        TRAIT_CALL(GetMuscleDefaultMax), TRAIT_CALL(HasCollider), TRAIT_CALL(get_BoneName), TRAIT_CALL(get_MuscleName)

// ---- Avatar -------------------------------------------------------------------------------------

const AvatarConstant* Constant(ScriptingObjectPtr self) { return Receiver<Avatar>(self).GetAsset(); }

// Results cross to scripts as one byte that is exactly 1 or 0.
uint8_t get_isValid(ScriptingObjectPtr self) { return AvatarHumanQueries::isValid(Constant(self)) ? 1 : 0; }
uint8_t get_isHuman(ScriptingObjectPtr self) { return AvatarHumanQueries::isHuman(Constant(self)) ? 1 : 0; }
void SetMuscleMinMax(ScriptingObjectPtr self, int32_t muscle, float minimum, float maximum)
{
    // The setters ask for the mutable asset, while the queries go through Constant, which gives a
    // const one. The muscle number is not mapped, as it is no bone.
    AvatarHumanQueries::SetMuscleMinMax(Receiver<Avatar>(self).GetMutableAsset(), muscle, minimum, maximum);
}
void SetParameter(ScriptingObjectPtr self, int32_t parameter, float value)
{
    AvatarHumanQueries::SetParameter(Receiver<Avatar>(self).GetMutableAsset(), parameter, value);
}
float GetAxisLength(ScriptingObjectPtr self, int32_t bone) { return AvatarHumanQueries::GetAxisLength(Constant(self), InternalBone(bone)); }
void INTERNAL_CALL_GetPreRotation(ScriptingObjectPtr self, int32_t bone, ScriptQuaternion* out)
{
    // The query runs before the out pointer is tested, so the receiver is resolved even when there
    // is nowhere to put the result. The other calls with an out pointer keep the same order.
    const ScriptQuaternion value = ToScript(AvatarHumanQueries::GetPreRotation(Constant(self), InternalBone(bone)));
    if (out != nullptr)
        *out = value;
}
void INTERNAL_CALL_GetPostRotation(ScriptingObjectPtr self, int32_t bone, ScriptQuaternion* out)
{
    const ScriptQuaternion value = ToScript(AvatarHumanQueries::GetPostRotation(Constant(self), InternalBone(bone)));
    if (out != nullptr)
        *out = value;
}
void INTERNAL_CALL_GetLimitSign(ScriptingObjectPtr self, int32_t bone, ScriptVector3* out)
{
    const ScriptVector3 value = ToScript(AvatarHumanQueries::GetLimitSign(Constant(self), InternalBone(bone)));
    if (out != nullptr)
        *out = value;
}
void INTERNAL_CALL_GetZYRoll(ScriptingObjectPtr self, int32_t bone, const ScriptVector3* uvw, ScriptQuaternion* out)
{
    // The receiver is resolved before the pointer arguments are looked at.
    const AvatarConstant* constant = Constant(self);
    // A null uvw is replaced by a default-built float3, so the query still runs.
    const float3 muscles = uvw != nullptr ? float3(uvw->x, uvw->y, uvw->z) : float3();
    const ScriptQuaternion value = ToScript(AvatarHumanQueries::GetZYRoll(constant, InternalBone(bone), muscles));
    if (out != nullptr)
        *out = value;
}
void INTERNAL_CALL_GetZYPostQ(ScriptingObjectPtr self, int32_t bone, const ScriptQuaternion* parentRotation, const ScriptQuaternion* rotation,
    ScriptQuaternion* out)
{
    const AvatarConstant* constant = Constant(self);
    // Stands in for a rotation that was not given: 0, 0, 0, 1 turns nothing. A zero quaternion
    // would not do, since it is no rotation at all.
    const float4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    // Each rotation is replaced on its own, so a call may give the parent and leave out the other,
    // or the reverse.
    const float4 parent = parentRotation != nullptr ? float4(parentRotation->x, parentRotation->y, parentRotation->z, parentRotation->w) : identity;
    const float4 global = rotation != nullptr ? float4(rotation->x, rotation->y, rotation->z, rotation->w) : identity;
    const ScriptQuaternion value = ToScript(AvatarHumanQueries::GetZYPostQ(constant, InternalBone(bone), parent, global));
    if (out != nullptr)
        *out = value;
}

// The script-side name is made from the function's own name. Renaming a function here therefore
// changes the name it is registered under, INTERNAL_CALL_ prefix included.
#define AVATAR_CALL(name) {"TovanEngine.Avatar::" #name, reinterpret_cast<const void*>(name)}
// Holds the Avatar calls followed by the HumanTrait ones, and ends with a pair of nulls that marks
// the end for whoever walks it.
const InternalCallEntry kHumanoidCalls[] = {
    AVATAR_CALL(get_isValid), AVATAR_CALL(get_isHuman), AVATAR_CALL(SetMuscleMinMax), AVATAR_CALL(SetParameter),
    AVATAR_CALL(GetAxisLength), AVATAR_CALL(INTERNAL_CALL_GetPreRotation), AVATAR_CALL(INTERNAL_CALL_GetPostRotation),
    AVATAR_CALL(INTERNAL_CALL_GetLimitSign), AVATAR_CALL(INTERNAL_CALL_GetZYRoll), AVATAR_CALL(INTERNAL_CALL_GetZYPostQ),
    TRAIT_CALLS,
    {nullptr, nullptr},
};
#undef AVATAR_CALL
#undef TRAIT_CALLS
#undef TRAIT_CALL
}

const InternalCallEntry* GetHumanoidScriptBlock() { return humanoidcalls::kHumanoidCalls; }
