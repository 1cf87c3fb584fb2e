/*
 * Works out how many whole particles a time step emits, from a rate over time, from bursts and
 * from distance travelled. The two rate functions turn their rate into a fractional amount and
 * pass it through the accumulator in EmissionState, so what is left over counts towards later
 * steps. Bursts are whole counts and bypass the accumulator. Random factors come from the caller's
 * state, so adding or removing a draw changes the results that follow.
 */
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"

namespace
{
// More than any particle buffer can hold; counts above it are data faults, not requests.
constexpr double kMaxCount = double(std::numeric_limits<int32_t>::max());

float PositiveOrZero(float v)
{
    // NaN fails the comparison and also becomes 0.
    return v > 0.0f ? v : 0.0f;
}

// A repeat interval that is not positive would divide by zero or never advance.
float UsableRepeatInterval(float interval)
{
    return interval > 0.0f ? interval : 0.01f;
}

// Adds `amount` to the carried fraction and takes the whole particles out of it.
uint64_t TakeWholeParticles(EmissionState& state, float amount)
{
    // With 0.7 carried and 1.6 added the sum is 2.3: two particles are emitted and about 0.3 stays
    // for the next call.
    state.accumulator += amount;
    uint32_t n = CountFromFloat(state.accumulator);
    state.accumulator -= float(n);
    // A capped or non-finite amount leaves no meaningful fraction behind.
    if (!(state.accumulator >= 0.0f && state.accumulator < 1.0f))
        state.accumulator = 0.0f;
    // The reciprocal of the amount, so 4 gives 0.25. Amounts under 0.0001, zero and NaN give 1
    // instead of a huge or infinite value.
    state.interval = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return n;
}
}

uint32_t CountFromFloat(double value)
{
    // Written as a negated test so that NaN returns 0 along with zero and negative values.
    if (!(value > 0.0))
        return 0;
    // The cap is applied before the cast, because converting a double outside the integer's range
    // is undefined. 2.9 gives 2 and infinity gives 2147483647.
    return uint32_t(std::min(std::trunc(value), kMaxCount));
}

uint32_t EvaluateBurstCount(RandomState& random, const MinMaxCurve& curve, float t)
{
    switch (curve.GetMode())
    {
        case kCurveModeConstant:
            return CountFromFloat(curve.GetScalar());
        case kCurveModeRandomBetweenConstants:
        {
            // NaN becomes 0, and infinities are clamped so that the conversion to integer is
            // defined.
            auto bound = [](float v) { return v == v ? int64_t(std::clamp(std::trunc(double(v)), -kMaxCount, kMaxCount)) : int64_t(0); };
            int64_t lo = bound(std::min(curve.GetMinScalar(), curve.GetScalar()));
            // The added 1 makes the upper bound inclusive: 2 and 5 give lo 2, hi 6 and span 4, so
            // the result is one of 2, 3, 4, 5. The span can exceed 32 signed bits, hence int64_t.
            int64_t hi = bound(std::max(curve.GetMinScalar(), curve.GetScalar())) + 1;
            uint32_t u = RandomNext(random);
            int64_t span = std::max<int64_t>(hi - lo, 1);
            // Negative picks count as 0: for bounds -2 and 2, three of the five outcomes emit
            // nothing.
            return CountFromFloat(double(lo + int64_t(uint64_t(u) % uint64_t(span))));
        }
        default:
        {
            float r = RandomWordToUnit(RandomNext(random));
            return CountFromFloat(curve.Evaluate(t, r));
        }
    }
}

uint32_t CountBursts(RandomState& random, const EmissionModule& emission, float length, float from, float to, bool withRepeats)
{
    // Every burst counted in this window reads its curve at the window's end, not at its own time.
    float tn = CycleFraction(to, length);
    // Summed as a double so that several capped counts cannot wrap; the cap is applied once more
    // on return.
    double total = 0.0;
    for (int i = 0; i < emission.GetBurstsInUse(); ++i)
    {
        const ParticleSystemEmissionBurst& burst = emission.m_Bursts[i];
        float b = burst.time;
        // The window is half open: a burst exactly at `to` is left for the next window, so
        // adjoining windows fire it once.
        if (from <= b && b < to)
        {
            total += EvaluateBurstCount(random, burst.countCurve, tn);
            continue;
        }
        if (!withRepeats || burst.cycleCount == 1 || b >= from)
            continue;
        float interval = UsableRepeatInterval(burst.repeatInterval);
        float k0 = (from - b) / interval;
        // A cycle count of 0 repeats without limit. With 3 cycles the repeats are numbers 1 and 2,
        // so nothing is left once k0 reaches 2.
        if (burst.cycleCount != 0 && k0 >= float(burst.cycleCount - 1))
            continue;
        float k1 = (to - b) / interval;
        // A repeat is due when the whole number of elapsed intervals grows: burst time 1, interval
        // 0.5 and window 1.9 to 2.1 give k0 = 1.8 and k1 = 2.2, so it fires.
        if (std::trunc(k1) > std::trunc(k0))
            total += EvaluateBurstCount(random, burst.countCurve, tn);
    }
    return CountFromFloat(total);
}

uint64_t EmitOverTime(EmissionState& state, uint64_t& rateCount, const EmissionModule& emission, float t0, float t1, float length)
{
    // Drawn even when the rate turns out to be zero, so the bursts below start from the same point
    // in the random sequence either way.
    float r = RandomNextFloat01(state.random);
    float s = std::max(t0, 0.0f);
    float e = std::max(t1, 0.0f);
    float rate = 0.0f;
    const MinMaxCurve& curve = emission.m_RateOverTime;
    if (curve.GetScalar() > 0.0f)
    {
        // A start after the end means the loop wrapped. With length 5, s = 4.8 and e = 0.1, the
        // new cycle contributes 0.1 and the old one 0.2 at the curve's final value; at a constant
        // rate of 10 that is 3 particles.
        if (s <= e)
            rate = PositiveOrZero(curve.Evaluate(CycleFraction(e, length), r)) * (e - s);
        else
            rate = PositiveOrZero(curve.Evaluate(CycleFraction(e, length), r)) * e + PositiveOrZero(curve.Evaluate(1.0f, r)) * (length - s);
    }
    // A wrapped step counts two windows, and repeats only in the new cycle's. The extra 0.0001
    // lets a burst placed exactly at `length` pass the half-open test.
    uint64_t bursts;
    if (s > e)
        bursts = uint64_t(CountBursts(state.random, emission, length, 0.0f, e, true)) + CountBursts(state.random, emission, length, s, length + 0.0001f, false);
    else
        bursts = CountBursts(state.random, emission, length, s, e, true);
    rateCount = TakeWholeParticles(state, rate);
    return rateCount + bursts;
}

uint64_t EmitOverDistance(EmissionState& state, const EmissionModule& emission, const Vector3f& velocity, float, float time, float dt, float length)
{
    const MinMaxCurve& curve = emission.m_RateOverDistance;
    // Returns before the draw, leaving the random state, the carried fraction and the interval as
    // they were.
    if (curve.GetScalar() == 0.0f)
        return 0;
    float r = RandomNextFloat01(state.random);
    float v = PositiveOrZero(curve.Evaluate(CycleFraction(time, length), r));
    float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Time step × speed is the distance covered: 0.5 × 3 at a rate of 2 adds 3 particles.
    return TakeWholeParticles(state, dt * v * speed);
}
