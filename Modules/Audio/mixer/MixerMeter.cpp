#include "Modules/Audio/mixer/MixerMeter.h"

#include <emmintrin.h>
#include <algorithm>
#include <utility>
#include "Modules/Audio/mixer/MixerEffectUnits.h"

// Frame by frame a channel's mean square follows ms <- ms + (x^2 - ms) k + 1e-16, that is
// ms <- a ms + b with a = 1 - k and b = k x^2 + 1e-16. Four frames at a time,
//     ms[i] = a^(i+1) ms0 + (a^i b0 + ... + a b(i-1) + b(i))   for i = 0..3,
// where the sums do not depend on ms: the only value carried from group to group is one
// multiply-add, and the four frames of a group are computed side by side. The values agree with
// the frame-by-frame form up to rounding. The held level is settled per group where it can be
// (the hold still running, or a fall without a rise) and frame by frame in a group where a hold
// runs out or a falling level rises again.

namespace
{
constexpr float kMeterFloor = 1e-16f;
constexpr int32_t kMeterGroup = 4;

struct ChannelMeter
{
    float meanSquare;
    float held;
    int32_t hold;
};

struct MeterCoefficients
{
    float a, k, release;
    int32_t holdLength;
    __m128 aEach, aSquaredEach, kEach, floorEach;
    __m128 aPowers;        // a, a^2, a^3, a^4
    __m128 releasePowers;  // r, r^2, r^3, r^4
    __m128 releaseFloors;  // what four falls add: e, e(1 + r), e(1 + r + r^2), e(1 + r + r^2 + r^3)
};

MeterCoefficients MakeCoefficients(const MixerFaderState& fader)
{
    MeterCoefficients c;
    c.k = fader.meanSquareCoefficient;
    c.a = 1.0f - c.k;
    c.release = fader.holdRelease;
    c.holdLength = fader.holdLength;
    const float a = c.a, r = c.release;
    c.aEach = _mm_set1_ps(a);
    c.aSquaredEach = _mm_set1_ps(a * a);
    c.kEach = _mm_set1_ps(c.k);
    c.floorEach = _mm_set1_ps(kMeterFloor);
    c.aPowers = _mm_setr_ps(a, a * a, a * a * a, a * a * a * a);
    c.releasePowers = _mm_setr_ps(r, r * r, r * r * r, r * r * r * r);
    c.releaseFloors = _mm_setr_ps(kMeterFloor, kMeterFloor * (1.0f + r), kMeterFloor * (1.0f + r + r * r), kMeterFloor * (1.0f + r + r * r + r * r * r));
    return c;
}

// One frame of the held level: a rise restarts the hold, otherwise the hold counts down and, once
// it has run out, the held level falls. The countdown rests at -1 rather than running on, so a
// channel that stays quiet for more than 2^31 frames keeps falling instead of overflowing.
inline void HoldFrame(ChannelMeter& m, float meanSquare, const MeterCoefficients& c)
{
    if (meanSquare > m.held)
    {
        m.held = meanSquare;
        m.hold = c.holdLength;
        return;
    }
    if (m.hold >= 0)
        --m.hold;
    if (m.hold < 0)
        m.held = m.held * c.release + kMeterFloor;
}

inline __m128 ShiftUpOneLane(__m128 v)
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4));
}

inline __m128 ShiftUpTwoLanes(__m128 v)
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8));
}

inline __m128 LargestLane(__m128 v)
{
    const __m128 pairs = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_max_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The mean squares of four frames from their samples and the mean square before them.
inline __m128 GroupMeanSquares(__m128 samples, __m128 previous, const MeterCoefficients& c)
{
    const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(samples, samples), c.kEach), c.floorEach);
    __m128 sums = _mm_add_ps(b, _mm_mul_ps(c.aEach, ShiftUpOneLane(b)));
    sums = _mm_add_ps(sums, _mm_mul_ps(c.aSquaredEach, ShiftUpTwoLanes(sums)));
    return _mm_add_ps(_mm_mul_ps(c.aPowers, previous), sums);
}

// The rarer cases: the hold runs out within the group, or the level falls. Out of line, and taking
// and giving the meter by value, so that the common case keeps every channel in registers.
__attribute__((noinline)) ChannelMeter HoldGroupSlowly(ChannelMeter m, __m128 meanSquares, const MeterCoefficients& c)
{
    if (m.hold < 0)
    {
        // Falling: four falls at once unless a frame rises above the falling level.
        const __m128 falling = _mm_add_ps(_mm_mul_ps(c.releasePowers, _mm_set1_ps(m.held)), c.releaseFloors);
        if (_mm_movemask_ps(_mm_cmpgt_ps(meanSquares, falling)) == 0)
        {
            m.held = _mm_cvtss_f32(_mm_shuffle_ps(falling, falling, _MM_SHUFFLE(3, 3, 3, 3)));
            m.hold = -1;
            return m;
        }
    }
    alignas(16) float lanes[kMeterGroup];
    _mm_store_ps(lanes, meanSquares);
    for (float meanSquare : lanes)
        HoldFrame(m, meanSquare, c);
    return m;
}

inline __attribute__((always_inline)) void HoldGroup(ChannelMeter& m, __m128 meanSquares, const MeterCoefficients& c)
{
    if (__builtin_expect(m.hold < kMeterGroup || c.holdLength < kMeterGroup, 0))
    {
        m = HoldGroupSlowly(m, meanSquares, c);
        return;
    }
    // The hold cannot run out within the group: the held level is the running maximum, and the
    // hold restarts at the group's last rise, the first frame at the group's maximum.
    if (_mm_movemask_ps(_mm_cmpgt_ps(meanSquares, _mm_set1_ps(m.held))) == 0)
    {
        m.hold -= kMeterGroup;
        return;
    }
    const __m128 top = LargestLane(meanSquares);
    const int mask = _mm_movemask_ps(_mm_cmpeq_ps(meanSquares, top));
    const int first = mask ? __builtin_ctz(unsigned(mask)) : kMeterGroup - 1;
    m.held = _mm_cvtss_f32(top);
    m.hold = c.holdLength - (kMeterGroup - 1 - first);
}

// Channel `channel` of four frames starting at `frames`, interleaved `stride` floats a frame.
inline __m128 LoadChannel(const float* frames, int32_t stride, int channel)
{
    return _mm_setr_ps(frames[channel], frames[stride + channel], frames[2 * stride + channel], frames[3 * stride + channel]);
}

// Every whole group of four frames; the channels' chains run side by side, each channel's state
// in registers.
template<int kChannels>
void MeterGroups(ChannelMeter* meters, const float* output, uint32_t groups, int32_t stride, const MeterCoefficients& c)
{
    ChannelMeter local[kChannels];
    __m128 previous[kChannels];
#pragma GCC unroll 8
    for (int ch = 0; ch < kChannels; ++ch)
    {
        local[ch] = meters[ch];
        previous[ch] = _mm_set1_ps(meters[ch].meanSquare);
    }
    for (uint32_t g = 0; g < groups; ++g)
    {
        const float* frames = output + size_t(g) * kMeterGroup * size_t(stride);
#pragma GCC unroll 8
        for (int ch = 0; ch < kChannels; ++ch)
        {
            const __m128 meanSquares = GroupMeanSquares(LoadChannel(frames, stride, ch), previous[ch], c);
            previous[ch] = _mm_shuffle_ps(meanSquares, meanSquares, _MM_SHUFFLE(3, 3, 3, 3));
            HoldGroup(local[ch], meanSquares, c);
        }
    }
#pragma GCC unroll 8
    for (int ch = 0; ch < kChannels; ++ch)
    {
        meters[ch] = local[ch];
        meters[ch].meanSquare = _mm_cvtss_f32(previous[ch]);
    }
}

// Stereo output as it lies, two frames to a vector (L R L R): the scan runs over frame pairs and
// both channels share every operation.
struct StereoMeters
{
    ChannelMeter left, right;
};

struct StereoCoefficients
{
    __m128 pairPowersLow;   // a, a, a^2, a^2
    __m128 pairPowersHigh;  // a^3, a^3, a^4, a^4
};

StereoCoefficients MakeStereoCoefficients(const MeterCoefficients& c)
{
    const float a = c.a;
    return {_mm_setr_ps(a, a, a * a, a * a), _mm_setr_ps(a * a * a, a * a * a, a * a * a * a, a * a * a * a)};
}

// A group in which a level rises or a hold runs out: each channel on its own.
__attribute__((noinline)) StereoMeters HoldStereoGroupSlowly(StereoMeters m, __m128 firstPair, __m128 secondPair, const MeterCoefficients& c)
{
    HoldGroup(m.left, _mm_shuffle_ps(firstPair, secondPair, _MM_SHUFFLE(2, 0, 2, 0)), c);
    HoldGroup(m.right, _mm_shuffle_ps(firstPair, secondPair, _MM_SHUFFLE(3, 1, 3, 1)), c);
    return m;
}

void MeterStereoGroups(ChannelMeter* meters, const float* output, uint32_t groups, const MeterCoefficients& c)
{
    const StereoCoefficients pairs = MakeStereoCoefficients(c);
    StereoMeters m{meters[0], meters[1]};
    __m128 previous = _mm_setr_ps(m.left.meanSquare, m.right.meanSquare, m.left.meanSquare, m.right.meanSquare);
    __m128 held = _mm_setr_ps(m.left.held, m.right.held, m.left.held, m.right.held);
    for (uint32_t g = 0; g < groups; ++g)
    {
        const float* frames = output + size_t(g) * 2 * kMeterGroup;
        const __m128 x0 = _mm_loadu_ps(frames), x1 = _mm_loadu_ps(frames + 4);
        __m128 b0 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x0, x0), c.kEach), c.floorEach);
        __m128 b1 = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x1, x1), c.kEach), c.floorEach);
        // Within each pair of frames, then the first pair into the second.
        b0 = _mm_add_ps(b0, _mm_mul_ps(c.aEach, ShiftUpTwoLanes(b0)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(c.aEach, ShiftUpTwoLanes(b1)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(pairs.pairPowersLow, _mm_shuffle_ps(b0, b0, _MM_SHUFFLE(3, 2, 3, 2))));
        const __m128 ms0 = _mm_add_ps(_mm_mul_ps(pairs.pairPowersLow, previous), b0);
        const __m128 ms1 = _mm_add_ps(_mm_mul_ps(pairs.pairPowersHigh, previous), b1);
        previous = _mm_shuffle_ps(ms1, ms1, _MM_SHUFFLE(3, 2, 3, 2));
        const int rises = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(ms0, held), _mm_cmpgt_ps(ms1, held)));
        if (__builtin_expect(rises != 0 || std::min(m.left.hold, m.right.hold) < kMeterGroup || c.holdLength < kMeterGroup, 0))
        {
            m = HoldStereoGroupSlowly(m, ms0, ms1, c);
            held = _mm_setr_ps(m.left.held, m.right.held, m.left.held, m.right.held);
        }
        else
        {
            m.left.hold -= kMeterGroup;
            m.right.hold -= kMeterGroup;
        }
    }
    m.left.meanSquare = _mm_cvtss_f32(previous);
    m.right.meanSquare = _mm_cvtss_f32(_mm_shuffle_ps(previous, previous, _MM_SHUFFLE(1, 1, 1, 1)));
    meters[0] = m.left;
    meters[1] = m.right;
}

template<int... kCounts>
void MeterGroupsFor(int metered, ChannelMeter* meters, const float* output, uint32_t groups, int32_t stride, const MeterCoefficients& c,
    std::integer_sequence<int, kCounts...>)
{
    ((metered == kCounts + 1 ? MeterGroups<kCounts + 1>(meters, output, groups, stride, c) : void()), ...);
}
} // namespace

void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels)
{
    const int32_t metered = std::min(channels, kMixerMeteredChannels);
    ChannelMeter meters[kMixerMeteredChannels];
    for (int32_t ch = 0; ch < metered; ++ch)
        meters[ch] = {fader.channels[ch].meanSquare.Get(), fader.channels[ch].heldMeanSquare.Get(), fader.channels[ch].holdCountdown.Get()};
    const MeterCoefficients c = MakeCoefficients(fader);

    const uint32_t groups = metered > 0 ? frames / kMeterGroup : 0;
    if (metered == 2 && channels == 2)
        MeterStereoGroups(meters, output, groups, c);
    else
        MeterGroupsFor(metered, meters, output, groups, channels, c, std::make_integer_sequence<int, kMixerMeteredChannels>());
    for (uint32_t f = groups * kMeterGroup; f < frames; ++f)
        for (int32_t ch = 0; ch < metered; ++ch)
        {
            const float x = output[size_t(f) * size_t(channels) + size_t(ch)];
            meters[ch].meanSquare = c.a * meters[ch].meanSquare + (c.k * (x * x) + kMeterFloor);
            HoldFrame(meters[ch], meters[ch].meanSquare, c);
        }

    // The overall values are those of the block's last frame.
    float overallMeanSquare = 0.0f, overallHeld = 0.0f;
    for (int32_t ch = 0; ch < metered; ++ch)
    {
        fader.channels[ch].meanSquare.Set(meters[ch].meanSquare);
        fader.channels[ch].heldMeanSquare.Set(meters[ch].held);
        fader.channels[ch].holdCountdown.Set(meters[ch].hold);
        overallMeanSquare = std::max(overallMeanSquare, meters[ch].meanSquare);
        overallHeld = std::max(overallHeld, meters[ch].held);
    }
    if (frames)
    {
        fader.overallMeanSquare.Set(overallMeanSquare);
        fader.overallHeldLevel.Set(overallHeld);
    }
}
