#pragma once
// The audio nodes of a playable graph. Each plays into a channel group: one of its own (made for
// it when the output's structure pass says so) or one it borrows from the node above it or from
// the output's target. The audio output drives the hooks below once per evaluation: attach and
// connect place the node's kit objects in its group, update starts and stops what it plays on the
// DSP clock, and apply weight mixes it with the weight of its connection. Main thread only.
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Director/Playable.h"

class AudioSource;

// The kind of playable the audio output accepts.
const int32_t kAudioPlayableKind = 1;

// The user-data word of a channel group, used as the flag that its nodes must attach again.
const uintptr_t kChannelGroupRefreshCleared = 0;
const uintptr_t kChannelGroupRefreshRequired = 1;

// Sets the mix of the group's head unit's first output: 0 silences the group while groups are
// moved, 1 restores it. Each failing kit call is logged and the next one still runs.
void SetAudioGroupOutputLevel(SoundKit::ChannelGroup* group, float level);

class AudioPlayable : public Playable
{
public:
    AudioPlayable() : Playable(kAudioPlayableKind) {}

    virtual void Attach(SoundKit::System*) {}
    virtual void Update(SoundKit::System*, AudioSource*, bool /*playing*/, uint64_t /*dspClock*/, uint32_t /*sampleRate*/) {}
    virtual void ConnectUnits(SoundKit::System*) {}
    virtual void ClearConnection(SoundKit::System*) {}
    virtual void Detach(SoundKit::System*) {}
    virtual void ApplyWeight(float weight) = 0;

    // Audio nodes run no script callbacks, whatever their managed class registers, so a graph
    // holding them stays multi-threaded.
    bool CanRunMultithreaded() const override { return true; }
    void BeforeDestroy() override;
    void DisconnectOutput(int32_t port) override;

    SoundKit::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsChannelGroup() const { return m_OwnsGroup; }
    bool InputsNeedOwnGroups() const { return m_InputsNeedOwnGroups; }
    // The output's structure pass places the node.
    void SetChannelGroup(SoundKit::ChannelGroup* group, bool owned)
    {
        m_ChannelGroup = group;
        m_OwnsGroup = owned;
    }
    void SetInputsNeedOwnGroups(bool need) { m_InputsNeedOwnGroups = need; }
    // Releases the group when the node owns it, and forgets it either way.
    void ReleaseChannelGroup();

private:
    SoundKit::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsGroup = false;
    bool m_InputsNeedOwnGroups = false;
};

// True for a playable of the audio kind that is an audio node.
inline AudioPlayable* AsAudioPlayable(Playable* playable)
{
    return playable != nullptr && playable->GetOutputKind() == kAudioPlayableKind ? dynamic_cast<AudioPlayable*>(playable) : nullptr;
}
