/*
 * Exposes the director to managed code as a table of names and plain functions, which
 * RegisterDirectorScriptBindings registers ahead of the playable calls. A call resolves its
 * receiver through Self, turns script objects into engine objects or instance ids, and forwards to
 * the native PlayableDirector; objects travel back as script wrappers. Because Self leaves by
 * raising a managed exception, nothing that needs freeing may be held when it is called.
 * RaisePlayableException covers the other direction, turning errors of the playables into managed
 * exceptions.
 */
#include "Modules/Director/DirectorScriptBindings.h"
#include "Modules/Director/PlayableBindings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// The managed PropertyName: one 32-bit id.
struct ScriptingPropertyName
{
    int32_t id;
};

// The director behind `this`; a null or destroyed one raises and does not return. Called first,
// before anything needs freeing.
PlayableDirector& Self(ScriptingObjectPtr self)
{
    // A live object of another class is treated like a destroyed one, so the cast below is reached
    // only for a real PlayableDirector.
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<PlayableDirector>())
        RaiseNullException();
    return *static_cast<PlayableDirector*>(object);
}

ScriptingObjectPtr WrapperOfInstanceID(InstanceID id)
{
    // An empty id gives null at once, without an object lookup.
    return id != kInstanceIDNone ? GetScriptingWrapper(DereferenceInstanceID(id)) : nullptr;
}

int32_t GetState(ScriptingObjectPtr self) { return Self(self).GetState(); }
int32_t GetExtrapolationMode(ScriptingObjectPtr self) { return Self(self).GetWrapMode(); }
void SetExtrapolationMode(ScriptingObjectPtr self, int32_t mode) { Self(self).SetWrapMode(DirectorWrapMode(mode)); }
int32_t GetTimeUpdateMode(ScriptingObjectPtr self) { return Self(self).GetUpdateMode(); }
void SetTimeUpdateMode(ScriptingObjectPtr self, int32_t mode) { Self(self).SetUpdateMode(DirectorUpdateMode(mode)); }
double GetTime(ScriptingObjectPtr self) { return Self(self).GetTime(); }
void SetTime(ScriptingObjectPtr self, double time) { Self(self).SetTime(time); }
double GetInitialTime(ScriptingObjectPtr self) { return Self(self).GetInitialTime(); }
void SetInitialTime(ScriptingObjectPtr self, double time) { Self(self).SetInitialTime(time); }
double GetDuration(ScriptingObjectPtr self) { return Self(self).GetDuration(); }
void Evaluate(ScriptingObjectPtr self) { Self(self).Evaluate(); }
void DeferredEvaluate(ScriptingObjectPtr self) { Self(self).DeferredEvaluate(); }

// Setting an asset drops the current graph, and no new one is built here: that waits for a later
// Play, Evaluate, DeferredEvaluate or activation.
void SetPlayableAssetInternal(ScriptingObjectPtr self, ScriptingObjectPtr asset)
{
    PlayableDirector& director = Self(self);
    director.SetPlayableAsset(GetEngineObjectFromScriptingObject(asset));
}

ScriptingObjectPtr GetPlayableAssetInternal(ScriptingObjectPtr self) { return WrapperOfInstanceID(Self(self).GetPlayableAssetID()); }
void Play(ScriptingObjectPtr self) { Self(self).Play(); }
void Stop(ScriptingObjectPtr self) { Self(self).Stop(); }
void StopImmediately(ScriptingObjectPtr self) { Self(self).StopImmediately(); }
void Pause(ScriptingObjectPtr self) { Self(self).Pause(); }
void Resume(ScriptingObjectPtr self) { Self(self).Resume(); }

void SetReferenceValue(ScriptingObjectPtr self, const ScriptingPropertyName* name, ScriptingObjectPtr value)
{
    // The value's id first: the receiver check raises.
    const InstanceID valueID = GetInstanceIDFromScriptingObject(value);
    // The id is passed on, not the object. The director resolves it again and stores null when
    // nothing is found.
    Self(self).SetReferenceValue(name->id, valueID);
}

// The idValid flag lets the managed side tell a name with a null object from a name that was never
// set, as both return null. It is written after the receiver check, so a raise leaves it
// untouched.
ScriptingObjectPtr GetReferenceValue(ScriptingObjectPtr self, const ScriptingPropertyName* name, uint8_t* idValid)
{
    PlayableDirector& director = Self(self);
    bool found = false;
    const InstanceID id = director.GetReferenceValue(name->id, found);
    *idValid = found ? 1 : 0;
    return WrapperOfInstanceID(id);
}

void ClearReferenceValue(ScriptingObjectPtr self, const ScriptingPropertyName* name) { Self(self).ClearReferenceValue(name->id); }

void InternalGetCurrentGraph(ScriptingObjectPtr self, PlayableGraphHandle* graph)
{
    // The out value is written before the receiver is checked, so even a raise leaves it null.
    *graph = kNullPlayableGraphHandle;
    PlayableDirector& director = Self(self);
    // The handle is copied only while its graph exists, so script code sees the null handle and
    // not one of a destroyed graph.
    if (director.GetGraphHandle().IsValid())
        *graph = director.GetGraphHandle();
}

void SetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key, ScriptingObjectPtr value)
{
    PlayableDirector& director = Self(self);
    director.SetGenericBinding(GetEngineObjectFromScriptingObject(key), GetEngineObjectFromScriptingObject(value));
    // Applies the new binding to a running graph at once. Without a graph this returns
    // immediately, and the binding takes effect when RebuildGraph rebinds its outputs.
    director.RebindOutputs();
}

ScriptingObjectPtr GetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key)
{
    PlayableDirector& director = Self(self);
    return GetScriptingWrapper(director.GetGenericBinding(GetEngineObjectFromScriptingObject(key)));
}

// Returns a byte of 0 or 1, the size of a managed bool in these calls.
uint8_t HasGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key)
{
    PlayableDirector& director = Self(self);
    return director.HasGenericBinding(GetEngineObjectFromScriptingObject(key)) ? 1 : 0;
}

// Adjacent string literals are joined, so DIRECTOR_CALL("get_time", GetTime) is named
// "TovanEngine.Playables.PlayableDirector::get_time". The cast drops the function's signature: the
// compiler cannot check it against the managed declaration, so a change of parameters must be made
// on both sides.
#define DIRECTOR_CALL(name, function) {"TovanEngine.Playables.PlayableDirector::" name, reinterpret_cast<const void*>(function)}
}

// The cases have no break because each raise leaves the function. The message goes in as an
// argument of "%s", so a percent sign in it is printed and not read as a format. An unlisted kind
// raises nothing and returns to the caller.
void RaisePlayableException(PlayableScriptException kind, const char* message)
{
    switch (kind)
    {
    case kPlayableArgumentException: RaiseArgumentException("%s", message);
    case kPlayableInvalidOperationException: RaiseInvalidOperationException("%s", message);
    case kPlayableNullReferenceException: RaiseNullReferenceException("%s", message);
    case kPlayableArgumentNullException: RaiseArgumentNullException(message);
    }
}

// Each name has to match its managed method exactly, including the INTERNAL_CALL_ prefix on the
// calls that pass a value type by pointer. The closing null pair marks the end, since the header
// declares the array without a size.
const InternalCallEntry kPlayableDirectorCalls[] = {
    DIRECTOR_CALL("get_state", GetState),
    DIRECTOR_CALL("get_extrapolationMode", GetExtrapolationMode),
    DIRECTOR_CALL("set_extrapolationMode", SetExtrapolationMode),
    DIRECTOR_CALL("get_timeUpdateMode", GetTimeUpdateMode),
    DIRECTOR_CALL("set_timeUpdateMode", SetTimeUpdateMode),
    DIRECTOR_CALL("get_time", GetTime),
    DIRECTOR_CALL("set_time", SetTime),
    DIRECTOR_CALL("get_initialTime", GetInitialTime),
    DIRECTOR_CALL("set_initialTime", SetInitialTime),
    DIRECTOR_CALL("get_duration", GetDuration),
    DIRECTOR_CALL("Evaluate", Evaluate),
    DIRECTOR_CALL("DeferredEvaluate", DeferredEvaluate),
    DIRECTOR_CALL("SetPlayableAssetInternal", SetPlayableAssetInternal),
    DIRECTOR_CALL("GetPlayableAssetInternal", GetPlayableAssetInternal),
    DIRECTOR_CALL("Play", Play),
    DIRECTOR_CALL("Stop", Stop),
    DIRECTOR_CALL("StopImmediately", StopImmediately),
    DIRECTOR_CALL("Pause", Pause),
    DIRECTOR_CALL("Resume", Resume),
    DIRECTOR_CALL("INTERNAL_CALL_SetReferenceValue", SetReferenceValue),
    DIRECTOR_CALL("INTERNAL_CALL_GetReferenceValue", GetReferenceValue),
    DIRECTOR_CALL("INTERNAL_CALL_ClearReferenceValue", ClearReferenceValue),
    DIRECTOR_CALL("INTERNAL_CALL_InternalGetCurrentGraph", InternalGetCurrentGraph),
    DIRECTOR_CALL("SetGenericBinding", SetGenericBinding),
    DIRECTOR_CALL("GetGenericBinding", GetGenericBinding),
    DIRECTOR_CALL("HasGenericBinding", HasGenericBinding),
    {nullptr, nullptr},
};

void RegisterDirectorScriptBindings()
{
    RegisterInternalCallBlock(kPlayableDirectorCalls);
    RegisterPlayableBindings();
}
