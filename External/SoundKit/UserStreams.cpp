// Streams fed by a PCM read callback: a ring of decoded frames per sound, filled ahead of its
// channel by the stream thread (or by mixBlocks offline, on the caller's thread) and drained by the
// mixer. The callback never runs under the kit lock on the stream thread, so a slow producer delays
// only its own sound.
#include "External/SoundKit/Decoders.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace SoundKit::Internal
{
namespace
{
// Enough ahead of the mixer for a few blocks at any rate the kit accepts.
constexpr uint32_t kMinRingFrames = 16384;
constexpr uint32_t kDefaultChunkFrames = 4096;

bool StreamFinished(const SoundImpl* sound)
{
    return !sound->unknownLength && !(sound->mode & MODE_LOOP_NORMAL) && sound->delivered >= sound->frames;
}

// The frames the next callback call may deliver: a chunk when the ring has room for one (less at
// the end of a stream of known length), 0 otherwise.
uint32_t FramesToAsk(const SoundImpl* sound)
{
    if (sound->seekPending)
        return 0;
    uint64_t room = sound->ringFrames - (sound->ringWritten - sound->ringRead);
    if (room < sound->chunkFrames)
        return 0;
    uint64_t ask = sound->chunkFrames;
    if (!sound->unknownLength)
        ask = sound->delivered >= sound->frames ? 0 : std::min<uint64_t>(ask, sound->frames - sound->delivered);
    return uint32_t(ask);
}

void PushFrames(SoundImpl* sound, const float* frames, uint32_t count)
{
    const int channels = sound->channels;
    for (uint32_t i = 0; i < count; ++i)
    {
        size_t slot = size_t((sound->ringWritten + i) % sound->ringFrames) * channels;
        std::memcpy(&sound->ring[slot], frames + size_t(i) * channels, sizeof(float) * size_t(channels));
    }
    sound->ringWritten += count;
    sound->delivered += count;
}

// One round for one sound: a pending position first, then one chunk. The lock is given up around
// each callback; the sound is looked up again by handle afterwards, as it may have been released.
void FillOne(uintptr_t handle, std::unique_lock<std::recursive_mutex>& lock)
{
    SoundImpl* sound = static_cast<SoundImpl*>(ResolveHandle(reinterpret_cast<void*>(handle), Kind::Sound));
    if (!sound || !sound->userStream)
        return;
    if (sound->seekPending)
    {
        PcmSetPositionCallback setPosition = sound->pcmSetPosition;
        uint32_t frame = sound->seekFrame;
        sound->seekPending = false;
        if (setPosition)
        {
            lock.unlock();
            setPosition(AsPublic<Sound>(handle), 0, frame, TIMEUNIT_PCM);
            lock.lock();
            sound = static_cast<SoundImpl*>(ResolveHandle(reinterpret_cast<void*>(handle), Kind::Sound));
            if (!sound || sound->seekPending)
                return;
        }
    }
    if (!sound->unknownLength && (sound->mode & MODE_LOOP_NORMAL) && sound->delivered >= sound->frames && sound->frames > 0)
    {
        sound->delivered = 0;
        sound->seekPending = true;
        sound->seekFrame = 0;
        return;
    }
    uint32_t frames = FramesToAsk(sound);
    if (frames == 0 || !sound->pcmRead)
        return;
    const SoundFormat format = sound->sourceFormat;
    const int channels = sound->channels;
    const size_t samples = size_t(frames) * channels;
    const size_t bytes = samples * size_t(BytesPerSample(format));
    PcmReadCallback read = sound->pcmRead;
    Vec<uint8_t> raw(bytes);
    lock.unlock();
    Result result = read(AsPublic<Sound>(handle), raw.data(), unsigned(bytes));
    lock.lock();
    sound = static_cast<SoundImpl*>(ResolveHandle(reinterpret_cast<void*>(handle), Kind::Sound));
    // Not ready (or failed): nothing is taken, the callback is asked again next round. A seek
    // that arrived meanwhile makes these frames stale.
    if (!sound || result != OK || sound->seekPending)
        return;
    Vec<float> converted(samples);
    ConvertToFloat(raw.data(), format, false, samples, converted.data());
    PushFrames(sound, converted.data(), frames);
}
}

Result OpenUserStream(SoundImpl* sound, const CreateSoundExInfo* exInfo)
{
    const size_t frameBytes = size_t(BytesPerSample(exInfo->format)) * size_t(exInfo->numChannels);
    sound->userStream = true;
    sound->unknownLength = exInfo->length == 0xFFFFFFFFu;
    sound->pcmRead = exInfo->pcmReadCallback;
    sound->pcmSetPosition = exInfo->pcmSetPositionCallback;
    sound->channels = exInfo->numChannels;
    sound->frequency = float(exInfo->defaultFrequency);
    sound->frames = uint32_t(exInfo->length / frameBytes);
    sound->sourceFormat = exInfo->format;
    sound->bits = BytesPerSample(exInfo->format) * 8;
    sound->type = SOUND_TYPE_USER;
    uint32_t chunk = exInfo->decodeBufferSize > 0 ? exInfo->decodeBufferSize : kDefaultChunkFrames;
    sound->chunkFrames = std::min<uint32_t>(chunk, kMinRingFrames);
    sound->ringFrames = std::max<uint32_t>(kMinRingFrames, sound->chunkFrames * 4);
    sound->ring.assign(size_t(sound->ringFrames) * sound->channels, 0.0f);
    if (sound->system->outputType != OUTPUT_OFFLINE)
        StartStreamer(sound->system);
    return OK;
}

void RestartUserStream(SoundImpl* sound, uint32_t frame)
{
    sound->ringRead = sound->ringWritten = 0;
    sound->delivered = frame;
    sound->seekPending = true;
    sound->seekFrame = frame;
}

void FillUserStreams(SystemImpl* system)
{
    std::unique_lock<std::recursive_mutex> lock(KitLock());
    Vec<uintptr_t> handles;
    for (SoundImpl* sound : system->sounds)
        if (sound->userStream)
            handles.push_back(sound->handle);
    for (uintptr_t handle : handles)
        FillOne(handle, lock);
}

unsigned int MixUserStream(ChannelImpl* channel, float* out, int outputChannels, unsigned int frames, double inputPerOutput, float left,
    float right)
{
    SoundImpl* sound = channel->sound;
    const int channels = sound->channels;
    Vec<float>& scratch = channel->system->voiceScratch;
    if (scratch.size() < size_t(frames) * channels)
        scratch.resize(size_t(frames) * channels);
    auto frameAt = [&](uint64_t index) { return &sound->ring[size_t(index % sound->ringFrames) * channels]; };
    unsigned int produced = 0;
    if (inputPerOutput == 1.0)
    {
        uint64_t available = sound->ringWritten - sound->ringRead;
        produced = unsigned(std::min<uint64_t>(available, frames));
        for (unsigned int i = 0; i < produced; ++i)
            std::memcpy(&scratch[size_t(i) * channels], frameAt(sound->ringRead + i), sizeof(float) * size_t(channels));
        sound->ringRead += produced;
    }
    else
    {
        // Linear interpolation between ring frames: a stream has no end to hand a converter.
        double step = std::clamp(inputPerOutput, 1.0 / 256.0, 256.0);
        for (; produced < frames; ++produced)
        {
            double at = channel->streamFraction;
            uint64_t whole = uint64_t(at);
            if (sound->ringRead + whole + 1 >= sound->ringWritten)
                break;
            float t = float(at - double(whole));
            const float* a = frameAt(sound->ringRead + whole);
            const float* b = frameAt(sound->ringRead + whole + 1);
            for (int c = 0; c < channels; ++c)
                scratch[size_t(produced) * channels + c] = a[c] + (b[c] - a[c]) * t;
            channel->streamFraction = at + step;
        }
        uint64_t consumed = uint64_t(channel->streamFraction);
        sound->ringRead += consumed;
        channel->streamFraction -= double(consumed);
    }
    if (out && produced > 0)
        MixVoiceFrames(scratch.data(), channels, out, outputChannels, produced, left, right);
    channel->position = sound->frames > 0 ? uint32_t(sound->ringRead % sound->frames) : uint32_t(sound->ringRead);
    // Starved: silence until the callback catches up. Only a finished stream with an empty ring ends.
    if (produced < frames && !(StreamFinished(sound) && sound->ringRead >= sound->ringWritten))
        return frames;
    return produced;
}

// The stream thread: a round over every user stream every few milliseconds.
class Streamer
{
public:
    explicit Streamer(SystemImpl* system) : m_System(system) { m_Thread = std::thread([this] { Run(); }); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_one();
        m_Thread.join();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Stopping)
        {
            lock.unlock();
            FillUserStreams(m_System);
            lock.lock();
            m_Wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_Stopping; });
        }
    }

    SystemImpl* m_System;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
};

void StartStreamer(SystemImpl* system)
{
    if (!system->streamer)
        system->streamer = New<Streamer>(system);
}

void StopStreamer(SystemImpl* system)
{
    Streamer* streamer;
    {
        std::lock_guard<std::recursive_mutex> lock(KitLock());
        streamer = system->streamer;
        system->streamer = nullptr;
    }
    if (streamer)
    {
        streamer->Stop();
        Delete(streamer);
    }
}
}
