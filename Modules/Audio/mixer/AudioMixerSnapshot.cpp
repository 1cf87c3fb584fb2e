/*
 * Ties a snapshot asset to its mixer: the reference and the GUID are carried through
 * serialization, and a transition request is handed on to the mixer, which does the actual
 * blending.
 */
#include "Modules/Audio/mixer/AudioMixerSnapshot.h"

#include "Modules/Audio/mixer/AudioMixer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(AudioMixerSnapshot, {.persistentTypeID = 272})

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The mode is tested as a mask after the base class has finished its own awakening.
    if (mode & kInstantiateOrCreateFromCodeAwakeFromLoad)
        GenerateGUID(m_SnapshotID.data);
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return m_AudioMixer.Get();
}

void AudioMixerSnapshot::TransitionTo(float timeToReach)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(PPtr<AudioMixerSnapshot>(this), timeToReach);
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_SnapshotID);
}

IMPLEMENT_TRANSFERS(AudioMixerSnapshot)
