#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <limits>
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"
#include <ctime>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ChildProcess.h"

TEST(Random, ScriptSequenceAfterInitState)
{
    RandomState saved = GetScriptingRandom();
    ScriptingRandomInitState(42);
    EXPECT_EQ(ScriptingRandomGetSeed(), 42);
    const float expected[3] = {0.00085771f, 0.41775447f, 0.67634338f};
    for (float e : expected)
        EXPECT_NEAR(ScriptingRandomGetValue(), e, 1e-7f);
    GetScriptingRandom() = saved;
}

// Start time t gives (t, 1812433253t + 1, 88293849t + 1812433254, 1790253981t + 1900727103).
TEST(Random, ScriptGeneratorStartSeedFollowsTheStartTime)
{
    RandomState saved = GetScriptingRandom();
    for (uint32_t t : {0u, 1u, 1766050000u, 0xFFFFFFFFu})
    {
        SeedScriptingRandomFromTime(t);
        const RandomState& state = GetScriptingRandom();
        EXPECT_EQ(state.x, t);
        EXPECT_EQ(state.y, 1812433253u * t + 1u);
        EXPECT_EQ(state.z, 88293849u * t + 1812433254u);
        EXPECT_EQ(state.w, 1790253981u * t + 1900727103u);
    }
    GetScriptingRandom() = saved;
    // The runtime initialisers seed it from the clock of the second they run in. They run once per
    // process, so the check has a process whose initialisers have not run yet.
    ChildResult result = RunInFreshProcess([] {
        uint32_t before = uint32_t(std::time(nullptr));
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        uint32_t after = uint32_t(std::time(nullptr));
        uint32_t seeded = GetScriptingRandom().x;
        if (seeded != before && seeded != after)
        {
            fprintf(stderr, "seeded %u, clock %u to %u\n", seeded, before, after);
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Random, SeedRandomState4)
{
    RandomState4 state;
    SeedRandomState4(state, 0);
    EXPECT_EQ(state.words[0], 0u);
    EXPECT_EQ(state.words[4], 1u);
    EXPECT_EQ(state.words[8], 1812433254u);
    EXPECT_EQ(state.words[12], 1900727103u);
    RandomState lane3;
    InitState(lane3, 1101);
    EXPECT_EQ(state.words[3], lane3.x);
    EXPECT_EQ(state.words[15], lane3.w);

    // Seeds wrap modulo 2³².
    SeedRandomState4(state, 0xFFFFFFFFu);
    EXPECT_EQ(state.words[1], 366u);
}

TEST(PerlinNoise, IntegerPointsAndSymmetry)
{
    for (float x : {0.0f, 3.0f, 255.0f, 1000.0f})
        EXPECT_EQ(PerlinNoise2D(x, 7.0f), 0.0f);
    EXPECT_FLOAT_EQ(ScriptingPerlinNoise(3, 7), 0.4652731f);
    for (float x : {0.3f, 12.75f, 100.1f})
    {
        EXPECT_EQ(PerlinNoise2D(-x, 0.6f), PerlinNoise2D(x, 0.6f));
        EXPECT_EQ(PerlinNoise2D(x, -0.6f), PerlinNoise2D(x, 0.6f));
        EXPECT_NEAR(PerlinNoise2D(x + 256.0f, 0.6f), PerlinNoise2D(x, 0.6f), 1e-4f);
    }
    EXPECT_NE(PerlinNoise2D(0.3f, 0.6f), 0.0f);
}

// Values worked out apart from the engine (double precision, from the float inputs) with the
// reference permutation: a table missing an entry keeps the symmetries above but not these.
TEST(PerlinNoise, MatchesTheReferencePermutationAtNonIntegerPoints)
{
    struct Case
    {
        float x, y;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, -0.250000000},
        {0.25f, 0.75f, -0.077636719},
        {1.3f, 2.7f, 0.155536563},
        {3.1f, 0.9f, -0.084650657},
        {10.45f, 7.2f, 0.093908738},
        {100.125f, 55.875f, -0.103475720},
        {200.6f, 13.3f, 0.183255959},
        {254.5f, 255.5f, -0.125000000},
        {-7.75f, 3.25f, 0.247321129},
        {42.0f, 0.5f, 0.250000000},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PerlinNoise2D(c.x, c.y), c.expected, 1e-6) << c.x << ", " << c.y;
}

TEST(PerlinNoise, HugeAndNonFiniteCoordinatesStayDefined)
{
    // Integer parts beyond an i32 used to be truncated with undefined behaviour.
    EXPECT_EQ(PerlinNoise2D(3e9f, 0.5f), PerlinNoise2D(0.0f, 0.5f));
    EXPECT_EQ(PerlinNoise2D(0.25f, -1e38f), PerlinNoise2D(0.25f, 0.0f));
    // Below 2³¹ the reduction changes nothing (2²¹ + 0.25 is exactly a float).
    EXPECT_EQ(PerlinNoise2D(2097152.25f, 0.5f), PerlinNoise2D(0.25f, 0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf})
    {
        EXPECT_EQ(PerlinNoise2D(bad, 0.5f), 0.0f);
        EXPECT_EQ(PerlinNoise2D(0.5f, bad), 0.0f);
    }
}
