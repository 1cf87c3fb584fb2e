#include "Modules/Audio/mixer/MixerMeter.h"

#include <immintrin.h>
#include <algorithm>
#include <utility>
#include "Modules/Audio/mixer/MixerEffectUnits.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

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

// The stereo scan eight frames a group where the processor has AVX2 and FMA, four frames of L R to
// a register. Within a group the sums are formed as in the four-frame scan, one level further up;
// from group to group only the last frame's mean square is carried (a^8 ms + its sum, one
// multiply-add), and every frame's value is computed from it off that chain. While both holds have
// a whole group left, a group needs only the check that no level rose above its held level.
// The scan's cost is its count of operations, so it carries ms / k rather than ms, which follows
// v <- a v + x^2 + 1e-16 / k (one fused operation per sample instead of two), and fuses the other
// products and sums as well: together a third fewer operations. Levels differ from the four-lane
// scan's by rounding, as both do from the frame-by-frame form; the held levels are compared on the
// same scale less a margin, so that a possible rise is never missed, and decided on ms itself.
#define TOVAN_METER_WIDE __attribute__((target("avx2,fma")))

constexpr int32_t kWideMeterGroup = 8;
// Far below the coefficient of a meter at 384 kHz (about 4e-5); levels up to about 1e32 stay
// finite over it.
constexpr float kWideMeterSmallestCoefficient = 1e-6f;

struct WideCoefficients
{
    __m256 k;
    __m256 floor;  // 1e-16 / k
    __m256 a;
    __m256 halfCarry;     // 0, 0, 0, 0, a, a, a^2, a^2: the first half's last frame into the second
    __m256 firstPowers;   // a, a, a^2, a^2, a^3, a^3, a^4, a^4
    __m256 secondPowers;  // a^5 ... a^8, in pairs
    __m256 lastPower;     // a^8
};

TOVAN_METER_WIDE WideCoefficients MakeWideCoefficients(const MeterCoefficients& c)
{
    float p[kWideMeterGroup + 1] = {1.0f};
    for (int i = 1; i <= kWideMeterGroup; ++i)
        p[i] = p[i - 1] * c.a;
    WideCoefficients w;
    w.k = _mm256_set1_ps(c.k);
    w.floor = _mm256_set1_ps(kMeterFloor / c.k);
    w.a = _mm256_set1_ps(c.a);
    w.halfCarry = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, p[1], p[1], p[2], p[2]);
    w.firstPowers = _mm256_setr_ps(p[1], p[1], p[2], p[2], p[3], p[3], p[4], p[4]);
    w.secondPowers = _mm256_setr_ps(p[5], p[5], p[6], p[6], p[7], p[7], p[8], p[8]);
    w.lastPower = _mm256_set1_ps(p[8]);
    return w;
}

// L R L R of the register's last frame in every pair of lanes.
TOVAN_METER_WIDE inline __m256 LastFrameEverywhere(__m256 v)
{
    const __m256 high = _mm256_permute2f128_ps(v, v, 0x11);
    return _mm256_shuffle_ps(high, high, _MM_SHUFFLE(3, 2, 3, 2));
}

// The sums of four frames of L R that do not depend on the mean square before them.
TOVAN_METER_WIDE inline __m256 WideFrameSums(__m256 x, const WideCoefficients& w)
{
    __m256 b = _mm256_fmadd_ps(x, x, w.floor);
    b = _mm256_fmadd_ps(w.a, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(b), 8)), b);
    const __m256 firstHalf = _mm256_permute2f128_ps(b, b, 0x08);  // zero, then the first half
    return _mm256_fmadd_ps(w.halfCarry, _mm256_shuffle_ps(firstHalf, firstHalf, _MM_SHUFFLE(3, 2, 3, 2)), b);
}

struct WideGroup
{
    __m256 first, second;  // the mean squares of frames 0-3 and 4-7, over k
};

TOVAN_METER_WIDE inline WideGroup WideGroupMeanSquares(const float* frames, __m256& previous, const WideCoefficients& w)
{
    const __m256 b0 = WideFrameSums(_mm256_loadu_ps(frames), w);
    const __m256 b1 = _mm256_fmadd_ps(w.firstPowers, LastFrameEverywhere(b0), WideFrameSums(_mm256_loadu_ps(frames + 8), w));
    WideGroup group{_mm256_fmadd_ps(w.firstPowers, previous, b0), _mm256_fmadd_ps(w.secondPowers, previous, b1)};
    previous = _mm256_fmadd_ps(w.lastPower, previous, LastFrameEverywhere(b1));
    return group;
}

// Eight frames of one channel of L R L R lanes while its hold cannot run out: the held level
// follows the frames' rises, and the hold restarts at the last of them.
inline void HoldEightFramesWithinTheHold(ChannelMeter& m, const float* lanes, int channel, int32_t holdLength)
{
    float top = m.held;
    int last = -1;
    for (int i = 0; i < kWideMeterGroup; ++i)
        if (lanes[2 * i + channel] > top)
        {
            top = lanes[2 * i + channel];
            last = i;
        }
    if (last < 0)
    {
        m.hold -= kWideMeterGroup;
        return;
    }
    m.held = top;
    m.hold = holdLength - (kWideMeterGroup - 1 - last);
}

TOVAN_METER_WIDE void MeterStereoGroupsEightWide(ChannelMeter* meters, const float* output, uint32_t groups, const MeterCoefficients& c)
{
    const WideCoefficients w = MakeWideCoefficients(c);
    StereoMeters m{meters[0], meters[1]};
    const float left = m.left.meanSquare / c.k, right = m.right.meanSquare / c.k;
    __m256 previous = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    // Below (held / k)(1 - 1e-6), v times k rounds below the held level: the products and the
    // quotient round by at most four units of 2^-24 between them. A tighter margin sends fewer
    // frames of a level that hovers at its held value down the frame-by-frame path.
    const float heldScale = (1.0f - 1e-6f) / c.k;
    uint32_t g = 0;
    while (g < groups)
    {
        const float leftHeld = m.left.held * heldScale, rightHeld = m.right.held * heldScale;
        const __m256 held = _mm256_setr_ps(leftHeld, rightHeld, leftHeld, rightHeld, leftHeld, rightHeld, leftHeld, rightHeld);
        const int32_t hold = std::min(m.left.hold, m.right.hold);
        const uint32_t run = hold >= kWideMeterGroup ? std::min(groups - g, uint32_t(hold / kWideMeterGroup)) : 0;
        const float* const first = output + size_t(g) * 2 * kWideMeterGroup;
        const float* const end = first + size_t(run) * 2 * kWideMeterGroup;
        const float* frames = first;
        WideGroup group{};
        bool rose = false;
        for (; frames != end; frames += 2 * kWideMeterGroup)
        {
            group = WideGroupMeanSquares(frames, previous, w);
            // A NaN level rises above nothing. maxps gives its second operand when either is NaN,
            // and a NaN among frames 0-3 makes the same channel's frames 4-7 NaN as well, so this
            // order rises exactly when one of the eight frames does.
            if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_max_ps(group.second, group.first), held, _CMP_GT_OQ)) != 0)
            {
                rose = true;
                break;
            }
        }
        const uint32_t quiet = uint32_t((frames - first) / (2 * kWideMeterGroup));
        m.left.hold -= int32_t(quiet) * kWideMeterGroup;
        m.right.hold -= int32_t(quiet) * kWideMeterGroup;
        g += quiet;
        if (g == groups)
            break;
        // This group rose, or a hold may run out within it: frame by frame where it must be.
        if (!rose)
            group = WideGroupMeanSquares(output + size_t(g) * 2 * kWideMeterGroup, previous, w);
        const __m256 early = _mm256_mul_ps(group.first, w.k), late = _mm256_mul_ps(group.second, w.k);
        if (rose && c.holdLength >= kWideMeterGroup)
        {
            // Both holds last the group, and one restarted by a rise lasts it too: only the rises
            // count, as a level hovering at its held value makes them about once a block.
            alignas(32) float lanes[2 * kWideMeterGroup];
            _mm256_store_ps(lanes, early);
            _mm256_store_ps(lanes + kWideMeterGroup, late);
            HoldEightFramesWithinTheHold(m.left, lanes, 0, c.holdLength);
            HoldEightFramesWithinTheHold(m.right, lanes, 1, c.holdLength);
        }
        else
        {
            m = HoldStereoGroupSlowly(m, _mm256_castps256_ps128(early), _mm256_extractf128_ps(early, 1), c);
            m = HoldStereoGroupSlowly(m, _mm256_castps256_ps128(late), _mm256_extractf128_ps(late, 1), c);
        }
        ++g;
    }
    const __m256 meanSquares = _mm256_mul_ps(previous, w.k);
    m.left.meanSquare = _mm256_cvtss_f32(meanSquares);
    m.right.meanSquare = _mm256_cvtss_f32(_mm256_shuffle_ps(meanSquares, meanSquares, _MM_SHUFFLE(1, 1, 1, 1)));
    meters[0] = m.left;
    meters[1] = m.right;
}
#undef TOVAN_METER_WIDE

template<int... kCounts>
void MeterGroupsFor(int metered, ChannelMeter* meters, const float* output, uint32_t groups, int32_t stride, const MeterCoefficients& c,
    std::integer_sequence<int, kCounts...>)
{
    ((metered == kCounts + 1 ? MeterGroups<kCounts + 1>(meters, output, groups, stride, c) : void()), ...);
}
} // namespace

bool MixerMeterLanesAvailable(MixerMeterLanes lanes)
{
    return lanes != MixerMeterLanes::Eight || (GetProcessorFeatureFlags().avx2 && GetProcessorFeatureFlags().fma);
}

void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels)
{
    static const MixerMeterLanes s_Lanes = MixerMeterLanesAvailable(MixerMeterLanes::Eight) ? MixerMeterLanes::Eight : MixerMeterLanes::Four;
    MeterBlock(fader, output, frames, channels, s_Lanes);
}

void MeterBlock(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels, MixerMeterLanes lanes)
{
    const int32_t metered = std::min(channels, kMixerMeteredChannels);
    ChannelMeter meters[kMixerMeteredChannels];
    for (int32_t ch = 0; ch < metered; ++ch)
        meters[ch] = {fader.channels[ch].meanSquare.Get(), fader.channels[ch].heldMeanSquare.Get(), fader.channels[ch].holdCountdown.Get()};
    const MeterCoefficients c = MakeCoefficients(fader);

    uint32_t scanned = 0;
    if (metered == 2 && channels == 2)
    {
        // On the scale of ms / k only for a coefficient that keeps it finite; the mixer's other
        // faders have none.
        if (lanes == MixerMeterLanes::Eight && MixerMeterLanesAvailable(lanes) && c.k >= kWideMeterSmallestCoefficient)
        {
            const uint32_t wideGroups = frames / kWideMeterGroup;
            MeterStereoGroupsEightWide(meters, output, wideGroups, c);
            scanned = wideGroups * kWideMeterGroup;
        }
        const uint32_t groups = (frames - scanned) / kMeterGroup;
        MeterStereoGroups(meters, output + size_t(scanned) * 2, groups, c);
        scanned += groups * kMeterGroup;
    }
    else if (metered > 0)
    {
        const uint32_t groups = frames / kMeterGroup;
        MeterGroupsFor(metered, meters, output, groups, channels, c, std::make_integer_sequence<int, kMixerMeteredChannels>());
        scanned = groups * kMeterGroup;
    }
    for (uint32_t f = scanned; f < frames; ++f)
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
