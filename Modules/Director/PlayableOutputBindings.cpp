// The calls of the script's PlayableOutputHandle: an output's type, source, weight, user data and
// reference object, each after the output handle was checked.
#include "Modules/Director/PlayableBindings.h"
#include "Modules/Director/PlayableOutputKinds.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

namespace outputcalls
{
// Apart from IsValid, the calls below reach their output through here. A handle that fails the
// check gives null, on which a getter answers a fixed default and a setter does nothing. The cast
// has no runtime check of its own, so it must stay behind the validation.
PlayableOutput* Self(const PlayableOutputHandle* handle)
{
    return ValidatePlayableOutputHandle(*handle) ? static_cast<PlayableOutput*>(handle->Target()) : nullptr;
}

// Asks the handle directly and not through Self, because a dead handle is an ordinary answer here:
// 0.
uint8_t IsValid(const PlayableOutputHandle* handle) { return handle->IsValid() ? 1 : 0; }

// Null has two causes: the handle failed the check, or no managed struct was found for the
// output's kind.
ScriptingSystemTypeObjectPtr GetPlayableOutputTypeOf(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = Self(handle);
    return output != nullptr ? PlayableOutputTypeOfKind(output->GetOutputKind()) : nullptr;
}

// The null handle is written first, so the caller's struct has a defined value on both early
// outcomes, a failed check and an output without a source.
void GetSourcePlayable(const PlayableOutputHandle* handle, PlayableHandle* source)
{
    *source = kNullPlayableHandle;
    PlayableOutput* output = Self(handle);
    Playable* playable = output != nullptr ? output->GetSourcePlayable() : nullptr;
    if (playable != nullptr)
        *source = playable->GetHandle();
}

// A handle that names no live playable clears the source.
void SetSourcePlayable(const PlayableOutputHandle* handle, const PlayableHandle* source)
{
    if (PlayableOutput* output = Self(handle))
        (void)output->SetSourcePlayable(static_cast<Playable*>(source->Target()));
}

int32_t GetSourceInputPort(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = Self(handle);
    // A failed check answers -1, which cannot be mistaken for port 0.
    return output != nullptr ? output->GetSourceInputPort() : -1;
}

void SetSourceInputPort(const PlayableOutputHandle* handle, int32_t port)
{
    if (PlayableOutput* output = Self(handle))
        output->SetSourceInputPort(port);
}

float GetWeight(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = Self(handle);
    // A failed check reads the same as a weight of 0; a script that must tell them apart asks
    // IsValid.
    return output != nullptr ? output->GetWeight() : 0.0f;
}

void SetWeight(const PlayableOutputHandle* handle, float weight)
{
    if (PlayableOutput* output = Self(handle))
        output->SetWeight(weight);
}

ScriptingObjectPtr GetInternalUserData(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = Self(handle);
    return output != nullptr ? static_cast<ScriptingObjectPtr>(output->GetUserData()) : nullptr;
}

void SetInternalUserData(const PlayableOutputHandle* handle, ScriptingObjectPtr data)
{
    if (PlayableOutput* output = Self(handle))
        output->SetUserData(data);
}

void SetInternalReferenceObject(const PlayableOutputHandle* handle, ScriptingObjectPtr object)
{
    // The object becomes an instance id before it is stored, unlike user data, which is handed
    // over as the scripting object itself.
    if (PlayableOutput* output = Self(handle))
        output->SetReferenceObject(GetInstanceIDFromScriptingObject(object));
}

// Only the id is kept: the object may have been destroyed since it was set, so it is looked up
// (and loaded when it must be) on every call, and a dead id answers null.
ScriptingObjectPtr GetInternalReferenceObject(const PlayableOutputHandle* handle)
{
    PlayableOutput* output = Self(handle);
    // Id 0 means that no reference object was set, so the lookup is skipped.
    if (output == nullptr || output->GetReferenceObject() == 0)
        return nullptr;
    return GetScriptingWrapper(PPtr<Object>::FromInstanceID(output->GetReferenceObject()).Get());
}

// The name must be a string literal, since it is joined to the prefix at compile time:
// "GetWeightInternal" becomes
// "TovanEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_GetWeightInternal". The cast to const
// void* drops the signature, so the compiler cannot notice when a function and its managed
// declaration differ.
#define OUTPUT_CALL(name, function) {"TovanEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_" name, reinterpret_cast<const void*>(outputcalls::function)}
}

// The null pair closes the table, so new entries go above it.
const InternalCallEntry kPlayableOutputHandleCalls[] = {
    OUTPUT_CALL("IsValidInternal", IsValid),
    OUTPUT_CALL("GetPlayableOutputTypeOf", GetPlayableOutputTypeOf),
    OUTPUT_CALL("GetSourcePlayableInternal", GetSourcePlayable),
    OUTPUT_CALL("SetSourcePlayableInternal", SetSourcePlayable),
    OUTPUT_CALL("GetSourceInputPortInternal", GetSourceInputPort),
    OUTPUT_CALL("SetSourceInputPortInternal", SetSourceInputPort),
    OUTPUT_CALL("GetWeightInternal", GetWeight),
    OUTPUT_CALL("SetWeightInternal", SetWeight),
    OUTPUT_CALL("GetInternalUserData", GetInternalUserData),
    OUTPUT_CALL("SetInternalUserData", SetInternalUserData),
    OUTPUT_CALL("SetInternalReferenceObject", SetInternalReferenceObject),
    OUTPUT_CALL("GetInternalReferenceObject", GetInternalReferenceObject),
    {nullptr, nullptr},
};

void RegisterPlayableBindings()
{
    RegisterInternalCallBlock(kPlayableHandleCalls);
    RegisterInternalCallBlock(kPlayableGraphCalls);
    RegisterInternalCallBlock(kPlayableOutputHandleCalls);
}
