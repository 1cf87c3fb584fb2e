/*
 * Builds the playables that play one state machine and works out how many clip slots they need.
 * GetStateMachineLeafCapacity supplies the count that CreateStateMachineSubtree takes, and each
 * state mixer gets that many clip playables up front. Nearly all inputs start at weight zero, and
 * only the current state's mixer starts at one.
 */
#include "Modules/Animation/Animator/ControllerSubtree.h"
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr uint32_t kClosedToScripts = kPlayableInputsFixed | kPlayableWeightsFixed | kPlayableNotDestroyable;

template<class T>
T* CreateClosed(PlayableGraph& graph)
{
    T* playable = TOVAN_NEW(T, kMemDirector)();
    graph.AddPlayable(*playable);
    playable->RestrictScripts(kClosedToScripts);
    return playable;
}

void ConnectQuietly(AnimationPlayable& source, AnimationPlayable& destination, int32_t port, float weight)
{
    // Inputs grow on demand, so the callers connect ports in rising order from 0.
    if (port >= destination.GetInputCount())
        destination.SetInputCount(port + 1);
    (void)Playable::Connect(&source, 0, &destination, port);
    destination.SetInputWeight(port, weight);
    // Cleared last, after the calls that alter the connection, so that the new link does not count
    // as a change needing new bindings.
    source.ClearConnectionsChanged();
    destination.ClearConnectionsChanged();
}

AnimationMixerPlayable* CreateStateMixer(PlayableGraph& graph, uint32_t leafCapacity)
{
    AnimationMixerPlayable* mixer = CreateClosed<AnimationMixerPlayable>(graph);
    // With a capacity of 3 the clips take ports 0 to 2 and the cached pose port 3. With 0 the
    // mixer holds the cached pose alone.
    for (uint32_t j = 0; j < leafCapacity; ++j)
        ConnectQuietly(*CreateClosed<AnimationClipPlayable>(graph), *mixer, int32_t(j), 0.0f);
    ConnectQuietly(*CreateClosed<AnimationCachedPosePlayable>(graph), *mixer, int32_t(leafCapacity), 0.0f);
    return mixer;
}
} // namespace

StateMachineMixerPlayable* CreateStateMachineSubtree(PlayableGraph& graph, uint32_t leafCapacity)
{
    StateMachineMixerPlayable* mixer = CreateClosed<StateMachineMixerPlayable>(graph);
    AnimationMixerPlayable* current = CreateStateMixer(graph, leafCapacity);
    AnimationMixerPlayable* next = CreateStateMixer(graph, leafCapacity);
    AnimationCachedPosePlayable* snapshot = CreateClosed<AnimationCachedPosePlayable>(graph);
    ConnectQuietly(*current, *mixer, 0, 1.0f);
    ConnectQuietly(*next, *mixer, 1, 0.0f);
    ConnectQuietly(*snapshot, *mixer, 2, 0.0f);
    mixer->SetChildren(current, next, snapshot);
    // This has to match the port the snapshot was connected to above.
    mixer->SetSnapshotInput(2);
    return mixer;
}

uint32_t GetStateMachineLeafCapacity(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *constant.m_StateConstantArray[s];
        for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
        {
            const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
            if (tree == nullptr)
                continue;
            uint32_t leaves = 0;
            for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
                leaves += tree->m_NodeArray[n]->IsLeaf() ? 1 : 0;
            // The largest single tree counts, not the sum: trees with 2, 5 and 3 leaves give 5.
            largest = leaves > largest ? leaves : largest;
        }
    }
    return largest;
}
