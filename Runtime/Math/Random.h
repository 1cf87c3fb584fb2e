#pragma once
// The engine's xorshift-128 random numbers: the process-wide state behind the script class
// Random, and the seeding of the four-lane state that particle modules carry.
#include <cstdint>

// Four words of an xorshift-128 generator; all arithmetic modulo 2³².
struct RandomState
{
    uint32_t x, y, z, w;
};

// x = seed, and each following word is the previous one · 1812433253 + 1.
void InitState(RandomState& state, uint32_t seed);
// One step; returns the new w.
uint32_t RandomNext(RandomState& state);
// One step, as a number in [0, 1): the low 23 bits of the draw times 1.192093e-7.
float RandomNextFloat01(RandomState& state);

// Four generators stored word-major: x of lanes 0 to 3, then y, then z, then w.
struct RandomState4
{
    uint32_t words[16];
};

// Lane k is seeded like a RandomState with seed + 367·k.
void SeedRandomState4(RandomState4& state, uint32_t seed);

// The process-wide state of scripts. It belongs to the main thread, where scripts run, and is
// not synchronised.
RandomState& GetScriptingRandom();
// Start-up seeding: the current time in seconds, truncated to 32 bits, as the seed. A runtime
// initialiser does it once the core is up, so two players started in the same second draw alike.
void SeedScriptingRandomAtStartup();
// The same from a given start time.
void SeedScriptingRandomFromTime(uint32_t seconds);

// What the script class Random's calls do with the process-wide state.
void ScriptingRandomInitState(int32_t seed);
float ScriptingRandomGetValue();
int32_t ScriptingRandomGetSeed();
