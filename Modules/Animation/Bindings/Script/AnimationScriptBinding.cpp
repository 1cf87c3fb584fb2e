#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/PPtr.h"

namespace animationscript
{
int32_t HashOfScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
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
    graph.AddPlayable(playable);
    if (handle != nullptr)
        *handle = playable.GetHandle();
}

namespace
{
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
// Field by field by name: the managed class's layout is the runtime's to choose.
ScriptingArrayPtr ParametersToScripting(const dynamic_array<AnimatorControllerParameterRecord>& parameters)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animatorControllerParameter;
    const int32_t count = klass != nullptr ? int32_t(parameters.size()) : 0;
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(void*)), count);
    if (count == 0)
        return array;
    ScriptingFieldPtr name = FindScriptingField(klass, "m_Name");
    ScriptingFieldPtr type = FindScriptingField(klass, "m_Type");
    ScriptingFieldPtr defaultFloat = FindScriptingField(klass, "m_DefaultFloat");
    ScriptingFieldPtr defaultInt = FindScriptingField(klass, "m_DefaultInt");
    ScriptingFieldPtr defaultBool = FindScriptingField(klass, "m_DefaultBool");
    if (name == nullptr || type == nullptr || defaultFloat == nullptr || defaultInt == nullptr || defaultBool == nullptr)
        return array;
    for (int32_t i = 0; i < count; ++i)
    {
        const AnimatorControllerParameterRecord& parameter = parameters[size_t(i)];
        ScriptingObjectPtr object = CreateScriptingObject(klass);
        char* fields = reinterpret_cast<char*>(object);
        StoreScriptingReference(fields + GetScriptingFieldOffset(name), reinterpret_cast<ScriptingObjectPtr>(EngineStringToScripting(parameter.m_Name)));
        *reinterpret_cast<int32_t*>(fields + GetScriptingFieldOffset(type)) = parameter.m_Type;
        *reinterpret_cast<float*>(fields + GetScriptingFieldOffset(defaultFloat)) = parameter.m_DefaultFloat;
        *reinterpret_cast<int32_t*>(fields + GetScriptingFieldOffset(defaultInt)) = parameter.m_DefaultInt;
        *reinterpret_cast<uint8_t*>(fields + GetScriptingFieldOffset(defaultBool)) = parameter.m_DefaultBool ? 1 : 0;
        SetScriptingArrayObjectElement(array, i, object);
    }
    return array;
}

}
