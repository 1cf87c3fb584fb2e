#pragma once
// The script calls of the avatar builder and the conversion of a script's human description.
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct InternalCallEntry;

// The managed records as scripts lay them out; native code reads them in place.
struct ScriptHumanLimit
{
    Vector3f min;
    Vector3f max;
    Vector3f center;
    float axisLength;
    // 1 keeps the avatar's limits; any other value means the script set them.
    int32_t useDefaultValues;
};

struct ScriptHumanBone
{
    ScriptingStringPtr boneName;
    ScriptingStringPtr humanName;
    ScriptHumanLimit limit;
};

struct ScriptSkeletonBone
{
    ScriptingStringPtr name;
    ScriptingStringPtr parentName;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

struct ScriptHumanDescription
{
    ScriptingArrayPtr human;
    ScriptingArrayPtr skeleton;
    // Arm, forearm, upper leg and leg twist, arm and leg stretch, feet spacing.
    float parameters[7];
    uint8_t hasTranslationDoF;
};

// Replaces the bone arrays of `native` (a null managed array leaves its array empty) and copies
// the parameters.
void HumanDescriptionFromScripting(const ScriptHumanDescription& managed, HumanDescription& native);

extern const InternalCallEntry kAvatarBuilderCalls[];
