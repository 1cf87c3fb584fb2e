#pragma once
// A particle's random value in [0, 1], recomputed from its seed whenever needed so that no
// per-particle random state is stored. It equals the first float of an xorshift generator seeded
// with seed + offset; each using module picks its own offset so its draws are independent.
#include <cstdint>

// The float one unit above 2^-23: 0x7FFFFF times it is exactly 1.0.
inline constexpr float kRandomWordToUnit = 1.1920930376e-7f;

inline float RandomWordToUnit(uint32_t word)
{
    return float(word & 0x7FFFFFu) * kRandomWordToUnit;
}

// The generator's first word, of which the random value keeps the low 23 bits.
inline uint32_t ParticleRandomWord(uint32_t randomSeed, uint32_t offset)
{
    uint32_t s = randomSeed + offset;
    uint32_t w = s * 1790253981u + 1900727103u;
    uint32_t u = s ^ (s << 11);
    return w ^ (w >> 19) ^ u ^ (u >> 8);
}

inline float ParticleRandom01(uint32_t randomSeed, uint32_t offset)
{
    return RandomWordToUnit(ParticleRandomWord(randomSeed, offset));
}
