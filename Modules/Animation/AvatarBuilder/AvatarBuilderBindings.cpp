/*
 * Turns two script calls into avatar builds. A call resolves its game object first, then brings
 * its arguments into native form, lets AvatarBuilder do the work and answers with the avatar's
 * script wrapper. Script records are read in place through the structs of the header, so their
 * layouts have to agree byte for byte.
 */
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

static_assert(sizeof(ScriptHumanLimit) == 44, "the managed limit is 44 bytes");
// Two 8-byte pointers and the 44-byte limit make 60, padded to 64 for pointer alignment. Array
// elements are reached by stepping this size, so a mismatch would misread everything from the
// second entry on.
static_assert(sizeof(ScriptHumanBone) == 64, "the managed human bone is 64 bytes");
static_assert(sizeof(ScriptSkeletonBone) == 56, "the managed skeleton bone is 56 bytes");
static_assert(offsetof(ScriptHumanDescription, hasTranslationDoF) == 44, "the flag follows the seven parameters");

namespace
{
// The game object behind a script reference; a raise leaves no native frame with destructors to
// skip, since nothing has been converted yet.
GameObject& BoundGameObject(ScriptingObjectPtr go)
{
    GameObject* native = go != nullptr ? static_cast<GameObject*>(GetScriptingObjectCachedPtr(go)) : nullptr;
    // Reached for a null reference and for a script object with no native object behind it.
    if (native == nullptr)
        RaiseNullReferenceException("go is null");
    return *native;
}

template<class Element>
const Element* Elements(ScriptingArrayPtr array, int32_t& count)
{
    count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // A null and an empty array both give count 0 and a null pointer, so callers must loop on the
    // count.
    return count > 0 ? static_cast<const Element*>(GetScriptingArrayElementPtr(array, 0, sizeof(Element))) : nullptr;
}

ScriptingObjectPtr AvatarBuilder_BuildGenericAvatar(ScriptingObjectPtr go, ScriptingStringPtr rootMotionTransformName)
{
    GameObject& gameObject = BoundGameObject(go);
    return GetScriptingWrapper(AvatarBuilder::BuildGenericAvatar(gameObject, ScriptingStringToUtf8(rootMotionTransformName)));
}

ScriptingObjectPtr AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObjectPtr go, const ScriptHumanDescription* managed)
{
    GameObject& gameObject = BoundGameObject(go);
    // Declared outside the block so that the description, with its strings and arrays, is
    // destroyed before the wrapper is fetched.
    Avatar* avatar = nullptr;
    {
        HumanDescription description;
        // A null description builds from the native defaults: no bones, twists of 0.5, stretches
        // of 0.05.
        if (managed != nullptr)
            HumanDescriptionFromScripting(*managed, description);
        avatar = AvatarBuilder::BuildHumanAvatar(gameObject, description);
    }
    return GetScriptingWrapper(avatar);
}
}

// The root motion fields and m_VerifyParents have no managed counterpart and keep the values
// `native` came with.
void HumanDescriptionFromScripting(const ScriptHumanDescription& managed, HumanDescription& native)
{
    int32_t count = 0;
    native.m_Skeleton.clear();
    const ScriptSkeletonBone* skeleton = Elements<ScriptSkeletonBone>(managed.skeleton, count);
    native.m_Skeleton.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        SkeletonBone& bone = native.m_Skeleton[i];
        bone.m_Name = ScriptingStringToUtf8(skeleton[i].name);
        bone.m_ParentName = ScriptingStringToUtf8(skeleton[i].parentName);
        bone.m_Position = skeleton[i].position;
        bone.m_Rotation = skeleton[i].rotation;
        bone.m_Scale = skeleton[i].scale;
    }
    native.m_Human.clear();
    const ScriptHumanBone* human = Elements<ScriptHumanBone>(managed.human, count);
    native.m_Human.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        HumanBone& bone = native.m_Human[i];
        bone.m_BoneName = ScriptingStringToUtf8(human[i].boneName);
        bone.m_HumanName = ScriptingStringToUtf8(human[i].humanName);
        bone.m_Limit.m_Min = human[i].limit.min;
        bone.m_Limit.m_Max = human[i].limit.max;
        bone.m_Limit.m_Center = human[i].limit.center;
        bone.m_Limit.m_Length = human[i].limit.axisLength;
        // The meaning flips here: 1 gives false, 0 gives true. The limits are copied either way.
        bone.m_Limit.m_Modified = human[i].limit.useDefaultValues != 1;
    }
    // The order must follow the managed parameters: index 4, for example, lands in m_ArmStretch.
    float* parameters[7] = {&native.m_ArmTwist, &native.m_ForeArmTwist, &native.m_UpperLegTwist, &native.m_LegTwist, &native.m_ArmStretch,
        &native.m_LegStretch, &native.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        *parameters[i] = managed.parameters[i];
    native.m_HasTDoF = managed.hasTranslationDoF != 0;
}

#define AVATAR_BUILDER_CALL(name, function) {"TovanEngine.AvatarBuilder::" name, reinterpret_cast<const void*>(function)}
// The header declares this array without a size, so the null pair marks its end and has to stay
// last.
const InternalCallEntry kAvatarBuilderCalls[] = {
    AVATAR_BUILDER_CALL("BuildGenericAvatar", AvatarBuilder_BuildGenericAvatar),
    AVATAR_BUILDER_CALL("INTERNAL_CALL_BuildHumanAvatarMono", AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono),
    {nullptr, nullptr},
};
#undef AVATAR_BUILDER_CALL
