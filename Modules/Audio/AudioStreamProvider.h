#pragma once
// A video's sound track played through an audio source: the video side writes interleaved float
// frames into the ring, and the "Video Audio" unit, played on a channel of the source, empties it
// on the kit's mixer thread. Made and destroyed by AudioSource::CreateStreamProvider and
// AudioSource::DestroyStreamProvider; the record outlives its source until then.
#include <atomic>
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioSampleRingBuffer.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct AudioStreamProvider
{
    SoundListNode<AudioStreamProvider> node;
    SoundKit::DSP* dsp = nullptr;
    SoundChannel channel;
    AudioSampleRingBuffer ring;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // Set on the main thread when the source lets the provider go: the writer stops writing.
    std::atomic<bool> stopped{false};
    // The mixer's frames of the ring's layout, before they are laid out on the mix's channels.
    dynamic_array<float> scratch = dynamic_array<float>(kMemAudio);

    // Stops the channel and releases the unit; the kit runs no read callback of it afterwards.
    void Release();
    // Releases and frees the record; for a provider whose source is gone (stopped) the video side
    // calls this instead of its source's DestroyStreamProvider.
    static void Destroy(AudioStreamProvider* provider);
    // The unit's read callback: up to `length` frames from the ring, silence for the rest. The
    // ring's channels go to the mix's channels one to one (a mono track to every one of them).
    static SoundKit::Result ReadCallback(SoundKit::DSPState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
};
