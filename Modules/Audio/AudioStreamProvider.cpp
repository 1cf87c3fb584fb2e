/*
 * Feeds a video's samples from the provider's ring to the mixer and tears the provider down.
 * ReadCallback runs on the mixer thread and uses the ring and scratch, so Destroy has Release end
 * the unit before it frees either.
 */
#include "Modules/Audio/AudioStreamProvider.h"

#include <cstring>
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

void AudioStreamProvider::Release()
{
    if (SoundChannelInstance* wrapper = channel.Get())
        wrapper->Stop();
    channel.Release();
    if (dsp)
        AUDIO_KIT_CHECK(dsp->release());
    // Cleared so that Destroy, coming after StopStreamProviders has already called Release, does
    // not release the unit twice.
    dsp = nullptr;
}

void AudioStreamProvider::Destroy(AudioStreamProvider* provider)
{
    if (!provider)
        return;
    provider->Release();
    SoundList<AudioStreamProvider>::Remove(provider->node);
    provider->ring.Free();
    TOVAN_DELETE(provider, kMemVideo);
}

Result AudioStreamProvider::ReadCallback(DSPState* state, float*, float* out, unsigned int length, int, int outChannels)
{
    void* userData = nullptr;
    if (!state || !state->instance || !AUDIO_KIT_CHECK(state->instance->getUserData(&userData)) || !userData || outChannels <= 0)
        return OK;
    AudioStreamProvider& provider = *static_cast<AudioStreamProvider*>(userData);
    const uint32_t channels = provider.channels;
    const uint32_t mixChannels = uint32_t(outChannels);
    // With 2048 scratch floats and 2 channels a piece is 1024 frames, so a length of 2500 is read
    // as 1024, 1024 and 452.
    const uint32_t pieceFrames = uint32_t(provider.scratch.size()) / channels;
    std::memset(out, 0, sizeof(float) * size_t(length) * mixChannels);
    for (uint32_t done = 0; done < length && pieceFrames > 0;)
    {
        const uint32_t want = length - done < pieceFrames ? length - done : pieceFrames;
        const uint32_t frames = provider.ring.Read(provider.scratch.data(), want * channels, channels) / channels;
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float* from = provider.scratch.data() + size_t(f) * channels;
            float* to = out + size_t(done + f) * mixChannels;
            // A stereo track in a six-channel mix fills the first two and leaves 0 in the rest; a
            // six-channel track in a stereo mix loses its last four.
            for (uint32_t c = 0; c < mixChannels; ++c)
                to[c] = channels == 1 ? from[0] : (c < channels ? from[c] : 0.0f);
        }
        // A dry ring leaves the rest silent.
        if (frames < want)
            break;
        done += frames;
    }
    return OK;
}
