// The script calls that tie animation into a script's graph: animation outputs, the root-motion
// delta playable, the Animator's update mode copied to the graph, and a playable's clip-driven
// fields.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AnimationMotionXToDeltaPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"

using animationscript::GraphArgument;
using animationscript::ObjectArgument;

namespace
{
// The first two constants are values read from the Animator, the other four are values written to
// the graph. The two numberings are separate, even where the numbers agree, as with 2 for unscaled
// time on both sides.
constexpr int32_t kUnscaledTimeUpdateMode = 2;
constexpr int32_t kAnimatePhysicsUpdateMode = 1;
constexpr int32_t kGameTimeGraphMode = 1;
constexpr int32_t kUnscaledTimeGraphMode = 2;
constexpr int32_t kFixedStepStage = 0;
constexpr int32_t kFrameStage = 3;

// The animation output behind a script's output handle; another output class is refused.
AnimationPlayableOutput* AnimationOutputArgument(const PlayableOutputHandle* handle)
{
    if (handle == nullptr)
        RaiseNullException();
    // Validation has to come before the cast below, because dynamic_cast reads the object itself
    // and needs one that is still alive.
    if (!ValidatePlayableOutputHandle(*handle))
        return nullptr;
    // The target is first taken as the base class, so that the run-time check can then tell an
    // animation output from another kind.
    AnimationPlayableOutput* output = dynamic_cast<AnimationPlayableOutput*>(static_cast<PlayableOutput*>(handle->Target()));
    if (output == nullptr)
        RaiseInvalidCastException("The output is not an animation output.");
    return output;
}

uint8_t CreateMotionXToDelta(const PlayableGraphHandle* graphHandle, PlayableHandle* handle)
{
    // A refused graph ends the call before the playable is allocated, so there is nothing to clean
    // up.
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    animationscript::AddScriptPlayable(*graph, *TOVAN_NEW(AnimationMotionXToDeltaPlayable, kMemDirector)(), handle);
    return 1;
}

// Outputs of one name share their type identifier: the CRC-32 of the name.
uint8_t CreateAnimationOutput(const PlayableGraphHandle* graphHandle, ScriptingStringPtr name, PlayableOutputHandle* handle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    // The converted text is made only after the graph check. A raise skips destructors, so a raise
    // while the text is alive would leak its buffer.
    ScriptingStringArgumentText text(name);
    AnimationPlayableOutput* output = TOVAN_NEW(AnimationPlayableOutput, kMemDirector)(ComputeCRC32(text.c_str(), text.size()), graph);
    graph->AddOutput(*output);
    // The handle is optional: with a null pointer the output is still created and added, and the
    // call still reports 1.
    if (handle != nullptr)
        *handle = output->GetHandle();
    return 1;
}

int32_t AnimationOutputCount(const PlayableGraphHandle* graphHandle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    // This passes the same kind as GetAnimationOutput, so a script can walk the indexes from 0 up
    // to this count. Changing the kind in one place alone would break that pairing.
    return graph != nullptr ? graph->GetOutputCountByKind(kAnimationPlayableKind) : 0;
}

uint8_t GetAnimationOutput(const PlayableGraphHandle* graphHandle, int32_t index, PlayableOutputHandle* handle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    // A missing graph and an index without an output both end as null and return 0, with the
    // script's handle untouched.
    PlayableOutput* output = graph != nullptr ? graph->GetOutputByKind(kAnimationPlayableKind, index) : nullptr;
    if (output == nullptr)
        return 0;
    if (handle != nullptr)
        *handle = output->GetHandle();
    return 1;
}

void DestroyOutput(const PlayableGraphHandle* graphHandle, const PlayableOutputHandle* handle)
{
    // A null output handle raises, while one that fails validation ends the call before the graph
    // record is looked at.
    if (handle == nullptr)
        RaiseNullException();
    if (!ValidatePlayableOutputHandle(*handle))
        return;
    // Only the output is checked; a graph record that names no graph any more destroys nothing.
    PlayableGraph* graph = graphHandle != nullptr ? static_cast<PlayableGraph*>(graphHandle->Target()) : nullptr;
    if (graph != nullptr)
        graph->DestroyOutput(*handle);
}

void SyncUpdateAndTimeMode(const PlayableGraphHandle* graphHandle, ScriptingObjectPtr animator)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return;
    // Receiver raises for a null or foreign object before either graph setting is changed, so a
    // bad animator leaves the graph as it was.
    const int32_t mode = animationscript::Receiver<Animator>(animator).GetUpdateMode();
    // The one Animator mode is split into two graph settings. Mode 2 gives time mode 2 and pass 3,
    // mode 1 gives time mode 1 and pass 0, and mode 0 gives time mode 1 and pass 3.
    graph->SetTimeUpdateMode(mode == kUnscaledTimeUpdateMode ? kUnscaledTimeGraphMode : kGameTimeGraphMode);
    // The animator is resolved and its mode read again after the time mode was set, so the pass
    // follows the mode in force at this point.
    const int32_t modeNow = animationscript::Receiver<Animator>(animator).GetUpdateMode();
    graph->SetUpdatePass(modeNow == kAnimatePhysicsUpdateMode ? kFixedStepStage : kFrameStage);
}

void SetAnimatedPropertiesFromClip(const PlayableHandle* handle, ScriptingObjectPtr clip)
{
    // Asking for the base class accepts a playable of whatever class. The clip is passed on as the
    // managed object, without a check here.
    if (Playable* playable = animationscript::PlayableArgument<Playable>(handle))
        SetAnimatedProperties(*playable, clip);
}

ScriptingObjectPtr GetOutputTarget(const PlayableOutputHandle* handle)
{
    AnimationPlayableOutput* output = AnimationOutputArgument(handle);
    return output != nullptr ? GetScriptingWrapper(output->GetTarget()) : nullptr;
}

void SetOutputTarget(const PlayableOutputHandle* handle, ScriptingObjectPtr target)
{
    // An argument that is null or not an Animator becomes a null target instead of raising.
    if (AnimationPlayableOutput* output = AnimationOutputArgument(handle))
        output->SetTarget(ObjectArgument<Animator>(target));
}

// The managed class is a macro argument because the first table serves two classes; its last named
// row belongs to AnimationPlayableExtensions.
#define GRAPH_CALL(Class, name, function) {"TovanEngine.Animations." #Class "::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kGraphExtensionCalls[] = {
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable", CreateMotionXToDelta),
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalCreateAnimationOutput", CreateAnimationOutput),
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalAnimationOutputCount", AnimationOutputCount),
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalGetAnimationOutput", GetAnimationOutput),
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalDestroyOutput", DestroyOutput),
    GRAPH_CALL(AnimationPlayableGraphExtensions, "INTERNAL_CALL_InternalSyncUpdateAndTimeMode", SyncUpdateAndTimeMode),
    GRAPH_CALL(AnimationPlayableExtensions, "INTERNAL_CALL_SetAnimatedPropertiesInternal", SetAnimatedPropertiesFromClip),
    {nullptr, nullptr},
};
// The null pair ends the table for readers that get only its address.
const InternalCallEntry kOutputCalls[] = {
    GRAPH_CALL(AnimationPlayableOutput, "INTERNAL_CALL_InternalGetTarget", GetOutputTarget),
    GRAPH_CALL(AnimationPlayableOutput, "INTERNAL_CALL_InternalSetTarget", SetOutputTarget),
    {nullptr, nullptr},
};
#undef GRAPH_CALL
}

const InternalCallEntry* GetAnimationPlayableGraphScriptBlock() { return kGraphExtensionCalls; }
const InternalCallEntry* GetAnimationPlayableOutputScriptBlock() { return kOutputCalls; }
