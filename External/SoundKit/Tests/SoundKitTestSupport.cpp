/*
 * Helpers that make test signals, load them into sounds, measure the pitch of what was mixed and
 * collect the kit's messages. Sine() output usually goes through MakeFloatSound(), and
 * ZeroCrossingFrequency() checks the mixed result. KeptMessages installs itself as the trace sink
 * for its lifetime; its mutex guards the text, which Keep() appends to while a test reads it.
 */
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

#include <cmath>

namespace SoundKitTesting
{
KeptMessages::KeptMessages()
{
    SetTraceSink(&KeptMessages::Keep, this);
}

KeptMessages::~KeptMessages()
{
    SetTraceSink(nullptr, nullptr);
}

std::string KeptMessages::Text()
{
    // Returns a copy made under the lock, so the caller can search it while messages still arrive.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Text;
}

void KeptMessages::Keep(void* context, const char* call, const char* text, Result)
{
    // The sink is also told of other trace calls; only those named "message" are kept.
    if (std::string(call) != "message")
        return;
    KeptMessages* self = static_cast<KeptMessages*>(context);
    std::lock_guard<std::mutex> lock(self->m_Mutex);
    self->m_Text.append(text).append("\n");
}

Sound* MakeFloatSound(System* system, const std::vector<float>& samples, int channels, int frequency, Mode mode)
{
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    // The length is in bytes, not frames or samples.
    info.length = unsigned(samples.size() * sizeof(float));
    info.numChannels = channels;
    info.defaultFrequency = frequency;
    info.format = SOUND_FORMAT_PCMFLOAT;
    Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(nullptr, mode | MODE_OPENUSER, &info, &sound), OK);
    if (!sound)
        return nullptr;
    void* data = nullptr;
    unsigned int length = 0;
    EXPECT_EQ(sound->lock(0, info.length, &data, nullptr, &length, nullptr), OK);
    std::copy(samples.begin(), samples.end(), static_cast<float*>(data));
    sound->unlock(data, nullptr, length, 0);
    return sound;
}

std::vector<float> Sine(size_t frames, double frequency, int rate, double amplitude)
{
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / double(rate)));
    return out;
}

double ZeroCrossingFrequency(const float* samples, size_t frames, size_t stride, int rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < frames; ++i)
    {
        float a = samples[(i - 1) * stride], b = samples[i * stride];
        if (a < 0.0f && b >= 0.0f)
        {
            // Interpolates where the line between the two samples meets zero: -1 at index 10 and 3
            // at index 11 give 10.25.
            double at = double(i - 1) + double(-a) / double(b - a);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only starts the measured span, so n + 1 crossings count n periods; fewer
    // than two give 0.
    return crossings > 0 ? double(crossings) * rate / (last - first) : 0.0;
}
}
