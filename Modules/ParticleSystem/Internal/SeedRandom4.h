#pragma once
// Particle random values of four particles at once, recomputed from their fixed seeds: the words
// of an xorshift-128 generator seeded with seed + offset (x = s, each next word the previous one
// times 1812433253 plus 1), the same values ParticleRandom01 gives one particle. SSE2 only, so the
// 32-bit products are built from two 64-bit ones.
#include <cstdint>
#include <immintrin.h>

namespace seedrandom4
{
inline __m128i MulLo32(__m128i a, uint32_t b)
{
    const __m128i vb = _mm_set1_epi32(int32_t(b));
    const __m128i even = _mm_mul_epu32(a, vb);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), vb);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i LoadSeeds(const uint32_t* seeds, uint32_t offset)
{
    return _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
}

// The xorshift term of one word: t = x ^ (x << 11), t ^ (t >> 8).
inline __m128i Mix(__m128i x)
{
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    return _mm_xor_si128(t, _mm_srli_epi32(t, 8));
}
inline __m128i Step(__m128i w, __m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), Mix(x));
}
inline __m128i NextSeedWord(__m128i x)
{
    return _mm_add_epi32(MulLo32(x, 1812433253u), _mm_set1_epi32(1));
}

// The generator's first word for four seeds.
inline __m128i FirstWord4(const uint32_t* seeds, uint32_t offset)
{
    const __m128i s = LoadSeeds(seeds, offset);
    const __m128i w = _mm_add_epi32(MulLo32(s, 1790253981u), _mm_set1_epi32(1900727103));
    return Step(w, s);
}

// Its first three words.
inline void ThreeWords4(const uint32_t* seeds, uint32_t offset, __m128i out[3])
{
    const __m128i x = LoadSeeds(seeds, offset);
    const __m128i y = NextSeedWord(x);
    const __m128i z = NextSeedWord(y);
    const __m128i w = NextSeedWord(z);
    out[0] = Step(w, x);
    out[1] = Step(out[0], y);
    out[2] = Step(out[1], z);
}

// A word's low 23 bits scaled to [0, 1]; the largest gives exactly 1.
inline __m128 WordsToUnit4(__m128i words)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(words, _mm_set1_epi32(0x7FFFFF))), _mm_set1_ps(1.1920930376e-7f));
}
inline __m128 Random01x4(const uint32_t* seeds, uint32_t offset) { return WordsToUnit4(FirstWord4(seeds, offset)); }
}
