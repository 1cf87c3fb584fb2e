#pragma once
// The handle checks every script call of the playables API makes first. Each turns the state of
// a handle into the managed exception a script should see: a default handle (version 0) was
// never created, a handle with a null node is null, and a handle whose version no longer matches
// its node names an object that has been destroyed. The version test comes first, so the
// all-zero default handle always gets the message that names the create method.
//
// Raising goes through the playables' script hooks and does not return when scripts made the
// call; without the hooks each check answers false instead. Main thread only.
#include "Runtime/Director/PlayableHandles.h"

class Playable;
class PlayableGraph;

// The graph behind a live handle; null after raising.
PlayableGraph* ValidatePlayableGraphHandle(const PlayableGraphHandle& handle);
bool ValidatePlayableOutputHandle(const PlayableOutputHandle& handle);
// True for a live handle, and for a handle with a null node when allowNull is set.
bool ValidatePlayableHandleArgument(const PlayableHandle& handle, bool allowNull);
// Raises only for dead handles; otherwise answers whether the playable belongs to the graph.
bool ValidatePlayableBelongsToGraph(const PlayableGraphHandle& graph, const PlayableHandle& playable);
// False when the playable fixes its inputs; a handle naming no playable fixes nothing.
bool CanChangeInputs(const PlayableHandle& handle);

// The graph API's connect: both playables must be live and belong to the graph, or nothing
// happens (a playable of another graph is no error). Logs when the destination fixes its inputs.
bool ConnectPlayablesInGraph(const PlayableGraphHandle& graph, const PlayableHandle& source, int32_t sourceOutputPort,
    const PlayableHandle& destination, int32_t destinationInputPort);
