#pragma once
// The queries about an opened sound and the float access to its decoded samples. Every
// operation accepts an empty handle (a sound that died) and answers 0 or false for it; the
// queries other than the load state answer 0 until the sound is loaded.
// Float data is interleaved by channel (element = frame × channels + channel); counts and
// offsets are in frames. Main thread, except GetSampleClip.
#include <cstdint>
#include "Modules/Audio/sound/SoundManager.h"

class SoundHandleAPI
{
public:
    explicit SoundHandleAPI(SoundHandleInstance* instance) : m_Instance(instance) {}
    explicit SoundHandleAPI(const SoundHandle& handle) : m_Instance(handle.Get()) {}

    SoundLoadState GetLoadState() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    // The bytes the kit holds for the sound plus the instance record; with `siblings`, summed
    // over every instance opened from the same data for the same clip.
    unsigned int GetMemoryInfo(bool siblings) const;
    // Callable from the kit's threads: the clip is reached through its weak link.
    SampleClip* GetSampleClip() const;

    // Writes `samples` frames from `data` at frame `offset`; a range past the end of the sound
    // wraps to its start, and frames beyond the sound's length are dropped with a warning.
    bool SetData(const float* data, unsigned int samples, unsigned int offset);
    // Reads `samples` frames at frame `offset` into `data`, which must hold samples × channels
    // floats; an offset outside the sound leaves `data` untouched.
    bool GetData(float* data, unsigned int samples, unsigned int offset) const;

private:
    SoundHandleInstance* m_Instance;
};
