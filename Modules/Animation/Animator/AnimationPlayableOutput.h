#pragma once
// The output that connects a playable graph to an Animator. It evaluates nothing itself: it names
// the Animator's prepare and process callbacks with the director stages they run at, and keeps the
// Animator's list of bound outputs in step: the output is bound (an entry in its target's list)
// exactly while it has both a live source and a target, and every change of source, port or target
// unbinds first and binds again, so the entry always holds the current source and port.
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Objects/PPtr.h"

class Animator;

// The name of the output each Animator makes in its own graph, spelled as stored data spells it.
extern const char* const kAnimatorOutputName;

class AnimationPlayableOutput final : public PlayableOutput
{
public:
    AnimationPlayableOutput(uint32_t id, PlayableGraph* graph) : PlayableOutput(id, graph) {}

    // Only animation playables (and playables for any output) can be its source.
    int32_t GetOutputKind() const override;
    // The target's prepare callback, then its process callback, each with its director stage.
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceInputPort(int32_t port) override;
    // The graph changed the source: the target hears of it.
    void OnConnectionsChanged() override;
    void OnOutputDestroy() override;

    // Null once the Animator is gone, whether or not the output was bound to it then.
    Animator* GetTarget() const;
    void SetTarget(Animator* animator);
    // The target is going away: the output forgets it and may take another later.
    void ObjectDestroyed(Animator& animator);
    bool IsBound() const { return m_Bound; }

private:
    void Bind();
    void Unbind();

    // By id: an output whose source went away is unbound, and its Animator may then be destroyed
    // without telling it.
    PPtr<Animator> m_Animator;
    bool m_Bound = false;
};

// The director stages of an output's prepare and process callbacks, from its target's update
// mode (no target counts as mode 0) and whether the world plays.
struct AnimationOutputStages
{
    int32_t prepare;
    int32_t process;
};
AnimationOutputStages GetAnimationOutputStages(const Animator* target, bool worldPlaying);

// Creates an output in the graph (director label), linked into its output list.
AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name);
