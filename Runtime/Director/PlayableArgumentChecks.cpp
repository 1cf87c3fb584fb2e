/*
 * Turns a bad handle into a script exception and tells the caller whether the operation may go on.
 * The handle validators test in a fixed order: version 0, null node, then version mismatch,
 * because the mismatch test reads through the node. ConnectPlayablesInGraph chains the checks:
 * live handles first, then graph membership, then the destination's restrictions, and only then is
 * the edge made. The failure paths also return a plain value, since raising can come back when no
 * script made the call.
 */
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableScripts.h"

namespace
{
const char kGraphDeleted[] = "This PlayableGraph is invalid. It may have been deleted.";
const char kPlayableArgumentDeleted[] = "The playable passed as an argument is invalid. It may have been deleted.";

// Reads through the node, so callers must rule out a null node first. A handle holding version 3
// whose node now carries 4 is stale.
template <int Kind>
bool VersionDiffers(const PlayableHandleOf<Kind>& handle)
{
    return handle.node->version != handle.version;
}

// Lets a check raise and fail in one return statement; the false matters only when raising comes
// back.
bool Raise(PlayableScriptException kind, const char* message)
{
    RaisePlayableScriptException(kind, message);
    return false;
}

PlayableGraph* RaiseForGraph(PlayableScriptException kind, const char* message)
{
    RaisePlayableScriptException(kind, message);
    return nullptr;
}
}

PlayableGraph* ValidatePlayableGraphHandle(const PlayableGraphHandle& handle)
{
    if (handle.version == 0)
        return RaiseForGraph(kPlayableInvalidOperationException,
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");
    if (handle.node == nullptr)
        return RaiseForGraph(kPlayableNullReferenceException,
            "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them.");
    if (VersionDiffers(handle))
        return RaiseForGraph(kPlayableInvalidOperationException, kGraphDeleted);
    return static_cast<PlayableGraph*>(handle.node->target);
}

bool ValidatePlayableOutputHandle(const PlayableOutputHandle& handle)
{
    if (handle.version == 0)
        return Raise(kPlayableInvalidOperationException,
            "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.");
    if (handle.node == nullptr)
        return Raise(kPlayableNullReferenceException,
            "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them.");
    if (VersionDiffers(handle))
        return Raise(kPlayableInvalidOperationException, "This PlayableOutput is invalid. It may have been deleted.");
    return true;
}

// The three failures raise different exceptions, so a script can tell a playable that was not
// created from a null one and from a deleted one. A default handle is refused even with allowNull,
// because version 0 is tested before the node.
bool ValidatePlayableHandleArgument(const PlayableHandle& handle, bool allowNull)
{
    if (handle.version == 0)
        return Raise(kPlayableArgumentException,
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
    if (handle.node == nullptr)
    {
        if (allowNull)
            return true;
        return Raise(kPlayableArgumentNullException,
            "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
    }
    if (VersionDiffers(handle))
        return Raise(kPlayableInvalidOperationException, kPlayableArgumentDeleted);
    return true;
}

bool ValidatePlayableBelongsToGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    if (!graph.IsValid())
        return Raise(kPlayableInvalidOperationException, kGraphDeleted);
    if (!playable.IsValid())
        return Raise(kPlayableInvalidOperationException, kPlayableArgumentDeleted);
    // Both targets are live by now, so comparing the graph pointers is enough. A playable of
    // another graph gives false without an exception.
    return static_cast<Playable*>(playable.Target())->GetGraph() == graph.Target();
}

bool CanChangeInputs(const PlayableHandle& handle)
{
    const Playable* playable = static_cast<const Playable*>(handle.Target());
    return playable == nullptr || (playable->GetRestrictions() & kPlayableInputsFixed) == 0;
}

bool ConnectPlayablesInGraph(const PlayableGraphHandle& graph, const PlayableHandle& source, int32_t sourceOutputPort,
    const PlayableHandle& destination, int32_t destinationInputPort)
{
    // The tests short-circuit, so with several bad handles the script sees the error of the first
    // one: graph, source, destination. Neither end may be null.
    if (ValidatePlayableGraphHandle(graph) == nullptr || !ValidatePlayableHandleArgument(source, false) ||
        !ValidatePlayableHandleArgument(destination, false))
        return false;
    if (!ValidatePlayableBelongsToGraph(graph, source) || !ValidatePlayableBelongsToGraph(graph, destination))
        return false;
    // Only the destination is asked, since the new edge fills one of its input ports; a source
    // with fixed inputs can still be connected.
    if (!CanChangeInputs(destination))
    {
        ErrorString("Cannot change inputs on playables where canChangeInputs is false.");
        return false;
    }
    return Playable::Connect(static_cast<Playable*>(source.Target()), sourceOutputPort, static_cast<Playable*>(destination.Target()),
        destinationInputPort);
}
