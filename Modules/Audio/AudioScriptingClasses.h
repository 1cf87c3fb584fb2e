#pragma once
// The managed classes and methods of the audio script assembly that native audio code calls,
// looked up once per scripting domain: built on first use, freed before each domain unload and
// rebuilt after each load. The invokers call scripts only while a scripting domain runs.
// Threads: main thread.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct AudioScriptingClasses
{
    ScriptingClassPtr audioClipPlayable;
    ScriptingClassPtr audioMixerPlayable;
    ScriptingClassPtr audioPlayableOutput;
    ScriptingMethodPtr invokePCMReaderCallback_Internal;
    ScriptingMethodPtr invokePCMSetPositionCallback_Internal;
    ScriptingMethodPtr invokeOnAudioConfigurationChanged;
    ScriptingMethodPtr invokeOnAudioManagerUpdate;
    ScriptingMethodPtr invokeOnAudioSourcePlay;
    ScriptingClassPtr webCamDevice;
};

extern const char kAudioModuleAssembly[];

// Never null: builds the cache (and registers its domain callbacks) when there is none.
AudioScriptingClasses& GetAudioScriptingClasses();
// Null between a domain unload and the next use.
AudioScriptingClasses* GetAudioScriptingClassesIfBuilt();
void ClearAudioScriptingClasses();

// Whether a scripting domain holds the audio assembly, so that the invokers below reach scripts.
bool CanInvokeAudioScripts();

// Each answers the managed result, or null when no scripting domain runs. With an exception slot
// a managed exception is stored there and not logged; without one it is logged.
ScriptingObjectPtr InvokePCMReaderCallback(ScriptingObjectPtr clip, ScriptingArrayPtr data, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokePCMSetPositionCallback(ScriptingObjectPtr clip, int32_t position, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingExceptionPtr* exception = nullptr);
