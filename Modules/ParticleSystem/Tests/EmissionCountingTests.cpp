// Counting the particles of a step: rate integration with carried fractions, bursts with their
// repetitions and cycle wrap-around, random counts, and settings that would break the arithmetic.
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <set>

namespace
{
// A rate of 0 leaves the bursts as the sole source of particles, which most burst tests below rely
// on.
EmissionModule Emission(float rate)
{
    EmissionModule emission;
    emission.Reset();
    emission.m_RateOverTime.Reset(kCurveModeConstant, rate);
    return emission;
}

// Takes the next free slot and raises the count, without checking for room, so at most kMaxBursts
// calls fit one module. A cycle count of 0 repeats without end.
void AddBurst(EmissionModule& emission, float time, float count, uint32_t cycles = 1, float interval = 0.01f)
{
    ParticleSystemEmissionBurst& burst = emission.m_Bursts[emission.m_BurstCount++];
    burst.time = time;
    burst.countCurve.Reset(kCurveModeConstant, count);
    burst.cycleCount = cycles;
    burst.repeatInterval = interval;
}

// Seeds a new generator on each call, so a result never depends on the calls before it.
uint32_t Bursts(const EmissionModule& emission, float from, float to, bool withRepeats, float length = 10.0f)
{
    RandomState random;
    InitState(random, 1);
    return CountBursts(random, emission, length, from, to, withRepeats);
}
}

TEST(EmissionCounting, ConstantRateCarriesFractions)
{
    EmissionModule emission = Emission(10.0f);
    EmissionState state;
    uint64_t total = 0;
    for (int step = 0; step < 25; ++step)
    {
        float before = state.accumulator;
        uint64_t rateCount = 0;
        total += EmitOverTime(state, rateCount, emission, step * 0.01f, (step + 1) * 0.01f, 5.0f);
        // What was carried in, plus this step's 0.1, less the whole particles emitted, must be
        // what is carried out. This holds whichever step a particle falls in, which rounding may
        // shift by one.
        EXPECT_NEAR(before + 0.1f - float(rateCount), state.accumulator, 1e-6f) << step;
        EXPECT_NEAR(state.interval, 10.0f, 1e-3f);
    }
    // 25 steps of 0.1 make 2.5: two particles are out and about 0.5 is still in the accumulator,
    // well away from a whole number where rounding could tip the total.
    EXPECT_EQ(total, 2u);
}

TEST(EmissionCounting, RandomStepsFollowTheIntegral)
{
    EmissionModule emission = Emission(7.0f);
    EmissionState state;
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> weight(0.5f, 1.5f);
    std::vector<float> steps(1000);
    float sum = 0.0f;
    for (float& s : steps)
        sum += s = weight(generator);
    float t = 0.0f;
    uint64_t total = 0, rateCount = 0;
    for (float s : steps)
    {
        // Scaling by 10 / sum makes the uneven steps add up to 10 s, and 7 per second over 10 s
        // gives 70. The length of 100 keeps the run from wrapping.
        float next = t + s * 10.0f / sum;
        total += EmitOverTime(state, rateCount, emission, t, next, 100.0f);
        t = next;
    }
    EXPECT_NEAR(double(total), 70.0, 1.0);
}

TEST(EmissionCounting, RateAtOrBelowZeroAddsNothing)
{
    EmissionModule emission = Emission(0.0f);
    // The scalar is -1 and the min scalar 5, so the bounds are reversed and reach above zero; the
    // step must still add nothing.
    emission.m_RateOverTime.Reset(kCurveModeRandomBetweenConstants, -1.0f);
    emission.m_RateOverTime.SetMinScalar(5.0f);
    EmissionState state;
    // Starts at 7 to show that the call stores 0 and does not merely leave the output alone.
    uint64_t rateCount = 7;
    EXPECT_EQ(EmitOverTime(state, rateCount, emission, 0.0f, 1.0f, 5.0f), 0u);
    EXPECT_EQ(rateCount, 0u);
    EXPECT_EQ(state.interval, 1.0f);
}

TEST(EmissionCounting, BurstWindows)
{
    EmissionModule once = Emission(0.0f);
    AddBurst(once, 0.0f, 5.0f);
    EmissionModule repeating = Emission(0.0f);
    // Occurs at 0.5, 1.5 and 2.5; a fourth time at 3.5 would exceed the three cycles.
    AddBurst(repeating, 0.5f, 1.0f, 3, 1.0f);
    struct Case { const char* name; const EmissionModule* emission; float from, to; uint32_t expected; };
    // A step includes its start and excludes its end. Without this, a burst at 0 would count
    // twice, in the step that ends at 0 and in the one that starts there.
    const Case cases[] = {
        {"burst at 0, step starting at 0", &once, 0.0f, 0.02f, 5},
        {"burst at 0, step ending at 0", &once, -0.02f, 0.0f, 0},
        {"first occurrence", &repeating, 0.4f, 0.6f, 1},
        {"crosses 1.5", &repeating, 1.4f, 1.6f, 1},
        {"crosses 2.5", &repeating, 2.4f, 2.6f, 1},
        {"crosses 3.5 after three cycles", &repeating, 3.4f, 3.6f, 0},
        {"between repetitions", &repeating, 1.6f, 2.4f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bursts(*c.emission, c.from, c.to, true), c.expected) << c.name;
}

TEST(EmissionCounting, WrappingStepCountsBothEnds)
{
    EmissionModule emission = Emission(0.0f);
    AddBurst(emission, 0.005f, 1.0f);           // in [0, 0.01)
    AddBurst(emission, 5.00005f, 10.0f);        // in [4.99, 5.0001)
    AddBurst(emission, 4.0f, 100.0f, 0, 0.5f);  // would repeat at 5.0 only if repeats applied to the tail
    EmissionState state;
    uint64_t rateCount = 0;
    // The start lies above the end, so the step wraps at 5. The head adds 1 and the tail 10; since
    // the counts are 1, 10 and 100, the sum tells which bursts fired, and a repeat of the third
    // would give 111.
    EXPECT_EQ(EmitOverTime(state, rateCount, emission, 4.99f, 0.01f, 5.0f), 11u);
}

TEST(EmissionCounting, RandomCountsCoverTheirBounds)
{
    struct Case { float a, b; std::set<uint32_t> expected; };
    // Both whole bounds can be drawn. In the second case the bounds are reversed and both truncate
    // to 2, leaving a single result.
    const Case cases[] = {{2.0f, 4.0f, {2, 3, 4}}, {2.9f, 2.1f, {2}}};
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.Reset(kCurveModeRandomBetweenConstants, c.b);
        curve.SetMinScalar(c.a);
        RandomState random;
        InitState(random, 3);
        std::set<uint32_t> seen;
        for (int i = 0; i < 1000; ++i)
            seen.insert(EvaluateBurstCount(random, curve, 0.5f));
        EXPECT_EQ(seen, c.expected) << c.a << " " << c.b;
    }
}

TEST(EmissionCounting, RateOverDistance)
{
    EmissionModule emission = Emission(0.0f);
    EmissionState state;
    RandomState before = state.random;
    EXPECT_EQ(EmitOverDistance(state, emission, Vector3f(3, 4, 0), 0.0f, 1.0f, 0.1f, 5.0f), 0u);
    // With no distance rate the generator must not advance, or the random numbers used after this
    // step would change.
    EXPECT_EQ(state.random.w, before.w);

    emission.m_RateOverDistance.Reset(kCurveModeConstant, 2.0f);
    // 0.5 s at speed 5 and 2 per unit: 5 particles.
    EXPECT_EQ(EmitOverDistance(state, emission, Vector3f(3, 4, 0), 0.0f, 1.0f, 0.5f, 5.0f), 5u);
    EXPECT_NE(state.random.w, before.w);
}

TEST(EmissionCounting, SettingsThatWouldBreakTheArithmetic)
{
    // A burst count past the eight slots reads the eight.
    EmissionModule many = Emission(0.0f);
    for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
        AddBurst(many, 0.1f, 1.0f);
    // Set past the array directly, as AddBurst could not do it. All eight bursts lie at 0.1 with
    // one particle each, so the result equals the number of slots read.
    many.m_BurstCount = 100;
    EXPECT_EQ(Bursts(many, 0.0f, 1.0f, true), 8u);
    many.m_BurstCount = -3;
    EXPECT_EQ(Bursts(many, 0.0f, 1.0f, true), 0u);

    // A repeat interval of 0 or NaN repeats every 0.01 s.
    for (float interval : {0.0f, -1.0f, NAN})
    {
        EmissionModule zero = Emission(0.0f);
        // Endless repeats from 0 at 0.01 s fall at 0.01 and 0.02: the window [0.005, 0.015) holds
        // one, [0.011, 0.019) none.
        AddBurst(zero, 0.0f, 1.0f, 0, interval);
        EXPECT_EQ(Bursts(zero, 0.005f, 0.015f, true), 1u) << interval;
        EXPECT_EQ(Bursts(zero, 0.011f, 0.019f, true), 0u) << interval;
    }

    // Counts from floats: NaN and negatives are none, huge values are capped.
    struct Case { double value; uint32_t expected; };
    // Fractions are cut off, not rounded, and the cap is the largest signed 32-bit value.
    const Case cases[] = {{NAN, 0}, {-5.0, 0}, {2.9, 2}, {1e30, 2147483647u}, {INFINITY, 2147483647u}};
    for (const Case& c : cases)
        EXPECT_EQ(CountFromFloat(c.value), c.expected) << c.value;

    // An infinite rate emits the cap and leaves a sound fraction behind.
    EmissionModule flood = Emission(INFINITY);
    EmissionState state;
    uint64_t rateCount = 0;
    EmitOverTime(state, rateCount, flood, 0.0f, 0.1f, 5.0f);
    EXPECT_EQ(rateCount, 2147483647u);
    // An infinite remainder would spoil the steps that follow. NaN fails both comparisons, so this
    // pair rules it out as well.
    EXPECT_GE(state.accumulator, 0.0f);
    EXPECT_LT(state.accumulator, 1.0f);
}
