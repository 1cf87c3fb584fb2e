/*
 * Converts between the engine's animation data and managed objects for the animation script calls,
 * and holds the graph steps those calls share. Clip information is copied as whole structs after
 * dead clip references are cleared. Controller parameters are instead written and read field by
 * field, at offsets looked up by name on each conversion. Both depend on the managed classes
 * cached in GetAnimationScriptingClasses, and a missing parameter class or field yields false or
 * unfilled results, not a write to a wrong place.
 */
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/PPtr.h"

namespace animationscript
{
int32_t HashOfScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    // The converted text has to outlive the hash call, which reads its buffer; it is released when
    // the function returns.
    ScriptingStringArgumentText text(name);
    return Animator::StringToHash(text.c_str());
}

PlayableGraph* GraphArgument(const PlayableGraphHandle* graph)
{
    if (graph == nullptr)
        RaiseNullException();
    return ValidatePlayableGraphHandle(*graph);
}

void AddScriptPlayable(PlayableGraph& graph, Playable& playable, PlayableHandle* handle)
{
    // The playable is added first, so the handle a script receives belongs to a playable that is
    // already in the graph.
    graph.AddPlayable(playable);
    if (handle != nullptr)
        *handle = playable.GetHandle();
}

namespace
{
// Works in place on the caller's array and clears only the id. No entry is removed, so three clips
// with one missing still give three entries.
void ResolveClipIds(dynamic_array<AnimatorClipInfo>& clips)
{
    for (AnimatorClipInfo& clip : clips)
    {
        PPtr<Object> reference;
        reference.SetInstanceID(clip.clipInstanceID);
        if (reference.Get() == nullptr)
            clip.clipInstanceID = kInstanceIDNone;
    }
}
}

ScriptingArrayPtr ClipInfoToScriptingArray(dynamic_array<AnimatorClipInfo>& clips)
{
    ResolveClipIds(clips);
    const int32_t count = int32_t(clips.size());
    const int32_t size = int32_t(sizeof(AnimatorClipInfo));
    // Elements are copied as raw structs, so the managed struct must have the same size and layout
    // as AnimatorClipInfo. An empty query gives an array of length 0, not null.
    ScriptingArrayPtr array = CreateScriptingArray(GetAnimationScriptingClasses().animatorClipInfo, size, count);
    for (int32_t i = 0; i < count; ++i)
        *static_cast<AnimatorClipInfo*>(GetScriptingArrayElementPtr(array, i, size)) = clips[size_t(i)];
    return array;
}

void ClipInfoToScriptingList(dynamic_array<AnimatorClipInfo>& clips, ScriptingObjectPtr list)
{
    ResolveClipIds(clips);
    FillScriptingList(list, GetAnimationScriptingClasses().animatorClipInfo, int32_t(sizeof(AnimatorClipInfo)), clips.data(),
        int32_t(clips.size()));
}
namespace
{
// The managed parameter's fields, found by name: the class's layout is the runtime's to choose.
struct ParameterFields
{
    ScriptingFieldPtr name, type, defaultFloat, defaultInt, defaultBool;
    // All five fields must be present; one renamed managed field turns off the whole conversion,
    // so no object is ever half filled.
    bool Found() const { return name != nullptr && type != nullptr && defaultFloat != nullptr && defaultInt != nullptr && defaultBool != nullptr; }
};

ParameterFields FindParameterFields(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return {};
    return {FindScriptingField(klass, "m_Name"), FindScriptingField(klass, "m_Type"), FindScriptingField(klass, "m_DefaultFloat"),
        FindScriptingField(klass, "m_DefaultInt"), FindScriptingField(klass, "m_DefaultBool")};
}

template<class T>
T& FieldOf(ScriptingObjectPtr object, ScriptingFieldPtr field)
{
    // The offset counts from the start of the object. T must match the managed field's width,
    // which nothing checks here.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + GetScriptingFieldOffset(field));
}

void WriteParameter(const ParameterFields& fields, const AnimatorControllerParameterRecord& parameter, ScriptingObjectPtr object)
{
    // The name is the one managed reference among the five fields, so it goes through the
    // reference store; the others are plain values and are assigned directly.
    StoreScriptingReference(&FieldOf<char>(object, fields.name), reinterpret_cast<ScriptingObjectPtr>(EngineStringToScripting(parameter.m_Name)));
    FieldOf<int32_t>(object, fields.type) = parameter.m_Type;
    FieldOf<float>(object, fields.defaultFloat) = parameter.m_DefaultFloat;
    FieldOf<int32_t>(object, fields.defaultInt) = parameter.m_DefaultInt;
    FieldOf<uint8_t>(object, fields.defaultBool) = parameter.m_DefaultBool ? 1 : 0;
}
}

bool ParameterToScripting(const AnimatorControllerParameterRecord& parameter, ScriptingObjectPtr object)
{
    const ParameterFields fields = FindParameterFields(GetAnimationScriptingClasses().animatorControllerParameter);
    if (object == nullptr || !fields.Found())
        return false;
    WriteParameter(fields, parameter, object);
    return true;
}

bool ParameterFromScripting(ScriptingObjectPtr object, AnimatorControllerParameterRecord& parameter)
{
    const ParameterFields fields = FindParameterFields(GetAnimationScriptingClasses().animatorControllerParameter);
    if (object == nullptr || !fields.Found())
        return false;
    ScriptingStringPtr name = FieldOf<ScriptingStringPtr>(object, fields.name);
    // A null managed name becomes an empty string, so it does not come back as null when the
    // record is written out again.
    parameter.m_Name = name != nullptr ? ScriptingStringToUtf8(name) : core::string();
    parameter.m_Type = FieldOf<int32_t>(object, fields.type);
    parameter.m_DefaultFloat = FieldOf<float>(object, fields.defaultFloat);
    parameter.m_DefaultInt = FieldOf<int32_t>(object, fields.defaultInt);
    parameter.m_DefaultBool = FieldOf<uint8_t>(object, fields.defaultBool) != 0;
    return true;
}

ScriptingArrayPtr ParametersToScripting(const dynamic_array<AnimatorControllerParameterRecord>& parameters)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animatorControllerParameter;
    // Without the class the count is forced to 0, so no objects are created from a null class.
    const int32_t count = klass != nullptr ? int32_t(parameters.size()) : 0;
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(void*)), count);
    const ParameterFields fields = FindParameterFields(klass);
    // If the class exists but a field is missing, the array keeps its full length and its elements
    // are left unfilled.
    if (count == 0 || !fields.Found())
        return array;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr object = CreateScriptingObject(klass);
        WriteParameter(fields, parameters[size_t(i)], object);
        SetScriptingArrayObjectElement(array, i, object);
    }
    return array;
}

}
