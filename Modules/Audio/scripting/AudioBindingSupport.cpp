/*
 * Passes animation curves between script and native code and registers the audio script calls from
 * two lists of per-class tables. Registration walks the main list to its null entry, then the
 * mixer list, handing over one table at a time.
 */
#include "Modules/Audio/scripting/AudioBindingSupport.h"

#include "Modules/Audio/AudioSettingsBindings.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

ScriptingObjectPtr NewScriptAnimationCurve(const AnimationCurve* source)
{
    return CreateScriptAnimationCurve(source);
}

// The reference points into the native curve behind the script object, not at a copy, so it must
// not outlive that curve.
const AnimationCurve& RequiredScriptAnimationCurve(ScriptingObjectPtr curve)
{
    const AnimationCurve* native = static_cast<const AnimationCurve*>(GetWrapperNativePtr(curve));
    if (native == nullptr)
        RaiseNullException();
    return *native;
}

namespace
{
// The closing null is the loop's only stop: a new table goes before it, at the place where it
// should be registered.
const InternalCallEntry* const kMainTables[] = {
    kAudioSettingsCalls,
    kAudioExtensionManagerCalls,
    kAudioClipCalls,
    kAudioListenerCalls,
    kAudioSourceCalls,
    kAudioReverbZoneCalls,
    kAudioFilterCalls,
    kMicrophoneCalls,
    nullptr,
};

const InternalCallEntry* const kMixerTables[] = {
    kAudioMixerCalls,
    kAudioMixerSnapshotCalls,
    kAudioMixerGroupCalls,
    kAudioPlayableGraphExtensionsCalls,
    kAudioMixerPlayableCalls,
    kAudioClipPlayableCalls,
    kAudioPlayableOutputCalls,
    nullptr,
};
} // namespace

const InternalCallEntry* const* GetAudioMainCallTables()
{
    return kMainTables;
}

const InternalCallEntry* const* GetAudioMixerCallTables()
{
    return kMixerTables;
}

void RegisterAudioMainCalls()
{
    for (const InternalCallEntry* const* table = kMainTables; *table; ++table)
        RegisterInternalCallBlock(*table);
    // The mixer list also carries the playable tables, so those register last.
    for (const InternalCallEntry* const* table = kMixerTables; *table; ++table)
        RegisterInternalCallBlock(*table);
}
