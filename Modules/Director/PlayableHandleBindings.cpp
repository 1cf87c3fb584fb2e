// The calls of the script's PlayableHandle: a playable's time, speed, state, ports, weights, graph
// and behaviour, each after the handle was checked as a playable argument.
#include "Modules/Director/PlayableBindings.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

// Named, not anonymous: the library compiles its sources in batches, where the three call files
// would otherwise share one namespace of same-named calls.
namespace handlecalls
{
// The playable behind a live handle; null once the check raised.
Playable* Self(const PlayableHandle* handle)
{
    // The target is only read after the check passed. Callers test for null and then give a
    // neutral answer or do nothing, since the error was already raised.
    return ValidatePlayableHandleArgument(*handle, false) ? static_cast<Playable*>(handle->Target()) : nullptr;
}

// The handle of what a port holds; the null handle for an empty port. The index is compared
// with the count in 64 bits before anything is read.
PlayableHandle PortHandle(Playable* port)
{
    return port != nullptr ? port->GetHandle() : kNullPlayableHandle;
}

// The index parameter is 64 bits wide, so callers' 32-bit values widen without loss. With a count
// of 3, indices 0 to 2 pass while -1 and 3 fail; with a count of 0 nothing passes.
bool PortInRange(int64_t index, int32_t count) { return index >= 0 && index < int64_t(count); }

// Asked of the handle itself, since Self would raise for a dead one and that is the very thing the
// script wants to find out.
uint8_t IsValid(const PlayableHandle* handle) { return handle->IsValid() ? 1 : 0; }

double GetDuration(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    // The 0.0 only fills the return value after the check raised; a live playable's duration is
    // passed through unchanged.
    return playable != nullptr ? playable->GetDuration() : 0.0;
}

void SetDuration(const PlayableHandle* handle, double duration)
{
    // No range is checked in this layer; the playable gets the value as the script gave it. The
    // setters for speed, time and play state work the same way.
    if (Playable* playable = Self(handle))
        playable->SetDuration(duration);
}

double GetSpeed(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    return playable != nullptr ? playable->GetSpeed() : 0.0;
}

void SetSpeed(const PlayableHandle* handle, double speed)
{
    if (Playable* playable = Self(handle))
        playable->SetSpeed(speed);
}

double GetTime(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    return playable != nullptr ? playable->GetTime() : 0.0;
}

void SetTime(const PlayableHandle* handle, double time)
{
    if (Playable* playable = Self(handle))
        playable->SetTime(time);
}

int32_t GetPlayState(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    // The state crosses as a plain integer, and 0 is also what a failed check returns.
    return playable != nullptr ? playable->GetPlayState() : 0;
}

void SetPlayState(const PlayableHandle* handle, int32_t state)
{
    if (Playable* playable = Self(handle))
        playable->SetPlayState(state);
}

uint8_t GetPropagateSetTime(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    // The inner parentheses are needed because != binds tighter than &. Whatever value the masked
    // bit has, the script gets exactly 1 or 0.
    return playable != nullptr && (playable->GetFlags() & kPlayablePropagateSetTime) != 0 ? 1 : 0;
}

void SetPropagateSetTime(const PlayableHandle* handle, uint8_t propagate)
{
    // Script booleans arrive as a byte; any nonzero value counts as true.
    if (Playable* playable = Self(handle))
        playable->SetPropagateSetTime(propagate != 0);
}

uint8_t IsDone(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    return playable != nullptr && playable->IsDone() ? 1 : 0;
}

void SetDone(const PlayableHandle* handle, uint8_t done)
{
    if (Playable* playable = Self(handle))
        playable->SetDone(done != 0);
}

// Shared test behind the three "can" questions below. `restriction` is a bit mask, and the answer
// is 1 only when none of its bits is set on the playable. With restrictions 5 (binary 101), mask 4
// gives 4 and so answers 0, while mask 2 gives 0 and so answers 1. A handle that fails the check
// answers 0, so nothing is permitted on it.
uint8_t HasNoRestriction(const PlayableHandle* handle, uint32_t restriction)
{
    Playable* playable = Self(handle);
    return playable != nullptr && (playable->GetRestrictions() & restriction) == 0 ? 1 : 0;
}

// The flags say what is forbidden and the script asks what is permitted, hence the inverted test.
// These take a pointer to the handle; the CanChangeInputs used by the graph calls takes the handle
// itself and is a different function.
uint8_t CanChangeInputs(const PlayableHandle* handle) { return HasNoRestriction(handle, kPlayableInputsFixed); }
uint8_t CanSetWeights(const PlayableHandle* handle) { return HasNoRestriction(handle, kPlayableWeightsFixed); }
uint8_t CanDestroy(const PlayableHandle* handle) { return HasNoRestriction(handle, kPlayableNotDestroyable); }

int32_t GetInputCount(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    return playable != nullptr ? playable->GetInputCount() : 0;
}

int32_t GetOutputCount(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    return playable != nullptr ? playable->GetOutputCount() : 0;
}

void SetInputCount(const PlayableHandle* handle, int32_t count)
{
    // The count is passed on as given, without a check for negative values at this level.
    if (Playable* playable = Self(handle))
        playable->SetInputCount(count);
}

void SetOutputCount(const PlayableHandle* handle, int32_t count)
{
    if (Playable* playable = Self(handle))
        playable->SetOutputCount(count);
}

void GetInput(const PlayableHandle* handle, int32_t index, PlayableHandle* input)
{
    *input = kNullPlayableHandle;
    Playable* playable = Self(handle);
    // An index out of range raises nothing and leaves the null handle written above. An empty port
    // inside the range gives the same null handle, so only GetInputCount tells the two cases
    // apart.
    if (playable != nullptr && PortInRange(index, playable->GetInputCount()))
        *input = PortHandle(playable->GetInput(index));
}

void GetOutput(const PlayableHandle* handle, int32_t index, PlayableHandle* output)
{
    *output = kNullPlayableHandle;
    Playable* playable = Self(handle);
    // Same rule as GetInput, measured against the number of output ports.
    if (playable != nullptr && PortInRange(index, playable->GetOutputCount()))
        *output = PortHandle(playable->GetOutput(index));
}

void SetInputWeightFromIndex(const PlayableHandle* handle, int32_t index, float weight)
{
    Playable* playable = Self(handle);
    if (playable == nullptr)
        return;
    // The flag is read from the playable already at hand; going through CanSetWeights would check
    // the handle a second time. The refusal is logged as an error and leaves the weight as it was.
    if ((playable->GetRestrictions() & kPlayableWeightsFixed) != 0)
    {
        ErrorString("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    // The index is not compared with the input count here, but handed to the playable as it came.
    playable->SetInputWeight(index, weight);
}

// Weighs the port that reads from `input`; unlike the indexed form this one does not ask
// whether weights may change.
void SetInputWeight(const PlayableHandle* handle, const PlayableHandle* input, float weight)
{
    Playable* playable = Self(handle);
    // Both handles have to pass, and the playable's own is checked first. After either failure no
    // weight changes.
    if (playable == nullptr || !ValidatePlayableHandleArgument(*input, false))
        return;
    // The port is found by comparing playables, so the script can weigh an input without knowing
    // its index.
    const int32_t port = playable->GetInputIndex(static_cast<Playable*>(input->Target()));
    // A negative port means `input` does not feed this playable; the call then ends without an
    // error and without a change.
    if (port >= 0)
        playable->SetInputWeight(port, weight);
}

float GetInputWeightFromIndex(const PlayableHandle* handle, int32_t index)
{
    Playable* playable = Self(handle);
    // The fallback is -1 and not the 0 of the other getters, so a failed call does not look like a
    // port weighted 0.
    return playable != nullptr ? playable->GetInputWeight(index) : -1.0f;
}

void GetGraph(const PlayableHandle* handle, PlayableGraphHandle* graph)
{
    *graph = kNullPlayableGraphHandle;
    Playable* playable = Self(handle);
    // A playable can be without a graph; the script then keeps the null handle written above. What
    // it gets otherwise is a handle it can check later, not a pointer.
    if (playable != nullptr && playable->GetGraph() != nullptr)
        *graph = playable->GetGraph()->GetHandle();
}

// The type of the playable's class: a script playable's is its behaviour's class; every other
// kind names its managed struct, the plain Playable when its module's assembly lacks one.
ScriptingSystemTypeObjectPtr GetPlayableTypeOf(const PlayableHandle* handle)
{
    const Playable* playable = Self(handle);
    if (playable == nullptr)
        return nullptr;
    // Two nested tests without braces: if there is no instance, or its class cannot be found,
    // control falls through to the managed struct below.
    if (ScriptingObjectPtr instance = static_cast<ScriptingObjectPtr>(playable->GetScriptInstance()))
        if (ScriptingClassPtr behaviourClass = GetScriptingObjectClass(instance))
            return GetScriptingSystemType(behaviourClass);
    // The playable names its managed counterpart by assembly, namespace and class name, and the
    // lookup can fail when that class is not there.
    const PlayableManagedClass managed = playable->GetManagedClass();
    ScriptingClassPtr klass = FindScriptingClass(managed.assembly, managed.nameSpace, managed.name);
    if (klass == nullptr)
        klass = FindScriptingClass("TovanEngine.CoreModule.dll", "TovanEngine.Playables", "Playable");
    // Even the plain Playable may not be found; the script then gets null, as it does for a failed
    // handle.
    return klass != nullptr ? GetScriptingSystemType(klass) : nullptr;
}

void SetScriptInstance(const PlayableHandle* handle, ScriptingObjectPtr instance)
{
    // A null instance is passed on like any other. Once an instance is set, GetPlayableTypeOf
    // answers with that object's class.
    if (Playable* playable = Self(handle))
        playable->SetScriptInstance(instance);
}

ScriptingObjectPtr GetScriptInstance(const PlayableHandle* handle)
{
    Playable* playable = Self(handle);
    // Null after a failed check, and also when the playable reports no script object.
    return playable != nullptr ? static_cast<ScriptingObjectPtr>(playable->GetScriptInstance()) : nullptr;
}

// Builds a row from the class prefix, the call's name and the function with its signature cast
// away, so the compiler cannot notice a mismatch with the script's declaration. The macro stays
// defined to the end of the source, and namespaces do not hold macros, so its name must differ
// from those of the other call files built in the same batch.
#define HANDLE_CALL(name, function) {"TovanEngine.Playables.PlayableHandle::INTERNAL_CALL_" name, reinterpret_cast<const void*>(handlecalls::function)}
}

// Rows pair a text name with a function, and the last three names carry no "Internal" ending. A
// renamed function only needs its second column changed; the first must stay equal to the script's
// declaration. The null row marks the end and has to stay last.
const InternalCallEntry kPlayableHandleCalls[] = {
    HANDLE_CALL("IsValidInternal", IsValid),
    HANDLE_CALL("GetDurationInternal", GetDuration),
    HANDLE_CALL("SetDurationInternal", SetDuration),
    HANDLE_CALL("GetSpeedInternal", GetSpeed),
    HANDLE_CALL("SetSpeedInternal", SetSpeed),
    HANDLE_CALL("GetTimeInternal", GetTime),
    HANDLE_CALL("SetTimeInternal", SetTime),
    HANDLE_CALL("GetPlayStateInternal", GetPlayState),
    HANDLE_CALL("SetPlayStateInternal", SetPlayState),
    HANDLE_CALL("GetPropagateSetTimeInternal", GetPropagateSetTime),
    HANDLE_CALL("SetPropagateSetTimeInternal", SetPropagateSetTime),
    HANDLE_CALL("IsDoneInternal", IsDone),
    HANDLE_CALL("SetDoneInternal", SetDone),
    HANDLE_CALL("CanChangeInputsInternal", CanChangeInputs),
    HANDLE_CALL("CanSetWeightsInternal", CanSetWeights),
    HANDLE_CALL("CanDestroyInternal", CanDestroy),
    HANDLE_CALL("GetInputCountInternal", GetInputCount),
    HANDLE_CALL("GetOutputCountInternal", GetOutputCount),
    HANDLE_CALL("SetInputCountInternal", SetInputCount),
    HANDLE_CALL("SetOutputCountInternal", SetOutputCount),
    HANDLE_CALL("GetInputInternal", GetInput),
    HANDLE_CALL("GetOutputInternal", GetOutput),
    HANDLE_CALL("SetInputWeightFromIndexInternal", SetInputWeightFromIndex),
    HANDLE_CALL("SetInputWeightInternal", SetInputWeight),
    HANDLE_CALL("GetInputWeightFromIndexInternal", GetInputWeightFromIndex),
    HANDLE_CALL("GetGraphInternal", GetGraph),
    HANDLE_CALL("GetPlayableTypeOf", GetPlayableTypeOf),
    HANDLE_CALL("SetScriptInstance", SetScriptInstance),
    HANDLE_CALL("GetScriptInstance", GetScriptInstance),
    {nullptr, nullptr},
};
