#pragma once
// The top playable of one layer (one motion set of a state machine) in a controller playable's
// subtree. Its three inputs in the normal layout: the current state's mixer, the next state's
// mixer and a cached pose (the snapshot). While an interrupted transition plays, the snapshot
// holds the blend frozen at the interruption and sits at input 0, the next state's mixer at 1 and
// the former current mixer at 2. Each state mixer has one clip playable per blend-tree leaf a
// state of the state machine can play, then a cached pose for holding the last pose.
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"

class AnimationCachedPosePlayable;
class AnimationClipPlayable;

class StateMachineMixerPlayable final : public AnimationMixerPlayable
{
public:
    // The state mixer at input 0 (current) or 1 (next); null when that input holds none (the
    // snapshot sits at input 0 in the interrupted layout).
    AnimationMixerPlayable* GetStateMixer(bool isCurrent) const;
    // The cached pose at input snapshotInput.
    AnimationCachedPosePlayable* GetSnapshot() const;
    void SetSnapshotInput(int32_t input) { m_SnapshotInput = ((input % 3) + 3) % 3; }
    int32_t GetSnapshotInput() const { return m_SnapshotInput; }

    // The next state became the current one: the next mixer moves to input 0 (normal layout) and
    // the former current mixer's clips are cleared, or the interrupted layout goes back to normal.
    void EndTransition();
    // Freezes the blend so far: the snapshot moves to input 0 and takes `footIK`.
    void BeginInterruption(bool footIK);
    // After the memory was replaced: the layout that `interrupted` calls for.
    void RestoreLayout(bool interrupted, bool footIK);

    // The state mixers it was built with, whatever input each sits at now (i: 0 or 1).
    AnimationMixerPlayable* GetChildStateMixer(int32_t i) const { return m_StateMixers[i & 1]; }
    // Starts fetching the lines of this object that a state machine step reads.
    void PrefetchFields() const;

    // Built once by the controller playable, in input order.
    void SetChildren(AnimationMixerPlayable* current, AnimationMixerPlayable* next, AnimationCachedPosePlayable* snapshot);

private:
    // Reconnects the three children in the given order (inputs 0, 1, 2), keeping the weights.
    void Reorder(Playable* first, Playable* second, Playable* third);

    int32_t m_SnapshotInput = 2;
    AnimationMixerPlayable* m_StateMixers[2] = {nullptr, nullptr};
    AnimationCachedPosePlayable* m_Snapshot = nullptr;
};

// The clip playable at input k of a state mixer of the subtree (all inputs but the last).
AnimationClipPlayable* GetStateClip(const AnimationMixerPlayable& stateMixer, int32_t k);
// The cached pose at the last input of a state mixer.
AnimationCachedPosePlayable* GetStateHold(const AnimationMixerPlayable& stateMixer);
