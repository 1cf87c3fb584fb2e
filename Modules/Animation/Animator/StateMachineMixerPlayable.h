#pragma once
// The top playable of one layer (one motion set of a state machine) in a controller playable's
// subtree. Its three inputs in the normal layout: the current state's mixer, the next state's
// mixer and a cached pose (the snapshot). While an interrupted transition plays, the snapshot
// holds the blend frozen at the interruption and sits at input 0, the next state's mixer at 1 and
// the former current mixer at 2. Each state mixer has one clip playable per blend-tree leaf a
// state of the state machine can play, then a cached pose for holding the last pose.
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"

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

// What Playable::GetInput and GetInputWeight answer (the subtree's mixers override neither), read
// in place without a call: a state machine step asks them for every input of every state mixer.
inline Playable* SubtreeInput(const Playable& playable, int32_t port)
{
    const dynamic_array<PlayablePort>& inputs = playable.GetPorts().inputs;
    return port >= 0 && size_t(port) < inputs.size() && HoldsPlayable(inputs[size_t(port)].playable) ? inputs[size_t(port)].playable : nullptr;
}

inline float SubtreeInputWeight(const Playable& playable, int32_t port)
{
    const dynamic_array<PlayablePort>& inputs = playable.GetPorts().inputs;
    return port >= 0 && size_t(port) < inputs.size() ? inputs[size_t(port)].weight : -1.0f;
}

// The subtree is built by the controller playable and closed to scripts (inputs fixed), so the
// inputs of its mixers are the playables it connected there.
// The clip playable at input k of a state mixer of the subtree (all inputs but the last).
inline AnimationClipPlayable* GetStateClip(const AnimationMixerPlayable& stateMixer, int32_t k)
{
    if (k < 0 || k + 1 >= stateMixer.GetInputCount())
        return nullptr;
    return static_cast<AnimationClipPlayable*>(SubtreeInput(stateMixer, k));
}

// The cached pose at the last input of a state mixer.
inline AnimationCachedPosePlayable* GetStateHold(const AnimationMixerPlayable& stateMixer)
{
    const int32_t n = stateMixer.GetInputCount();
    return n > 0 ? static_cast<AnimationCachedPosePlayable*>(SubtreeInput(stateMixer, n - 1)) : nullptr;
}

inline AnimationMixerPlayable* StateMachineMixerPlayable::GetStateMixer(bool isCurrent) const
{
    const Playable* input = SubtreeInput(*this, isCurrent ? 0 : 1);
    for (AnimationMixerPlayable* mixer : m_StateMixers)
        if (mixer != nullptr && mixer == input)
            return mixer;
    return nullptr;
}
