/*
 * Draws xorshift numbers from a caller's state or from the one static state behind the scripting
 * calls, which a registered initializer seeds from the clock. Each draw advances the state it is
 * given, so the order of draws decides what later callers get; seeding again restarts the
 * sequence.
 */
#include "Runtime/Math/Random.h"
#include <ctime>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

void InitState(RandomState& state, uint32_t seed)
{
    // No seed can give four zero words, a state RandomNext would never leave: seed 0 makes y = 1.
    state.x = seed;
    state.y = state.x * 1812433253u + 1u;
    state.z = state.y * 1812433253u + 1u;
    state.w = state.z * 1812433253u + 1u;
}

uint32_t RandomNext(RandomState& state)
{
    uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

float RandomNextFloat01(RandomState& state)
{
    // 23 bits fit a float's significand, so the conversion is exact.
    return float(RandomNext(state) & 0x7FFFFFu) * 1.192093e-7f;
}

void SeedRandomState4(RandomState4& state, uint32_t seed)
{
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        RandomState one;
        InitState(one, seed + 367u * lane);
        state.words[lane] = one.x;
        state.words[4 + lane] = one.y;
        state.words[8 + lane] = one.z;
        state.words[12 + lane] = one.w;
    }
}

namespace
{
// Seed 0's words until start-up seeds it, so the generator never sits in the all-zero state.
constinit RandomState s_ScriptingRandom = {0u, 1u, 1812433254u, 1900727103u};
}

RandomState& GetScriptingRandom()
{
    return s_ScriptingRandom;
}

void SeedScriptingRandomFromTime(uint32_t seconds)
{
    InitState(s_ScriptingRandom, seconds);
}

void SeedScriptingRandomAtStartup()
{
    SeedScriptingRandomFromTime(uint32_t(std::time(nullptr)));
}

namespace
{
void SeedScriptingRandomInitializer(void*) { SeedScriptingRandomAtStartup(); }
RegisterRuntimeInitializeAndCleanup s_ScriptingRandomSeeding(SeedScriptingRandomInitializer, nullptr, 0);
}

void ScriptingRandomInitState(int32_t seed)
{
    InitState(s_ScriptingRandom, uint32_t(seed));
}

float ScriptingRandomGetValue()
{
    return RandomNextFloat01(s_ScriptingRandom);
}

int32_t ScriptingRandomGetSeed()
{
    // This is the seed only until the first draw, which moves y into x.
    return int32_t(s_ScriptingRandom.x);
}
