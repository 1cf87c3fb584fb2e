// The audio tracks of a playback: each names an AudioSource, which hands out a ring (a stream
// provider) that the playback's decoding or presenting thread fills and the mixer thread empties.
// Providers are created, refreshed and given back on the main thread.
#include "Modules/Video/Playback/VideoPlayback.h"

#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioStreamProvider.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
constexpr uint32_t kBytesPerSample = sizeof(float);
// Two seconds of 32-bit float samples.
constexpr uint64_t kRingBytesPerChannelAndRate = 8;

AudioSource* ResolveTarget(int32_t id)
{
    return id != 0 ? PPtr<AudioSource>::FromInstanceID(id).Get() : nullptr;
}

bool IsProviderStopped(const AudioStreamProvider* provider)
{
    return provider->stopped.load(std::memory_order_acquire);
}
} // namespace

uint32_t VideoAudioRingCapacity(uint32_t channels, uint32_t sampleRate)
{
    const uint64_t wanted = uint64_t(channels) * kRingBytesPerChannelAndRate * uint64_t(sampleRate);
    if (wanted == 0 || wanted > (uint64_t(1) << 31))
        return 0;
    uint64_t capacity = 1;
    while (capacity < wanted)
        capacity *= 2;
    return uint32_t(capacity);
}

void VideoPlayback::SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* target)
{
    {
        Mutex::AutoLock lock(m_TrackTargetsLock);
        if (m_TrackTargets.size() <= track)
            m_TrackTargets.resize_initialized(size_t(track) + 1, VideoAudioTrackTarget());
        VideoAudioTrackTarget& entry = m_TrackTargets[track];
        entry.target = target ? target->GetInstanceID() : 0;
        entry.enabled = enabled;
    }
    // Outside the lock: configuring may wait for a decoding thread, which takes it.
    ConfigureAudioTrack(track);
}

bool VideoPlayback::IsTrackEnabled(uint16_t track) const
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    return track < m_TrackTargets.size() && m_TrackTargets[track].enabled;
}

bool VideoPlayback::HasTrackTarget(uint16_t track) const
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    return track < m_TrackTargets.size() && ResolveTarget(m_TrackTargets[track].target) != nullptr;
}

bool VideoPlayback::CreateTrackProvider(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    if (channels == 0 || sampleRate == 0 || track >= m_TrackTargets.size())
        return true;
    VideoAudioTrackTarget& entry = m_TrackTargets[track];
    entry.channelCount = channels;
    AudioSource* source = ResolveTarget(entry.target);
    if (!source)
        return true;
    // A track configured again gets a fresh ring; the old one goes back to its source first.
    if (entry.provider)
    {
        if (!IsProviderStopped(entry.provider))
            source->DestroyStreamProvider(entry.provider);
        else
            AudioStreamProvider::Destroy(entry.provider);
        entry.provider = nullptr;
    }
    entry.provider = source->CreateStreamProvider(channels, sampleRate, VideoAudioRingCapacity(channels, sampleRate));
    return true;
}

uint32_t VideoPlayback::GetTrackFreeFrames(uint16_t track) const
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    if (track >= m_TrackTargets.size())
        return 0;
    const VideoAudioTrackTarget& entry = m_TrackTargets[track];
    if (!entry.provider || IsProviderStopped(entry.provider) || entry.channelCount == 0)
        return 0;
    return entry.provider->ring.FreeBytes() / (uint32_t(entry.channelCount) * kBytesPerSample);
}

bool VideoPlayback::WriteTrackSamples(uint16_t track, const float* samples, uint32_t frames)
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    if (track >= m_TrackTargets.size())
        return false;
    const VideoAudioTrackTarget& entry = m_TrackTargets[track];
    if (!entry.active || !entry.provider || IsProviderStopped(entry.provider))
        return false;
    const uint32_t channels = entry.channelCount;
    const uint64_t wanted = uint64_t(frames) * channels;
    if (wanted == 0)
        return true;
    // A block larger than any ring is cut to what a 32-bit count can say; the rest is dropped too.
    const uint32_t count = wanted > UINT32_MAX ? UINT32_MAX - UINT32_MAX % channels : uint32_t(wanted);
    const uint32_t written = entry.provider->ring.Write(samples, count, channels);
    if (written < wanted)
        WarningStringFormat("VideoPlayback audio buffer overflow.  %u sample frames discarded.", uint32_t((wanted - written) / channels));
    return true;
}

void VideoPlayback::RefreshAudioTargets()
{
    RefreshTrackActivity();
    ComputeResync();
}

void VideoPlayback::RefreshTrackActivity()
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    for (VideoAudioTrackTarget& entry : m_TrackTargets)
    {
        if (!entry.provider)
            continue;
        AudioSource* source = ResolveTarget(entry.target);
        entry.active = source && source->GetEnabled() && source->GetGameObjectPtr() && source->GetGameObjectPtr()->IsActive();
        // The source let the provider go (it was destroyed): the record is ours to free.
        if (IsProviderStopped(entry.provider))
        {
            AudioStreamProvider::Destroy(entry.provider);
            entry.provider = nullptr;
        }
    }
}

void VideoPlayback::ReleaseAudioProviders()
{
    Mutex::AutoLock lock(m_TrackTargetsLock);
    for (VideoAudioTrackTarget& entry : m_TrackTargets)
    {
        if (!entry.provider)
            continue;
        AudioSource* source = ResolveTarget(entry.target);
        if (source && !IsProviderStopped(entry.provider))
            source->DestroyStreamProvider(entry.provider);
        else
            AudioStreamProvider::Destroy(entry.provider);
        entry.provider = nullptr;
    }
}
