#pragma once
// The 8-bit colour arithmetic of the colour kernels, four particles at a time: four colours are
// one 128-bit value (r, g, b, a of lane 0 first), widened to 16-bit lanes two particles per half
// for mixing and multiplying. Lookups read a gradient's compact table (CompactGradient), built
// once per kernel call, so no particle pays for a key search over two key sets or a division.
#include <cstdint>
#include <immintrin.h>
#include "Runtime/Animation/CompactGradient.h"
#include "Runtime/Math/ColorRGBA32.h"

namespace colorlookup8
{
inline __m128i White() { return _mm_set1_epi32(-1); }

// A colour repeated in all four lanes.
inline __m128i Splat(ColorRGBA32 c) { return _mm_set1_epi32(int32_t(c.GetUInt32())); }

// The four 32-bit lane weights (0..255), each repeated over its lane's four 16-bit channels:
// lanes 0 and 1 in `low`, lanes 2 and 3 in `high`.
inline void SpreadWeights(__m128i weights32, __m128i& low, __m128i& high)
{
    const __m128i w16 = _mm_packs_epi32(weights32, weights32);  // w0 w1 w2 w3 w0 w1 w2 w3
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);         // w0 w0 w1 w1 w2 w2 w3 w3
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// a + floor(((b - a)·w + 128) / 256) in 16-bit lanes. The product may wrap around 16 bits; the
// arithmetic shift then differs from the exact quotient by a multiple of 256, which the low byte
// kept at the end drops, so the result is exact.
inline __m128i Lerp8Half(__m128i a, __m128i b, __m128i w)
{
    const __m128i d = _mm_mullo_epi16(_mm_sub_epi16(b, a), w);
    const __m128i q = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(128)), 8);
    return _mm_and_si128(_mm_add_epi16(a, q), _mm_set1_epi16(0xFF));
}

// Lerp8 of four colour pairs with one weight per lane.
inline __m128i Lerp8x4(__m128i a, __m128i b, __m128i weights32)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i wLow, wHigh;
    SpreadWeights(weights32, wLow, wHigh);
    const __m128i low = Lerp8Half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wLow);
    const __m128i high = Lerp8Half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wHigh);
    return _mm_packus_epi16(low, high);
}

// The batch product of two colours per channel: x = p·m + 128, (x + (x >> 8)) >> 8, which is
// p·m / 255 rounded to nearest. x stays below 2^16, so unsigned 16-bit lanes hold it.
inline __m128i Mul255Half(__m128i p, __m128i m)
{
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(p, m), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
inline __m128i Mul255x4(__m128i p, __m128i m)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = Mul255Half(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(m, zero));
    const __m128i high = Mul255Half(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(m, zero));
    return _mm_packus_epi16(low, high);
}

// The per-particle product (p·(m + 1)) >> 8: keeps p at m = 255 and gives 0 at m = 0, one step
// apart from the batch product for some pairs. Single particles only.
inline uint8_t Mul256(uint8_t p, uint8_t m) { return uint8_t((uint32_t(p) * (uint32_t(m) + 1u)) >> 8); }
inline ColorRGBA32 Mul256(ColorRGBA32 p, ColorRGBA32 m)
{
    return ColorRGBA32(Mul256(p.r, m.r), Mul256(p.g, m.g), Mul256(p.b, m.b), Mul256(p.a, m.a));
}

// The random mixing weight trunc(r·255) of four random values in [0, 1].
inline __m128i RandomWeights(__m128 r) { return _mm_cvttps_epi32(_mm_mul_ps(r, _mm_set1_ps(255.0f))); }

inline bool AllGreater(__m128 t, float time) { return _mm_movemask_ps(_mm_cmpgt_ps(t, _mm_set1_ps(time))) == 0xF; }

// Per lane the first index from `first` whose entry time lies above t, or count - 1 when none
// does (a NaN time passes every entry). The times ascend, so the entries a lane passes are a
// prefix and counting them finds the index; the count stops once every lane is below an entry.
inline void FirstEntriesAbove(const CompactGradient& table, int first, int count, __m128 t, int32_t out[4])
{
    __m128i index = _mm_set1_epi32(first);
    for (int j = first; j < count; ++j)
    {
        const __m128 passed = _mm_cmpnlt_ps(t, _mm_set1_ps(table.times[j]));
        if (_mm_movemask_ps(passed) == 0)
            break;
        index = _mm_sub_epi32(index, _mm_castps_si128(passed));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), index);
    for (int k = 0; k < 4; ++k)
        out[k] = out[k] < count - 1 ? out[k] : count - 1;
}

// The blend lookup of a table at four times. Read as a walk, the lanes go through the segments
// together, each keeping the mix of the first segment that ends above it (the last segment when
// none does); a table of at most one entry, or four times all past its last entry, reads white.
// Each lane's segment is found first and mixed once, which gives the walk's result exactly.
// `count` is the table's entry count, already bounded to the table's size by the caller.
inline __m128i BlendLookup4(const CompactGradient& table, int count, __m128 t)
{
    if (count <= 1 || AllGreater(t, table.times[count - 1]))
        return White();
    alignas(16) int32_t segment[4];
    FirstEntriesAbove(table, 1, count, t, segment);
    alignas(16) uint32_t from[4], to[4];
    alignas(16) float start[4], step[4];
    for (int k = 0; k < 4; ++k)
    {
        const int j = segment[k];
        from[k] = table.colors[j - 1].GetUInt32();
        to[k] = table.colors[j].GetUInt32();
        start[k] = table.times[j - 1];
        step[k] = table.reciprocalSteps[j];
    }
    const __m128 since = _mm_min_ps(_mm_max_ps(_mm_sub_ps(t, _mm_load_ps(start)), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 scaled = _mm_mul_ps(_mm_mul_ps(since, _mm_load_ps(step)), _mm_set1_ps(255.0f));
    return Lerp8x4(_mm_load_si128(reinterpret_cast<const __m128i*>(from)), _mm_load_si128(reinterpret_cast<const __m128i*>(to)), _mm_cvttps_epi32(scaled));
}

// The step lookup: each lane takes the colour of the first entry whose time is above it, or the
// last entry's colour; no entries, or four times all past the last entry, read white.
inline __m128i StepLookup4(const CompactGradient& table, int count, __m128 t)
{
    if (count <= 0 || AllGreater(t, table.times[count - 1]))
        return White();
    alignas(16) int32_t entry[4];
    FirstEntriesAbove(table, 0, count, t, entry);
    return _mm_setr_epi32(int32_t(table.colors[entry[0]].GetUInt32()), int32_t(table.colors[entry[1]].GetUInt32()),
        int32_t(table.colors[entry[2]].GetUInt32()), int32_t(table.colors[entry[3]].GetUInt32()));
}

// The used entries of a table, never more than it holds whatever its count field says.
inline int BoundedCount(const CompactGradient& table)
{
    return table.count < 0 ? 0 : table.count > CompactGradient::kMaxEntries ? CompactGradient::kMaxEntries : table.count;
}

enum class Lookup
{
    kBlend,
    kStep,
};

template<Lookup kind>
inline __m128i Lookup4(const CompactGradient& table, int count, __m128 t)
{
    if constexpr (kind == Lookup::kBlend)
        return BlendLookup4(table, count, t);
    else
        return StepLookup4(table, count, t);
}

}
