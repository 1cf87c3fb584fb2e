// The sample streams of a source: each provider's "Video Audio" unit plays on a channel in the
// source's dry group and is updated like the source's other channels.
#include "Modules/Audio/AudioSource.h"

#include <cstdio>

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioStreamProvider.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
constexpr Mode kStreamChannelMode = MODE_SOFTWARE | MODE_3D | MODE_LOOP_NORMAL;

void FreeProvider(AudioStreamProvider* provider)
{
    AudioStreamProvider::Destroy(provider);
}
} // namespace

// Builds the provider in stages: ring, unit, kit channel, wrapper, then its place in
// m_StreamProviders. A failure to allocate the ring, create the unit or play it frees what exists
// so far and returns null, while later kit calls are checked but do not undo the stream.
AudioStreamProvider* AudioSource::CreateStreamProvider(uint32_t channels, uint32_t sampleRate, uint32_t ringCapacity)
{
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager ? manager->GetFMODSystem() : nullptr;
    // Refused before anything is sized: a count or rate of 0 has no ring.
    const uint32_t defaultCapacity = AudioSampleRingBuffer::CapacityFor(channels, sampleRate);
    // The ring's positions mask with capacity - 1: only a power of two can be taken.
    const bool capacityUsable = ringCapacity == 0 || (ringCapacity & (ringCapacity - 1)) == 0;
    // A ringCapacity of 0 takes the default; 4096 passes because 4096 & 4095 is 0, while 3000 &
    // 2999 is 2992, so 3000 ends up as capacity 0 and is refused.
    const uint32_t capacity = defaultCapacity != 0 && capacityUsable ? (ringCapacity != 0 ? ringCapacity : defaultCapacity) : 0;
    if (!system || capacity == 0)
    {
        if (system)
            ErrorStringObjectFormat(GetInstanceID(), "A sample stream needs 1 to 8 channels and a rate of 1 to 192000 Hz (%u channels, %u Hz)",
                channels, sampleRate);
        return nullptr;
    }
    // m_dryGroup is handed to the wrapper further down, so the groups are set up first.
    SetupGroups();
    AudioStreamProvider* provider = TOVAN_NEW_ALIGNED(AudioStreamProvider, kMemVideo, 16)();
    provider->node.owner = provider;
    provider->channels = channels;
    provider->sampleRate = sampleRate;
    // One DSP buffer of frames in the ring's layout: 1024 frames of a stereo track make 2048
    // floats. Sized here so that ReadCallback never has to allocate on the mixer thread.
    provider->scratch.resize_initialized(size_t(manager->GetDSPBufferSize() > 0 ? manager->GetDSPBufferSize() : 1024) * channels);
    if (!provider->ring.Allocate(capacity))
    {
        FreeProvider(provider);
        return nullptr;
    }
    DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "%s", "Video Audio");
    description.channels = int(channels);
    description.read = AudioStreamProvider::ReadCallback;
    // ReadCallback gets the provider back through this raw pointer, so the record must outlive the
    // unit.
    description.userData = provider;
    DSP* dsp = nullptr;
    if (!AUDIO_KIT_CHECK(system->createDSP(&description, &dsp)) || !dsp)
    {
        FreeProvider(provider);
        return nullptr;
    }
    // Stored at once, so that from here on FreeProvider also releases the unit.
    provider->dsp = dsp;
    Channel* channel = nullptr;
    // Played paused, so that the mode and rate are in place before the channel runs.
    if (!AUDIO_KIT_CHECK(system->playDSP(CHANNEL_FREE, dsp, true, &channel)) || !channel)
    {
        FreeProvider(provider);
        return nullptr;
    }
    AUDIO_KIT_CHECK(channel->setMode(kStreamChannelMode));
    // ReadCallback copies frames without converting their rate, so the channel itself has to run
    // at the track's rate.
    AUDIO_KIT_CHECK(channel->setFrequency(float(sampleRate)));
    provider->channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* wrapper = provider->channel.Get();
    wrapper->SetFMODChannel(channel);
    wrapper->SetPaused(false);
    wrapper->UpdatePauseState();
    // Linked only once nothing below can fail the call; from here the mute, reattach and parameter
    // walks reach this stream.
    m_StreamProviders.push_back(provider->node);
    AUDIO_KIT_CHECK(wrapper->setChannelGroup(m_dryGroup));
    SetupFilterChain();
    ApplySettings();
    ApplyParameterCache(*wrapper);
    manager->AddSource(*this);
    return provider;
}

// The provider leaves the list before the test, so destroying the last stream of a source with no
// main channel and no one-shots also detaches the filters.
void AudioSource::DestroyStreamProvider(AudioStreamProvider* provider)
{
    if (!provider)
        return;
    AudioStreamProvider::Destroy(provider);
    if (!m_Channel.IsValid() && m_OneShots.empty() && m_StreamProviders.empty())
        DetachFilters();
}

// Lets the providers go without freeing them: the video side may still hold the pointers and later
// calls AudioStreamProvider::Destroy. Taking the front each time works because the body unlinks
// it.
void AudioSource::StopStreamProviders()
{
    while (AudioStreamProvider* provider = m_StreamProviders.front())
    {
        provider->Release();
        SoundList<AudioStreamProvider>::Remove(provider->node);
        provider->stopped.store(true, std::memory_order_release);
    }
    if (!m_Channel.IsValid() && m_OneShots.empty())
        DetachFilters();
}

// Keeps the channels and the list intact, so ReattachStreamProviders can bring the streams back.
// The filter test leaves the streams out, since muted ones do not keep the filters attached.
void AudioSource::MuteStreamProviders()
{
    for (AudioStreamProvider* provider = m_StreamProviders.front(); provider; provider = m_StreamProviders.next(provider->node))
        if (SoundChannelInstance* wrapper = provider->channel.Get())
            AUDIO_KIT_CHECK(wrapper->setMute(true));
    if (!m_Channel.IsValid() && m_OneShots.empty())
        DetachFilters();
}

// Undoes MuteStreamProviders: each channel returns to the dry group, and the filter chain is set
// up again after that.
void AudioSource::ReattachStreamProviders()
{
    if (m_StreamProviders.empty())
        return;
    SetupGroups();
    for (AudioStreamProvider* provider = m_StreamProviders.front(); provider; provider = m_StreamProviders.next(provider->node))
        if (SoundChannelInstance* wrapper = provider->channel.Get())
        {
            AUDIO_KIT_CHECK(wrapper->setChannelGroup(m_dryGroup));
            ApplyParameterCache(*wrapper);
            // Restores the source's own mute setting instead of clearing it, so a muted source
            // stays silent.
            AUDIO_KIT_CHECK(wrapper->setMute(m_Mute));
        }
    SetupFilterChain();
    ApplySettings();
}

// True when ApplyParameterCache returned true for every stream that has a channel, and also when
// there are none.
bool AudioSource::ApplyParameterCacheToStreams()
{
    bool allVirtual = true;
    // ApplyParameterCache stands on the left of && so that it still runs for the remaining streams
    // once one has returned false.
    for (AudioStreamProvider* provider = m_StreamProviders.front(); provider; provider = m_StreamProviders.next(provider->node))
        if (SoundChannelInstance* wrapper = provider->channel.Get())
            allVirtual = ApplyParameterCache(*wrapper) && allVirtual;
    return allVirtual;
}
