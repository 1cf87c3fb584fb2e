#pragma once
// Random numbers of the particle modules: the four-lane generator a module keeps as its `random`
// field, the per-particle values recomputed from a particle's seed, and the offset each use adds
// to that seed. All offsets live here so that two uses never pick the same one by accident.
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Runtime/Math/Random.h"

// Offsets added to a particle's seed, one per use of its random value.
inline constexpr uint32_t kRotationDirectionRandomOffset = 0xFF2BB1A4u;
inline constexpr uint32_t kGravityRandomOffset = 0xE2B7C3C3u;
inline constexpr uint32_t kColorRandomOffset = 0x591BC05Cu;
inline constexpr uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;
// Stream s, component c of the custom data's vector form uses the first + 4·s + c; the colour
// form of stream s the second − s.
inline constexpr uint32_t kCustomDataVectorRandomOffset = 0x73A7F7BBu;
inline constexpr uint32_t kCustomDataColorRandomOffset = 0x73A7F7BAu;
// The velocity limit draws three words from one generator, the drag one from another.
inline constexpr uint32_t kClampVelocityLimitRandomOffset = 0x13371337u;
inline constexpr uint32_t kClampVelocityDragRandomOffset = 0xA6790296u;
inline constexpr uint32_t kForceRandomOffset = 0x12460F3Bu;
inline constexpr uint32_t kVelocityRandomOffset = 0xE0FBD834u;
inline constexpr uint32_t kInheritVelocityRandomOffset = 0x0033E627u;
inline constexpr uint32_t kRotationRandomOffset = 0x6AED452Eu;
inline constexpr uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;

// Four xorshift-128 generators stepped together, one lane per particle of a group.
struct Random4
{
    alignas(16) uint32_t x[4];
    alignas(16) uint32_t y[4];
    alignas(16) uint32_t z[4];
    alignas(16) uint32_t w[4];

    // Lane k starts from seed + 367·k.
    void SetSeed(uint32_t seed)
    {
        const uint32_t seeds[4] = {seed, seed + 367u, seed + 734u, seed + 1101u};
        SetSeeds(seeds);
    }
    void SetSeeds(const uint32_t seeds[4])
    {
        for (int k = 0; k < 4; ++k)
        {
            RandomState lane;
            InitState(lane, seeds[k]);
            x[k] = lane.x;
            y[k] = lane.y;
            z[k] = lane.z;
            w[k] = lane.w;
        }
    }

    // One step of all four lanes; returns the new w words.
    __m128i Next()
    {
        __m128i vx = _mm_load_si128(reinterpret_cast<const __m128i*>(x));
        __m128i vw = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
        __m128i t = _mm_xor_si128(vx, _mm_slli_epi32(vx, 11));
        t = _mm_xor_si128(t, _mm_srli_epi32(t, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(x), _mm_load_si128(reinterpret_cast<const __m128i*>(y)));
        _mm_store_si128(reinterpret_cast<__m128i*>(y), _mm_load_si128(reinterpret_cast<const __m128i*>(z)));
        _mm_store_si128(reinterpret_cast<__m128i*>(z), vw);
        vw = _mm_xor_si128(_mm_xor_si128(vw, _mm_srli_epi32(vw, 19)), t);
        _mm_store_si128(reinterpret_cast<__m128i*>(w), vw);
        return vw;
    }

    // One step, as four values in [0, 1]: the largest 23-bit word gives exactly 1.
    __m128 GetFloat()
    {
        const __m128i bits = _mm_and_si128(Next(), _mm_set1_epi32(0x7FFFFF));
        return _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(kRandomWordToUnit));
    }

    // Per lane min + (w mod (max - min)) after one step, or min - (w mod (min - max)) when max is
    // smaller; equal bounds give min without stepping. Every lane takes the same bounds.
    __m128i RangeInt(int32_t min, int32_t max)
    {
        if (min == max)
            return _mm_set1_epi32(min);
        alignas(16) uint32_t words[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), Next());
        alignas(16) int32_t out[4];
        const uint32_t span = max > min ? uint32_t(max) - uint32_t(min) : uint32_t(min) - uint32_t(max);
        for (int k = 0; k < 4; ++k)
            out[k] = max > min ? int32_t(uint32_t(min) + words[k] % span) : int32_t(uint32_t(min) - words[k] % span);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
};

// The particle random values of four particles for one use.
inline __m128 RandomFloatFromSeed4(const uint32_t* seeds, uint32_t offset)
{
    return _mm_setr_ps(ParticleRandom01(seeds[0], offset), ParticleRandom01(seeds[1], offset),
        ParticleRandom01(seeds[2], offset), ParticleRandom01(seeds[3], offset));
}

// The sign of a particle's rotations: +1 when `randomizeRotationDirection` lies below the
// particle's value, else -1. The start rotation and both rotation modules share it, so a particle
// spins the way it started.
inline __m128 RotationDirectionSign4(const uint32_t* seeds, float randomizeRotationDirection)
{
    const __m128 below = _mm_cmplt_ps(_mm_set1_ps(randomizeRotationDirection), RandomFloatFromSeed4(seeds, kRotationDirectionRandomOffset));
    return _mm_or_ps(_mm_and_ps(below, _mm_set1_ps(1.0f)), _mm_andnot_ps(below, _mm_set1_ps(-1.0f)));
}
