// A group's spectrum: the last 2N frames of its output, windowed, through a real FFT of libkissfft;
// N magnitudes from 0 Hz up to just below half the output rate, scaled so that a full-scale sine
// reads about 1 in its bin.
#include "External/SoundKit/KitInternal.h"

#include <emmintrin.h>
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

// Frames of one channel, or the mean of all channels (`channel` < 0), times the window. Stereo
// history goes four frames at a time; the products are the same as one frame at a time.
void WindowRun(const float* from, size_t stride, int channel, const float* table, size_t length, float* out)
{
    size_t i = 0;
    if (stride == 2)
    {
        const __m128 half = _mm_set1_ps(0.5f);
        for (; i + 4 <= length; i += 4)
        {
            const __m128 first = _mm_loadu_ps(from + 2 * i), second = _mm_loadu_ps(from + 2 * i + 4);
            const __m128 left = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 right = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 value = channel < 0 ? _mm_mul_ps(_mm_add_ps(left, right), half) : channel == 0 ? left : right;
            _mm_storeu_ps(out + i, _mm_mul_ps(value, _mm_loadu_ps(table + i)));
        }
    }
    const float scale = 1.0f / float(stride);
    for (; i < length; ++i)
    {
        if (channel >= 0)
        {
            out[i] = from[i * stride + size_t(channel)] * table[i];
            continue;
        }
        float sum = 0.0f;
        for (size_t c = 0; c < stride; ++c)
            sum += from[i * stride + c];
        out[i] = sum * scale * table[i];
    }
}

// gain x |bin| for the first `count` bins, four at a time.
void Magnitudes(const kiss_fft_cpx* bins, size_t count, float gain, float* values)
{
    static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "bins are pairs of floats");
    const float* pairs = reinterpret_cast<const float*>(bins);
    const __m128 gains = _mm_set1_ps(gain);
    size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 first = _mm_loadu_ps(pairs + 2 * k), second = _mm_loadu_ps(pairs + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(values + k, _mm_mul_ps(gains, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)))));
    }
    for (; k < count; ++k)
        values[k] = gain * std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i);
}
} // namespace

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
    const size_t stride = size_t(channels);
    WindowRun(group->history.data() + start * stride, stride, channel, plan->table.data(), firstRun, plan->frames.data());
    WindowRun(group->history.data(), stride, channel, plan->table.data() + firstRun, count - firstRun, plan->frames.data() + firstRun);
    kiss_fftr(plan->config, plan->frames.data(), plan->bins.data());
    Magnitudes(plan->bins.data(), count / 2, plan->gain, values);
    return OK;
}
}
