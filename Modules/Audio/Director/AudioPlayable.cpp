#include "Modules/Audio/Director/AudioPlayable.h"

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/Director/AudioPlayableOutput.h"

void SetAudioGroupOutputLevel(SoundKit::ChannelGroup* group, float level)
{
    if (group == nullptr)
        return;
    SoundKit::DSP* headDSP = nullptr;
    int outputCount = 0;
    SoundKit::DSPConnection* outputConnection = nullptr;
    AUDIO_KIT_CHECK(group->getDSPHead(&headDSP));
    if (headDSP == nullptr)
        return;
    AUDIO_KIT_CHECK(headDSP->getNumOutputs(&outputCount));
    AUDIO_KIT_CHECK(headDSP->getOutput(0, nullptr, &outputConnection));
    if (outputConnection != nullptr)
        AUDIO_KIT_CHECK(outputConnection->setMix(level));
}

void AudioPlayable::ReleaseChannelGroup()
{
    if (m_ChannelGroup != nullptr && m_OwnsGroup)
        AUDIO_KIT_CHECK(m_ChannelGroup->release());
    m_ChannelGroup = nullptr;
    m_OwnsGroup = false;
    m_InputsNeedOwnGroups = false;
}

void AudioPlayable::BeforeDestroy()
{
    // Without the manager the sound system and every group it made are gone already.
    if (m_ChannelGroup != nullptr && m_OwnsGroup && GetAudioManagerPtr() != nullptr)
        AUDIO_KIT_CHECK(m_ChannelGroup->release());
    m_ChannelGroup = nullptr;
    m_OwnsGroup = false;
    m_InputsNeedOwnGroups = false;
    Playable::BeforeDestroy();
}

void AudioPlayable::DisconnectOutput(int32_t port)
{
    Playable::DisconnectOutput(port);
    const bool ownedBefore = m_OwnsGroup;
    SoundKit::ChannelGroup* group = m_ChannelGroup;
    SetAudioGroupOutputLevel(group, 0.0f);
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    // Every audio node of the subtree lets its kit objects go; a node's own group goes when the
    // node is left, after the nodes below it were moved out of it.
    WalkAudioSubtree(*this, [system](AudioPlayable& node) { node.Detach(system); }, [](AudioPlayable& node) { node.ReleaseChannelGroup(); });
    if (!ownedBefore)
        SetAudioGroupOutputLevel(group, 1.0f);
}
