// A group's spectrum: the last 2N frames of its output, windowed, through a real FFT of libkissfft;
// N magnitudes from 0 Hz up to just below half the output rate, scaled so that a full-scale sine
// reads about 1 in its bin.
#include "External/SoundKit/KitInternal.h"

#include <cmath>
#include <kiss_fftr.h>

namespace SoundKit::Internal
{
namespace
{
double WindowValue(int window, size_t i, size_t n)
{
    const double x = double(i) / double(n - 1);
    switch (window)
    {
        case 1: return 1.0 - std::fabs(2.0 * x - 1.0);                                   // triangle
        case 2: return 0.54 - 0.46 * std::cos(2.0 * M_PI * x);                           // Hamming
        case 3: return 0.5 - 0.5 * std::cos(2.0 * M_PI * x);                             // Hann
        case 4: return 0.42 - 0.5 * std::cos(2.0 * M_PI * x) + 0.08 * std::cos(4.0 * M_PI * x);  // Blackman
        case 5:                                                                            // Blackman-Harris
            return 0.35875 - 0.48829 * std::cos(2.0 * M_PI * x) + 0.14128 * std::cos(4.0 * M_PI * x) - 0.01168 * std::cos(6.0 * M_PI * x);
        default: return 1.0;  // rectangle
    }
}
}

void WindowFrames(const float* frames, size_t count, int window, float* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = float(double(frames[i]) * WindowValue(window, i, count));
}

Result Spectrum(const float* windowed, size_t count, float gain, float* values)
{
    kiss_fftr_cfg config = kiss_fftr_alloc(int(count), 0, nullptr, nullptr);
    if (!config)
        return ERR_MEMORY;
    Vec<kiss_fft_cpx> bins(count / 2 + 1);
    kiss_fftr(config, windowed, bins.data());
    kiss_fftr_free(config);
    for (size_t k = 0; k < count / 2; ++k)
        values[k] = gain * std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i);
    return OK;
}

Result GroupSpectrum(const GroupImpl* group, float* values, int numValues, int channel, int window)
{
    const int channels = group->system->outputChannels;
    const size_t capacity = group->history.size() / size_t(channels);
    const size_t count = size_t(numValues) * 2;
    if (count > capacity)
        return ERR_INVALID_PARAM;
    Vec<float> frames(count);
    const size_t start = (group->historyWrite + capacity - count) % capacity;
    for (size_t i = 0; i < count; ++i)
    {
        const float* frame = &group->history[((start + i) % capacity) * size_t(channels)];
        if (channel >= 0)
            frames[i] = frame[channel];
        else
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            frames[i] = sum / float(channels);
        }
    }
    Vec<float> windowed(count);
    WindowFrames(frames.data(), count, window, windowed.data());
    double windowSum = 0.0;
    for (size_t i = 0; i < count; ++i)
        windowSum += WindowValue(window, i, count);
    return Spectrum(windowed.data(), count, float(2.0 / windowSum), values);
}
}
