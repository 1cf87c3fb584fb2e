#pragma once
// The two evaluation passes of an Animator over the playables that feed it. The root-motion pass
// evaluates only the root curves (and the pass's own value) and turns the motion into the
// Animator's root-motion results; the pose pass evaluates every other value into the pose buffers.
// Both share one traversal: each source evaluated into the output directly when it is the only one
// at weight 1, else into a temporary pose laid over the output by its weight.
//
// Bindings are refreshed on the main thread before the passes (RefreshSourceBindings), never inside
// them: one playable reached from two Animators must not be reallocated by two jobs at once. The
// passes then only read the playables' bindings and write their clip memory and the Animator's own
// data, so records that share no playable may run in parallel.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/PlayableHandles.h"

class AnimationPlayable;
struct AnimationEvaluationConstant;

// One source of an Animator's pass with its output weight.
struct WeightedPlayable
{
    float weight;
    PlayableHandle playable;
};
typedef dynamic_array<WeightedPlayable> WeightedPlayableList;

// Deallocates and allocates the bindings of every playable below each source whose bindings are
// dirty or missing, clearing the descendant-dirty marks on the way. Main thread.
void RefreshSourceBindings(const WeightedPlayableList& sources, const AnimationEvaluationConstant& constant);
// The animation playable of a weighted source, null when its handle is stale or of another kind.
AnimationPlayable* ResolveWeightedSource(const WeightedPlayable& source);
