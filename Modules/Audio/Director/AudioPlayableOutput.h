#pragma once
// The graph output that makes its audio playables sound: into a target AudioSource's dry group,
// or without one into the manager's group that bypasses effects. Once per evaluation the
// director calls OnApplyFMOD with the audio outputs it evaluated; it rebuilds the tree of channel
// groups that mirrors the graph when the output is dirty, applies the connections' weights and
// runs every audio node's update with the evaluation's DSP clock. Main thread only.
#include <cstdint>
#include "Modules/Audio/Director/AudioPlayable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableOutput.h"

class AudioSource;

class AudioPlayableOutput final : public PlayableOutput
{
public:
    AudioPlayableOutput(uint32_t id, PlayableGraph* graph) : PlayableOutput(id, graph) {}

    int32_t GetOutputKind() const override { return kAudioPlayableKind; }
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceInputPort(int32_t port) override;
    void OnConnectionsChanged() override { m_Dirty = true; }
    void PrepareFrameHook(const PlayableFrameInfo& frame) override;

    // By instance id; 0 clears the target.
    void SetTargetID(int32_t instanceID);
    int32_t GetTargetID() const { return m_Target; }
    // Null for no target and for a source that no longer exists.
    AudioSource* GetTargetSource() const;
    bool IsDirty() const { return m_Dirty; }
    uint64_t GetDSPClock() const { return m_DSPClock; }

    static void OnApplyFMOD(PlayableOutput* const* outputs, int32_t count);

private:
    void Apply(SoundKit::System& system);

    int32_t m_Target = 0;
    bool m_Dirty = false;
    uint64_t m_DSPClock = 0;
    uint32_t m_SampleRate = 0;
};

// The director stage in which audio outputs apply: the default update pass of graphs.
const int32_t kAudioOutputProcessBucket = 2;

// Creates an output in the graph (director label); its id is the CRC-32 of the name.
AudioPlayableOutput* CreateAudioPlayableOutput(PlayableGraph& graph, const char* name, size_t nameLength);

// Walks the subtree below `root` as the output walks its graph, depth first through every
// input, calling enter and leave on each audio node; no deeper than the director's traversals.
template <class Enter, class Leave>
void WalkAudioSubtree(Playable& root, const Enter& enter, const Leave& leave, int depth = 0)
{
    if (depth > kMaxPlayableTraversalDepth)
        return;
    AudioPlayable* audio = AsAudioPlayable(&root);
    if (audio != nullptr)
        enter(*audio);
    for (int32_t i = 0; i < root.GetInputCount(); ++i)
        if (Playable* input = root.GetInput(i))
            WalkAudioSubtree(*input, enter, leave, depth + 1);
    if (audio != nullptr)
        leave(*audio);
}
