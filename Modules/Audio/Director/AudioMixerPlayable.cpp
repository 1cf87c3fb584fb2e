/*
 * Keeps one mixer unit in the node's channel group and sets the node's weight on the unit's output
 * connection. Attach places the unit, ConnectUnits then fetches the connection, and until that has
 * happened ApplyWeight does nothing.
 */
#include "Modules/Audio/Director/AudioMixerPlayable.h"

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"

void AudioMixerPlayable::Attach(SoundKit::System* system)
{
    if (m_DSP == nullptr && system != nullptr)
        AUDIO_KIT_CHECK(system->createDSPByType(SoundKit::DSP_TYPE_MIXER, &m_DSP));
    if (m_DSP == nullptr || GetChannelGroup() == nullptr)
        return;
    // The unit survives Detach and may be attached again, so it leaves its old place first.
    AUDIO_KIT_CHECK(m_DSP->remove());
    AUDIO_KIT_CHECK(GetChannelGroup()->addDSP(m_DSP, nullptr));
}

void AudioMixerPlayable::ConnectUnits(SoundKit::System*)
{
    if (m_DSP == nullptr)
        return;
    int outputCount = 0;
    AUDIO_KIT_CHECK(m_DSP->getNumOutputs(&outputCount));
    // Cleared first, so that a failed getOutput leaves no stale connection for ApplyWeight.
    m_DSPConnection = nullptr;
    AUDIO_KIT_CHECK(m_DSP->getOutput(0, nullptr, &m_DSPConnection));
}

void AudioMixerPlayable::Detach(SoundKit::System*)
{
    if (m_DSP != nullptr)
        AUDIO_KIT_CHECK(m_DSP->remove());
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::ApplyWeight(float weight)
{
    if (m_DSPConnection != nullptr)
        AUDIO_KIT_CHECK(m_DSPConnection->setMix(weight));
}

void AudioMixerPlayable::BeforeDestroy()
{
    // Without the manager the kit's objects are already gone, so the pointers are just dropped.
    if (m_DSP != nullptr && GetAudioManagerPtr() != nullptr)
    {
        AUDIO_KIT_CHECK(m_DSP->remove());
        AUDIO_KIT_CHECK(m_DSP->release());
    }
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
    AudioPlayable::BeforeDestroy();
}
