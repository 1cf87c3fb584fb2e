/*
 * Caches handles to the managed audio classes and methods and calls those methods from native
 * code. One shared record is built on the first request and tied to the scripting domain by a pair
 * of callbacks, one that builds and one that clears. The Invoke functions share one path: check
 * that the audio assembly is loaded, fetch the record, bind the target if there is one, add the
 * arguments and invoke. Without the assembly they answer null before the record is touched.
 */
#include "Modules/Audio/AudioScriptingClasses.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

const char kAudioModuleAssembly[] = "TovanEngine.AudioModule.dll";

namespace
{
AudioScriptingClasses* s_AudioScriptingClasses = nullptr;

void BuildAudioScriptingClasses()
{
    // The storage is raw and no constructor runs, so a field added to the struct must also be
    // assigned here or it holds garbage.
    AudioScriptingClasses* classes = static_cast<AudioScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(AudioScriptingClasses), 16));
    const char* assembly = kAudioModuleAssembly;
    classes->audioClipPlayable = GetScriptingClass(assembly, "TovanEngine.Audio", "AudioClipPlayable");
    classes->audioMixerPlayable = GetScriptingClass(assembly, "TovanEngine.Audio", "AudioMixerPlayable");
    classes->audioPlayableOutput = GetScriptingClass(assembly, "TovanEngine.Audio", "AudioPlayableOutput");
    classes->invokePCMReaderCallback_Internal = GetScriptingMethod(assembly, "TovanEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    classes->invokePCMSetPositionCallback_Internal = GetScriptingMethod(assembly, "TovanEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    classes->invokeOnAudioConfigurationChanged = GetScriptingMethod(assembly, "TovanEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    classes->invokeOnAudioManagerUpdate = GetScriptingMethod(assembly, "TovanEngine", "AudioSettings", "InvokeOnAudioManagerUpdate");
    classes->invokeOnAudioSourcePlay = GetScriptingMethod(assembly, "TovanEngine", "AudioSettings", "InvokeOnAudioSourcePlay");
    // An assembly built without the webcam classes answers null here, and that is not reported.
    classes->webCamDevice = FindScriptingClass(assembly, "TovanEngine", "WebCamDevice");
    // Published after the last lookup, so the shared pointer does not show a half-filled record.
    s_AudioScriptingClasses = classes;
}

// A game that ships no audio scripts loads no audio assembly: nothing to call, nothing missing.
bool IsAudioAssemblyLoaded(const MonoManager& manager)
{
    return manager.IsAssemblyLoaded(kAudioModuleAssembly);
}

// Null without a scripting domain holding the audio assembly.
AudioScriptingClasses* ClassesForInvocation()
{
    const MonoManager* manager = GetMonoManagerPtr();
    // The assembly is tested first because GetAudioScriptingClasses builds the record on demand,
    // which would look up methods in an assembly that is not loaded.
    return manager && IsAudioAssemblyLoaded(*manager) ? &GetAudioScriptingClasses() : nullptr;
}
} // namespace

bool CanInvokeAudioScripts()
{
    // The same test the invokers make, offered so that a caller can skip preparing arguments, such
    // as a managed wrapper, for a call that would reach nobody.
    const MonoManager* manager = GetMonoManagerPtr();
    return manager && IsAudioAssemblyLoaded(*manager);
}

AudioScriptingClasses& GetAudioScriptingClasses()
{
    // The reference is good until ClearAudioScriptingClasses frees the record. A rebuild allocates
    // a new one, so fetch it again instead of keeping it across a domain change.
    if (!s_AudioScriptingClasses)
    {
        BuildAudioScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildAudioScriptingClasses, ClearAudioScriptingClasses);
    }
    return *s_AudioScriptingClasses;
}

AudioScriptingClasses* GetAudioScriptingClassesIfBuilt()
{
    return s_AudioScriptingClasses;
}

void ClearAudioScriptingClasses()
{
    if (s_AudioScriptingClasses)
        TOVAN_FREE(kMemScriptManager, s_AudioScriptingClasses);
    // The reset makes a second clear harmless and lets the next request build afresh.
    s_AudioScriptingClasses = nullptr;
}

namespace
{
// One invocation of a cached method on the target (null for a static method), with the arguments
// the caller adds.
template<class AddArguments>
ScriptingObjectPtr InvokeAudioMethod(ScriptingMethodPtr AudioScriptingClasses::*method, ScriptingObjectPtr target, AddArguments addArguments,
    ScriptingExceptionPtr* exception)
{
    AudioScriptingClasses* classes = ClassesForInvocation();
    if (!classes)
        return nullptr;
    // The member pointer picks the handle out of the current record at call time, so a rebuilt
    // record supplies its own handle.
    ScriptingInvocation invocation = target ? ScriptingInvocation::ConstructForObject(target, classes->*method) : ScriptingInvocation(classes->*method);
    addArguments(invocation.Arguments());
    invocation.logExceptions = exception == nullptr;
    return invocation.Invoke(exception);
}
} // namespace

ScriptingObjectPtr InvokePCMReaderCallback(ScriptingObjectPtr clip, ScriptingArrayPtr data, ScriptingExceptionPtr* exception)
{
    return InvokeAudioMethod(&AudioScriptingClasses::invokePCMReaderCallback_Internal, clip,
        [data](ScriptingArguments& arguments) { arguments.AddArray(data); }, exception);
}

ScriptingObjectPtr InvokePCMSetPositionCallback(ScriptingObjectPtr clip, int32_t position, ScriptingExceptionPtr* exception)
{
    return InvokeAudioMethod(&AudioScriptingClasses::invokePCMSetPositionCallback_Internal, clip,
        [position](ScriptingArguments& arguments) { arguments.AddInt(position); }, exception);
}

ScriptingObjectPtr InvokeOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingExceptionPtr* exception)
{
    return InvokeAudioMethod(&AudioScriptingClasses::invokeOnAudioConfigurationChanged, nullptr,
        [deviceWasChanged](ScriptingArguments& arguments) { arguments.AddBoolean(deviceWasChanged); }, exception);
}

ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    return InvokeAudioMethod(&AudioScriptingClasses::invokeOnAudioManagerUpdate, nullptr, [](ScriptingArguments&) {}, exception);
}

ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingExceptionPtr* exception)
{
    // The source travels as an argument of a static method, whereas the PCM callbacks above pass
    // their clip as the target.
    return InvokeAudioMethod(&AudioScriptingClasses::invokeOnAudioSourcePlay, nullptr,
        [source](ScriptingArguments& arguments) { arguments.AddObject(source); }, exception);
}
