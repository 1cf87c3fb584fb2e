// The calls of the script's PlayableGraph: making and destroying graphs, playing and evaluating
// them, their playables, roots and outputs, and connecting playables, each after the graph handle
// was checked.
#include "Modules/Director/PlayableBindings.h"
#include "Modules/Director/PlayableOutputKinds.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace graphcalls
{
// Logged by both Connect and Disconnect when a playable's inputs are fixed. It is an error message
// and not a script exception, so after the refusal the script only sees the answer 0 (Connect) or
// no effect (Disconnect).
const char kCannotChangeInputs[] = "Cannot change inputs on playables where canChangeInputs is false.";

// The way from the script's handle to the graph for each call that works on an existing one. It
// answers null when the check fails, so callers test the pointer and then answer 0 or null, or do
// nothing. The pointer is fetched anew on each call and not kept.
PlayableGraph* Self(const PlayableGraphHandle* handle) { return ValidatePlayableGraphHandle(*handle); }

// A live playable of this graph; null (after raising for a dead handle) otherwise.
Playable* Member(const PlayableGraphHandle* graph, const PlayableHandle* playable)
{
    // The order matters: && stops at a handle that fails the first check, so the graph comparison
    // only sees a live playable. The graph handle is not checked on its own here, which is why
    // callers run Self on it first.
    if (!ValidatePlayableHandleArgument(*playable, false) || !ValidatePlayableBelongsToGraph(*graph, *playable))
        return nullptr;
    return static_cast<Playable*>(playable->Target());
}

void Create(PlayableGraphHandle* graph)
{
    // The manager may be absent. The script's handle is written in that case too, with the null
    // handle, so it never keeps its earlier content.
    DirectorManager* manager = GetDirectorManagerPtr();
    *graph = manager != nullptr ? manager->CreateGraphHandle() : kNullPlayableGraphHandle;
}

// Asks the handle directly and goes round Self, because a dead graph is an ordinary answer here
// (0) and not a failed call.
uint8_t IsValid(const PlayableGraphHandle* handle) { return handle->IsValid() ? 1 : 0; }

void Destroy(const PlayableGraphHandle* handle)
{
    // Destruction goes through the manager by handle, not through the graph pointer. The script's
    // handle is const and stays as it was, so the script has to ask IsValid to learn whether its
    // graph is still there.
    if (Self(handle) != nullptr && GetDirectorManagerPtr() != nullptr)
        GetDirectorManagerPtr()->DestroyGraph(*handle);
}

void Play(const PlayableGraphHandle* handle)
{
    if (PlayableGraph* graph = Self(handle))
        graph->Play();
}

void Stop(const PlayableGraphHandle* handle)
{
    if (PlayableGraph* graph = Self(handle))
        graph->Stop();
}

uint8_t IsPlaying(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    // && binds tighter than ?:, so the whole test picks 1 or 0. A handle that fails the check
    // reads as not playing.
    return graph != nullptr && graph->IsPlaying() ? 1 : 0;
}

int32_t GetUpdateMode(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr ? graph->GetTimeUpdateMode() : 0;
}

void SetUpdateMode(const PlayableGraphHandle* handle, int32_t mode)
{
    // The mode crosses as a plain integer and is handed on as it came; no range is checked at this
    // level.
    if (PlayableGraph* graph = Self(handle))
        graph->SetTimeUpdateMode(mode);
}

uint8_t IsDone(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr && graph->IsDone() ? 1 : 0;
}

void Evaluate(const PlayableGraphHandle* handle, float deltaTime)
{
    if (PlayableGraph* graph = Self(handle))
        graph->Evaluate(deltaTime);
}

int32_t GetPlayableCount(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr ? graph->GetPlayableCount() : 0;
}

int32_t GetRootPlayableCount(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr ? graph->GetRootPlayableCount() : 0;
}

void GetRootPlayable(const PlayableGraphHandle* handle, int32_t index, PlayableHandle* root)
{
    *root = kNullPlayableHandle;
    PlayableGraph* graph = Self(handle);
    // Both bounds are tested before the graph is asked. With 2 roots, indices 0 and 1 are
    // answered, while -1 and 2 leave the null handle written above, without an error.
    if (graph != nullptr && index >= 0 && int64_t(index) < int64_t(graph->GetRootPlayableCount()))
        *root = graph->GetRootPlayable(index);
}

int32_t GetOutputCount(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr ? graph->GetOutputCount() : 0;
}

// Shared ending of the two output lookups: it turns a possibly null output into a yes/no answer
// plus a handle.
uint8_t AnswerOutput(PlayableOutput* output, PlayableOutputHandle* handle)
{
    // On 0 the caller's handle is left untouched, so the script must look at the answer before it
    // uses the handle.
    if (output == nullptr)
        return 0;
    *handle = output->GetHandle();
    return 1;
}

uint8_t GetOutput(const PlayableGraphHandle* handle, int32_t index, PlayableOutputHandle* output)
{
    PlayableGraph* graph = Self(handle);
    // Unlike GetRootPlayable, the index goes to the graph as it came; a null output from there
    // becomes the answer 0.
    return graph != nullptr ? AnswerOutput(graph->GetOutput(index), output) : 0;
}

int32_t GetOutputCountByType(const PlayableGraphHandle* handle, ScriptingSystemTypeObjectPtr type)
{
    PlayableGraph* graph = Self(handle);
    // The graph sorts its outputs by a kind number, so the script's type is translated first. A
    // type that maps to no kind counts as 0 outputs, in line with GetOutputByType, which finds
    // none for it.
    const int32_t kind = PlayableOutputKindOfType(type);
    return graph != nullptr && kind != kUnknownPlayableOutputKind ? graph->GetOutputCountByKind(kind) : 0;
}

uint8_t GetOutputByType(const PlayableGraphHandle* handle, ScriptingSystemTypeObjectPtr type, int32_t index, PlayableOutputHandle* output)
{
    PlayableGraph* graph = Self(handle);
    const int32_t kind = PlayableOutputKindOfType(type);
    if (graph == nullptr || kind == kUnknownPlayableOutputKind)
        return 0;
    // The index goes along with the kind, so it belongs with the count from GetOutputCountByType
    // and not with the one from GetOutputCount.
    return AnswerOutput(graph->GetOutputByKind(kind, index), output);
}

ScriptingObjectPtr GetResolver(const PlayableGraphHandle* handle)
{
    PlayableGraph* graph = Self(handle);
    return graph != nullptr ? static_cast<ScriptingObjectPtr>(graph->GetResolver().GetTarget()) : nullptr;
}

void SetResolver(const PlayableGraphHandle* handle, ScriptingObjectPtr resolver)
{
    // A null resolver is passed on like any other value.
    if (PlayableGraph* graph = Self(handle))
        graph->SetResolver(resolver);
}

uint8_t CreatePlayableHandle(const PlayableGraphHandle* handle, PlayableHandle* playable)
{
    PlayableGraph* graph = Self(handle);
    if (graph == nullptr)
        return 0;
    Playable* created = TOVAN_NEW(Playable, kMemDirector)();
    // The playable joins the graph before its handle is given out, so the script never holds a
    // handle to one without a graph. This call keeps no pointer to it; later destruction goes
    // through the graph by handle.
    graph->AddPlayable(*created);
    *playable = created->GetHandle();
    return 1;
}

uint8_t CreateScriptOutput(const PlayableGraphHandle* handle, ScriptingStringPtr name, PlayableOutputHandle* output)
{
    PlayableGraph* graph = Self(handle);
    if (graph == nullptr)
        return 0;
    // A null name becomes an empty one. The local string also keeps the UTF-8 bytes alive while
    // CreateScriptOutput reads them through c_str().
    const core::string text = name != nullptr ? ScriptingStringToUtf8(name) : core::string();
    *output = graph->CreateScriptOutput(text.c_str());
    return 1;
}

// Connects source's output port to destination's input port. A dead source is no source; a
// destination elsewhere, or one whose inputs are fixed, leaves the graph as it was.
uint8_t Connect(const PlayableGraphHandle* handle, const PlayableHandle* source, int32_t sourceOutputPort, const PlayableHandle* destination,
    int32_t destinationInputPort)
{
    PlayableGraph* graph = Self(handle);
    if (graph == nullptr)
        return 0;
    Playable* from = nullptr;
    // IsValid is used here and not Member, because Member raises for a dead handle, while a dead
    // source is allowed and simply leaves `from` null.
    if (source->IsValid())
    {
        // A live source must still belong to this graph; one from another graph ends the call with
        // 0 before the destination is looked at.
        if (!ValidatePlayableBelongsToGraph(*handle, *source))
            return 0;
        from = static_cast<Playable*>(source->Target());
    }
    Playable* to = Member(handle, destination);
    if (to == nullptr)
        return 0;
    if (!CanChangeInputs(*destination))
    {
        ErrorString(kCannotChangeInputs);
        return 0;
    }
    // All four conditions must hold for a refusal. A null source skips the test, and the same
    // single-threaded source is accepted once the graph no longer plays.
    if (from != nullptr && graph->IsPlaying() && graph->IsMultithreaded() && !from->CanRunMultithreaded())
    {
        RaisePlayableScriptException(kPlayableInvalidOperationException,
            "Connecting a single-threaded Playable to a running multi-threaded PlayableGraph is not supported.  Stop the PlayableGraph "
            "first, then connect the Playable.");
        return 0;
    }
    // The ports are not checked here; Playable::Connect gets them as they came, and its refusal
    // becomes the answer 0.
    return Playable::Connect(from, sourceOutputPort, to, destinationInputPort) ? 1 : 0;
}

void Disconnect(const PlayableGraphHandle* handle, const PlayableHandle* playable, int32_t inputPort)
{
    // The graph pointer itself is not needed, but the handle must pass before Member compares the
    // playable with it.
    if (Self(handle) == nullptr)
        return;
    Playable* target = Member(handle, playable);
    if (target == nullptr)
        return;
    if (!CanChangeInputs(*playable))
    {
        ErrorString(kCannotChangeInputs);
        return;
    }
    // Only the reading side and its port are named, so the script need not know which playable was
    // connected there.
    Playable::Disconnect(target, inputPort);
}

void DestroyPlayable(const PlayableGraphHandle* handle, const PlayableHandle* playable)
{
    PlayableGraph* graph = Self(handle);
    if (graph == nullptr || Member(handle, playable) == nullptr)
        return;
    graph->DestroyPlayable(*playable);
    // The roots can differ once a playable is gone, so they are marked only after the destruction
    // was asked for. A new call that removes playables needs the same pair of steps.
    graph->MarkRootsStale();
}

void DestroySubgraph(const PlayableGraphHandle* handle, const PlayableHandle* playable)
{
    PlayableGraph* graph = Self(handle);
    if (graph == nullptr || Member(handle, playable) == nullptr)
        return;
    graph->DestroySubgraph(*playable);
    // Same rule as in DestroyPlayable: the root list may no longer fit after the removal.
    graph->MarkRootsStale();
}

void DestroyOutput(const PlayableGraphHandle* handle, const PlayableOutputHandle* output)
{
    PlayableGraph* graph = Self(handle);
    // The output handle is only checked once the graph handle has passed, so a bad graph handle
    // ends the call first.
    if (graph != nullptr && ValidatePlayableOutputHandle(*output))
        graph->DestroyOutput(*output);
}

// Adjacent string literals join, so "PlayInternal" is registered under the full class prefix plus
// that name. The cast to a plain pointer drops the signature: the compiler cannot compare it with
// the script's declaration, so parameter and return types must be changed on both sides together.
#define GRAPH_CALL(name, function) {"TovanEngine.Playables.PlayableGraph::INTERNAL_CALL_" name, reinterpret_cast<const void*>(graphcalls::function)}
}

// The pair of null pointers closes the table in place of a count, so new calls go above it.
const InternalCallEntry kPlayableGraphCalls[] = {
    GRAPH_CALL("CreateInternal", Create),
    GRAPH_CALL("IsValidInternal", IsValid),
    GRAPH_CALL("DestroyInternal", Destroy),
    GRAPH_CALL("PlayInternal", Play),
    GRAPH_CALL("StopInternal", Stop),
    GRAPH_CALL("IsPlayingInternal", IsPlaying),
    GRAPH_CALL("GetUpdateModeInternal", GetUpdateMode),
    GRAPH_CALL("SetUpdateModeInternal", SetUpdateMode),
    GRAPH_CALL("IsDoneInternal", IsDone),
    GRAPH_CALL("EvaluateInternal", Evaluate),
    GRAPH_CALL("GetPlayableCountInternal", GetPlayableCount),
    GRAPH_CALL("GetRootPlayableCountInternal", GetRootPlayableCount),
    GRAPH_CALL("GetRootPlayableInternal", GetRootPlayable),
    GRAPH_CALL("GetOutputCountInternal", GetOutputCount),
    GRAPH_CALL("GetOutputInternal", GetOutput),
    GRAPH_CALL("GetOutputCountByTypeInternal", GetOutputCountByType),
    GRAPH_CALL("GetOutputByTypeInternal", GetOutputByType),
    GRAPH_CALL("GetResolverInternal", GetResolver),
    GRAPH_CALL("SetResolverInternal", SetResolver),
    GRAPH_CALL("CreatePlayableHandleInternal", CreatePlayableHandle),
    GRAPH_CALL("CreateScriptOutputInternal", CreateScriptOutput),
    GRAPH_CALL("ConnectInternal", Connect),
    GRAPH_CALL("DisconnectInternal", Disconnect),
    GRAPH_CALL("DestroyPlayableInternal", DestroyPlayable),
    GRAPH_CALL("DestroySubgraphInternal", DestroySubgraph),
    GRAPH_CALL("DestroyOutputInternal", DestroyOutput),
    {nullptr, nullptr},
};
