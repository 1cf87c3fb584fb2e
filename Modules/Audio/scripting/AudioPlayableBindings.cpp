// The script calls of the audio playables and their output: creating them in a script's graph
// and reading and writing what they keep. Every handle is checked before anything is done; a
// handle of another playable or output class is refused with an invalid cast.
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Director/AudioClipPlayable.h"
#include "Modules/Audio/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Director/AudioPlayableOutput.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns a script's graph handle into the native graph. A null pointer raises; for a handle that
// does not validate, the callers expect null back and answer 0.
PlayableGraph* Graph(const PlayableGraphHandle* handle)
{
    // The raise must not return, as the next line reads through the pointer.
    if (handle == nullptr)
        RaiseNullException();
    return ValidatePlayableGraphHandle(*handle);
}

// Shared entry check of the playable calls, with three outcomes: a null pointer raises, a handle
// that fails validation gives null, and a valid handle of another playable class raises an invalid
// cast. Callers therefore only have to test for null, which means "do nothing" or "answer the
// default".
template <class T>
T* PlayableArgument(const PlayableHandle* handle)
{
    if (handle == nullptr)
        RaiseNullException();
    if (!ValidatePlayableHandleArgument(*handle, false))
        return nullptr;
    // The target is taken as Playable first because dynamic_cast needs a polymorphic type to start
    // from; the dynamic step then checks the real class.
    T* playable = dynamic_cast<T*>(static_cast<Playable*>(handle->Target()));
    if (playable == nullptr)
        RaiseInvalidCastException("The playable is not of the class the call belongs to.");
    return playable;
}

// The counterpart of PlayableArgument for outputs, with the same three outcomes: raise on a null
// pointer, null on an invalid handle, raise on another output class.
AudioPlayableOutput* OutputArgument(const PlayableOutputHandle* handle)
{
    if (handle == nullptr)
        RaiseNullException();
    if (!ValidatePlayableOutputHandle(*handle))
        return nullptr;
    AudioPlayableOutput* output = dynamic_cast<AudioPlayableOutput*>(static_cast<PlayableOutput*>(handle->Target()));
    if (output == nullptr)
        RaiseInvalidCastException("The output is not an audio output.");
    return output;
}

// Unlike the handle checks this never raises: a null reference, a wrapper without a native object
// and an object that is not an AudioClip all become null, so the setters hand null to the
// playable.
AudioClip* ClipArgument(ScriptingObjectPtr clip)
{
    return clip != nullptr ? dynamic_cast<AudioClip*>(static_cast<Object*>(GetWrapperNativePtr(clip))) : nullptr;
}

// Answers 1 once the output exists and 0 when the graph handle does not validate; in that case the
// caller's handle is left unwritten.
uint8_t CreateAudioOutput(const PlayableGraphHandle* graphHandle, ScriptingStringPtr name, PlayableOutputHandle* handle)
{
    PlayableGraph* graph = Graph(graphHandle);
    if (graph == nullptr)
        return 0;
    // The text has to live in a local until the output is made, since only its pointer and size
    // are passed on.
    ScriptingStringArgumentText text(name);
    AudioPlayableOutput* output = CreateAudioPlayableOutput(*graph, text.c_str(), text.size());
    // The out handle is optional: without it the output is still created and the answer is still
    // 1.
    if (handle != nullptr)
        *handle = output->GetHandle();
    return 1;
}

// An answer of 0 means either that normalizing is off or that the handle is no longer valid;
// scripts cannot tell the two apart here.
uint8_t GetAutoNormalize(const PlayableHandle* handle)
{
    AudioMixerPlayable* mixer = PlayableArgument<AudioMixerPlayable>(handle);
    return mixer != nullptr && mixer->GetAutoNormalize() ? 1 : 0;
}

void SetAutoNormalize(const PlayableHandle* handle, int32_t value)
{
    if (AudioMixerPlayable* mixer = PlayableArgument<AudioMixerPlayable>(handle))
        mixer->SetAutoNormalize(AudioScriptBool(value));
}

// Builds the mixer in a fixed order: allocate, add to the graph, report the handle, then apply the
// settings. The graph is checked before the allocation, so a refused call leaves no node behind.
uint8_t CreateAudioMixerPlayable(const PlayableGraphHandle* graphHandle, int32_t inputCount, int32_t normalize, PlayableHandle* handle)
{
    PlayableGraph* graph = Graph(graphHandle);
    if (graph == nullptr)
        return 0;
    AudioMixerPlayable* mixer = TOVAN_NEW(AudioMixerPlayable, kMemDirector)();
    // From here on the node is reached through the graph and its handle; nothing in this function
    // deletes it.
    graph->AddPlayable(*mixer);
    if (handle != nullptr)
        *handle = mixer->GetHandle();
    mixer->SetInputCount(inputCount);
    mixer->SetAutoNormalize(AudioScriptBool(normalize));
    return 1;
}

// An invalid handle answers null instead of raising; a handle of a mixer raises, because the class
// is checked by PlayableArgument.
ScriptingObjectPtr GetClip(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle);
    return playable != nullptr ? GetScriptingWrapper(playable->GetClip()) : nullptr;
}

// With an invalid handle the clip argument is not even looked at.
void SetClip(const PlayableHandle* handle, ScriptingObjectPtr clip)
{
    if (AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle))
        playable->SetClip(ClipArgument(clip));
}

// The conditional covers the whole && expression, so a null playable gives 0 without being read.
uint8_t GetLooped(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle);
    return playable != nullptr && playable->GetLooped() ? 1 : 0;
}

void SetLooped(const PlayableHandle* handle, int32_t looped)
{
    if (AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle))
        playable->SetLooped(AudioScriptBool(looped));
}

uint8_t GetIsPlaying(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle);
    return playable != nullptr && playable->IsPlaying() ? 1 : 0;
}

// The delay getters answer 0.0 for an invalid handle, the same value a playable with no delay
// would give.
double GetStartDelay(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle);
    return playable != nullptr ? playable->GetStartDelay() : 0.0;
}

void SetStartDelay(const PlayableHandle* handle, double delay)
{
    if (AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle))
        playable->SetStartDelay(delay);
}

double GetPauseDelay(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle);
    return playable != nullptr ? playable->GetPauseDelay() : 0.0;
}

void SetPauseDelay(const PlayableHandle* handle, double delay)
{
    if (AudioClipPlayable* playable = PlayableArgument<AudioClipPlayable>(handle))
        playable->SetPauseDelay(delay);
}

// Follows the same order as CreateAudioMixerPlayable. A clip that ClipArgument turns into null
// does not stop the creation: the playable is added and 1 is returned.
uint8_t CreateAudioClipPlayable(const PlayableGraphHandle* graphHandle, ScriptingObjectPtr clip, int32_t looped, PlayableHandle* handle)
{
    PlayableGraph* graph = Graph(graphHandle);
    if (graph == nullptr)
        return 0;
    AudioClipPlayable* playable = TOVAN_NEW(AudioClipPlayable, kMemDirector)();
    graph->AddPlayable(*playable);
    if (handle != nullptr)
        *handle = playable->GetHandle();
    playable->SetClip(ClipArgument(clip));
    playable->SetLooped(AudioScriptBool(looped));
    return 1;
}

// Asks whether a handle belongs to a clip playable. It does not go through PlayableArgument
// because another class must be answered with 0 here, not with an exception; a null pointer still
// raises.
uint8_t ValidateType(const PlayableHandle* handle)
{
    if (handle == nullptr)
        RaiseNullException();
    if (!ValidatePlayableHandleArgument(*handle, false))
        return 0;
    return dynamic_cast<AudioClipPlayable*>(static_cast<Playable*>(handle->Target())) != nullptr ? 1 : 0;
}

// Gives the script object of the source the output plays to, or null when the output handle is
// invalid.
ScriptingObjectPtr GetTarget(const PlayableOutputHandle* handle)
{
    AudioPlayableOutput* output = OutputArgument(handle);
    return output != nullptr ? GetScriptingWrapper(output->GetTargetSource()) : nullptr;
}

// The target is handed over as an instance ID, not a pointer, with 0 standing for no source. The
// class of the object is not checked at this point.
void SetTarget(const PlayableOutputHandle* handle, ScriptingObjectPtr source)
{
    if (AudioPlayableOutput* output = OutputArgument(handle))
        output->SetTargetID(source != nullptr ? GetInstanceIDFromScriptingObject(source) : 0);
}

// Builds one table entry. The class name is only turned into text, so
// PLAYABLE_CALL(AudioClipPlayable, "X", f) registers f as
// "TovanEngine.Audio.AudioClipPlayable::X". The cast drops the function's signature, so the
// compiler cannot notice a mismatch with the script declaration.
#define PLAYABLE_CALL(Class, name, function) {"TovanEngine.Audio." #Class "::" name, reinterpret_cast<const void*>(function)}
} // namespace

// Spelled out without PLAYABLE_CALL because this class lives in TovanEngine.Playables, not in
// TovanEngine.Audio. The null pair marks the end of the table.
const InternalCallEntry kAudioPlayableGraphExtensionsCalls[] = {
    {"TovanEngine.Playables.AudioPlayableGraphExtensions::INTERNAL_CALL_InternalCreateAudioOutput", reinterpret_cast<const void*>(CreateAudioOutput)},
    {nullptr, nullptr},
};

const InternalCallEntry kAudioMixerPlayableCalls[] = {
    PLAYABLE_CALL(AudioMixerPlayable, "INTERNAL_CALL_GetAutoNormalizeInternal", GetAutoNormalize),
    PLAYABLE_CALL(AudioMixerPlayable, "INTERNAL_CALL_SetAutoNormalizeInternal", SetAutoNormalize),
    PLAYABLE_CALL(AudioMixerPlayable, "INTERNAL_CALL_CreateAudioMixerPlayableInternal", CreateAudioMixerPlayable),
    {nullptr, nullptr},
};

// A name here must match the script side's declaration exactly, and parameters must change on both
// sides together. The null pair has to stay last.
const InternalCallEntry kAudioClipPlayableCalls[] = {
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_GetClipInternal", GetClip),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_SetClipInternal", SetClip),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_GetLoopedInternal", GetLooped),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_SetLoopedInternal", SetLooped),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_GetIsPlayingInternal", GetIsPlaying),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_GetStartDelayInternal", GetStartDelay),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_SetStartDelayInternal", SetStartDelay),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_GetPauseDelayInternal", GetPauseDelay),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_SetPauseDelayInternal", SetPauseDelay),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_InternalCreateAudioClipPlayable", CreateAudioClipPlayable),
    PLAYABLE_CALL(AudioClipPlayable, "INTERNAL_CALL_ValidateType", ValidateType),
    {nullptr, nullptr},
};

// Both calls take an output handle, so they go through OutputArgument and not through
// PlayableArgument.
const InternalCallEntry kAudioPlayableOutputCalls[] = {
    PLAYABLE_CALL(AudioPlayableOutput, "INTERNAL_CALL_InternalGetTarget", GetTarget),
    PLAYABLE_CALL(AudioPlayableOutput, "INTERNAL_CALL_InternalSetTarget", SetTarget),
    {nullptr, nullptr},
};
