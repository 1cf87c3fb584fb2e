#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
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
}
