// The audio manager's mixers: their per-frame update, routing renewal and releases.
#include "Modules/Audio/AudioManager.h"

#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Runtime/Settings/TimeManager.h"

// The list links the node held by the mixer itself, so the node has to be unlinked before the
// mixer's memory goes.
void AudioManager::AddMixer(AudioMixer& mixer)
{
    m_Mixers.push_back(mixer.GetManagerNode());
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    SoundList<AudioMixer>::Remove(mixer.GetManagerNode());
}

// Without a time manager the mixers are still updated, with a step of 0.
void AudioManager::UpdateMixers()
{
    TimeManager* time = GetTimeManagerPtr();
    for (AudioMixer* mixer = m_Mixers.front(); mixer; mixer = m_Mixers.next(mixer->GetManagerNode()))
    {
        // Mixers in unscaled mode keep moving while the time scale is 0.
        const float deltaTime = !time ? 0.0f : mixer->GetUpdateMode() != 0 ? time->GetUnscaledDeltaTime() : time->GetDeltaTime();
        mixer->Update(deltaTime);
    }
}

namespace
{
// False as well when the ID resolves to no group, so an object without an output never matches.
bool OutputsInto(InstanceID outputGroup, const AudioMixer& mixer)
{
    AudioMixerGroup* group = PPtr<AudioMixerGroup>::FromInstanceID(outputGroup).Get();
    return group && group->GetAudioMixer() == &mixer;
}
}

// Reconnects what feeds this mixer, in two passes: first the audio sources, then the other mixers
// whose output group belongs to it. Objects routed elsewhere keep their connections.
void AudioManager::UpdateMixerRouting(AudioMixer& mixer)
{
    dynamic_array<Object*, 16> sources(kMemTempAlloc);
    Object::FindObjectsOfType(AudioSource::GetTypeStatic(), sources);
    for (Object* object : sources)
    {
        AudioSource* source = static_cast<AudioSource*>(object);
        if (OutputsInto(source->GetOutputAudioMixerGroupID(), mixer))
            source->ConnectGroups();
    }
    // The mixer itself is skipped: only inputs from other mixers are renewed here.
    for (AudioMixer* other = m_Mixers.front(); other; other = m_Mixers.next(other->GetManagerNode()))
        if (other != &mixer && OutputsInto(other->GetOutputAudioMixerGroupID(), mixer))
            other->ConnectOutput();
}

void AudioManager::ReleaseMixersRoutedInto(AudioMixer& mixer)
{
    // Releasing may release further mixers down the chains; the walk restarts after each.
    for (AudioMixer* other = m_Mixers.front(); other;)
    {
        AudioMixer* next = m_Mixers.next(other->GetManagerNode());
        if (other != &mixer && OutputsInto(other->GetOutputAudioMixerGroupID(), mixer))
            other->ReleaseRuntimeAndConstant();
        other = next;
    }
}

// The next mixer is read from the current node after the release, so ReleaseRuntime must leave the
// mixer linked.
void AudioManager::ReleaseMixerRuntimes()
{
    for (AudioMixer* mixer = m_Mixers.front(); mixer; mixer = m_Mixers.next(mixer->GetManagerNode()))
        mixer->ReleaseRuntime();
}

// Only empties the list; the runtimes are released separately by ReleaseMixerRuntimes. Each
// removal brings a new mixer to the front, which ends the loop once none is left.
void AudioManager::UnlinkMixers()
{
    while (AudioMixer* mixer = m_Mixers.front())
        SoundList<AudioMixer>::Remove(mixer->GetManagerNode());
}
