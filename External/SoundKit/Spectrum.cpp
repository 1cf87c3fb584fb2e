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

namespace
{
// The last analysis's window table, its gain and the FFT plan: scripts ask for the same size and
// window every frame. Used under the kit lock only.
struct SpectrumPlan
{
    size_t count = 0;
    int window = -1;
    float gain = 0.0f;
    Vec<float> table;
    kiss_fftr_cfg config = nullptr;
    Vec<float> frames;
    Vec<kiss_fft_cpx> bins;
};

SpectrumPlan* PlanFor(size_t count, int window)
{
    // Never destroyed: the kit's memory callbacks may be gone when static objects are.
    static SpectrumPlan& plan = *new SpectrumPlan();
    if (plan.count == count && plan.window == window)
        return &plan;
    if (plan.count != count)
    {
        kiss_fftr_free(plan.config);
        plan.config = kiss_fftr_alloc(int(count), 0, nullptr, nullptr);
        plan.frames.resize(count);
        plan.bins.resize(count / 2 + 1);
    }
    plan.count = plan.config ? count : 0;
    if (!plan.config)
        return nullptr;
    plan.window = window;
    plan.table.resize(count);
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double value = WindowValue(window, i, count);
        plan.table[i] = float(value);
        sum += value;
    }
    plan.gain = float(2.0 / sum);
    return &plan;
}
}

Result GroupSpectrum(const GroupImpl* group, float* values, int numValues, int channel, int window)
{
    const int channels = group->system->outputChannels;
    const size_t capacity = group->history.size() / size_t(channels);
    const size_t count = size_t(numValues) * 2;
    if (count > capacity)
        return ERR_INVALID_PARAM;
    SpectrumPlan* plan = PlanFor(count, window);
    if (!plan)
        return ERR_MEMORY;
    // The window of history runs in at most two pieces: up to the end of the ring, then from its start.
    const size_t start = (group->historyWrite + capacity - count) % capacity;
    const size_t firstRun = capacity - start < count ? capacity - start : count;
    const float* history = group->history.data();
    const size_t stride = size_t(channels);
    const float* table = plan->table.data();
    float* frames = plan->frames.data();
    for (size_t run = 0, done = 0; run < 2 && done < count; ++run)
    {
        const size_t length = run == 0 ? firstRun : count - firstRun;
        const float* from = history + (run == 0 ? start : 0) * stride;
        if (channel >= 0)
        {
            from += channel;
            for (size_t i = 0; i < length; ++i)
                frames[done + i] = from[i * stride] * table[done + i];
        }
        else
        {
            const float scale = 1.0f / float(channels);
            for (size_t i = 0; i < length; ++i)
            {
                float sum = 0.0f;
                for (size_t c = 0; c < stride; ++c)
                    sum += from[i * stride + c];
                frames[done + i] = sum * scale * table[done + i];
            }
        }
        done += length;
    }
    kiss_fftr(plan->config, plan->frames.data(), plan->bins.data());
    for (size_t k = 0; k < count / 2; ++k)
        values[k] = plan->gain * std::sqrt(plan->bins[k].r * plan->bins[k].r + plan->bins[k].i * plan->bins[k].i);
    return OK;
}
}
