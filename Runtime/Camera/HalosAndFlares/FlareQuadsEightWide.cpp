// Flare screen quads eight elements at once in 256-bit vectors, one element a lane: the elements'
// 32-byte records transposed into one vector per field, every size, corner, colour and atlas
// cell computed lane-wise with the four-element writer's operations in its order (the same bits
// for every result that is a number), and each element's 96 bytes written as three 32-byte
// stores from a transpose of its pairs of floats. Compiled for 256-bit integer vectors and taken
// only on processors that have them.
#include <cstddef>
#include <immintrin.h>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/Internal/FlareQuadParts.h"

#define FLARE_WIDE __attribute__((target("avx2")))
#define FLARE_WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace flarequads
{
namespace
{
static_assert(sizeof(FlareElement) == 32, "one element record fills a 256-bit vector");
static_assert(offsetof(FlareElement, m_Position) == 4 && offsetof(FlareElement, m_Size) == 8 && offsetof(FlareElement, m_Color) == 12,
              "image index, position, size, then the colour");
static_assert(offsetof(FlareElement, m_UseLightColor) == 28 && offsetof(FlareElement, m_Rotate) == 29 && offsetof(FlareElement, m_Zoom) == 30 &&
                  offsetof(FlareElement, m_Fade) == 31,
              "the four flags in the last word, from its low byte up");

const uint32_t kWideGroup = 8;
const size_t kQuadBytes = kFlareVerticesPerElement * kFlareVertexStride;

// The fixed layouts' edges and insets one table per edge, 16 entries each (beyond the layout's
// images 0), so that a lane's image picks its value with two in-register permutes.
struct FixedLayoutLanes
{
    alignas(32) float edges[4][16];
    alignas(32) float inset[4][16];
};

constexpr FixedLayoutLanes MakeFixedLayoutLanes(int layout)
{
    FixedLayoutLanes lanes{};
    const uint32_t count = layout == 0 ? kLayout0Images : kLayout1Images;
    for (uint32_t k = 0; k < count; ++k)
        for (int edge = 0; edge < 4; ++edge)
        {
            lanes.edges[edge][k] = kFixedLayoutImages[layout][k].edges[edge];
            lanes.inset[edge][k] = kFixedLayoutImages[layout][k].inset[edge];
        }
    return lanes;
}
constexpr FixedLayoutLanes kFixedLayoutLanes[2] = {MakeFixedLayoutLanes(0), MakeFixedLayoutLanes(1)};

// table[k] per lane for k in 0..15; `high` marks the lanes with k above 7.
FLARE_WIDE_INLINE __m256 PickFromSixteen(const float* table, __m256i k, __m256i high)
{
    const __m256 low = _mm256_permutevar8x32_ps(_mm256_load_ps(table), k);
    const __m256 upper = _mm256_permutevar8x32_ps(_mm256_load_ps(table + 8), k);
    return _mm256_blendv_ps(low, upper, _mm256_castsi256_ps(high));
}

// Lanes whose flag byte kByte (0 the lowest) is 0, as the sign bit that the blends read: the
// byte compare gives 0xFF for each clear flag, and the shift moves the flag's byte to the top.
template <int kByte>
FLARE_WIDE_INLINE __m256 FlagClear(__m256i clearBytes)
{
    return _mm256_castsi256_ps(kByte == 3 ? clearBytes : _mm256_slli_epi32(clearBytes, 8 * (3 - kByte)));
}

// A channel clamped to [0, 1] (NaN to 0), times 255 plus 0.5, truncated.
FLARE_WIDE_INLINE __m256i ChannelBytes(__m256 c)
{
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Rows a, b, c, d of pairs of floats for four elements (lane pairs 0, 1 of each 128-bit half)
// into each element's 32 bytes (a, b, c, d), stored at out + element offsets.
FLARE_WIDE_INLINE void StorePairColumns(uint8_t* out, size_t first, size_t second, __m256 a, __m256 b, __m256 c, __m256 d, size_t slot)
{
    const __m256d ab0 = _mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b));
    const __m256d ab1 = _mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b));
    const __m256d cd0 = _mm256_unpacklo_pd(_mm256_castps_pd(c), _mm256_castps_pd(d));
    const __m256d cd1 = _mm256_unpackhi_pd(_mm256_castps_pd(c), _mm256_castps_pd(d));
    // Pair lane 0 of the low half is element `first`, of the high half `first` + 4; pair lane 1
    // `second` and `second` + 4.
    double* base = reinterpret_cast<double*>(out + slot * 32);
    _mm256_storeu_pd(base + first * kQuadBytes / 8, _mm256_permute2f128_pd(ab0, cd0, 0x20));
    _mm256_storeu_pd(base + (first + 4) * kQuadBytes / 8, _mm256_permute2f128_pd(ab0, cd0, 0x31));
    _mm256_storeu_pd(base + second * kQuadBytes / 8, _mm256_permute2f128_pd(ab1, cd1, 0x20));
    _mm256_storeu_pd(base + (second + 4) * kQuadBytes / 8, _mm256_permute2f128_pd(ab1, cd1, 0x31));
}

// Each lane's colour bytes through the linear-space curve, red and blue exchanged afterwards when
// asked. Out of line: its word array would otherwise give every group a realigned stack frame.
[[gnu::noinline]] FLARE_WIDE __m256i LinearLanes(__m256i packed, bool swapRedBlue)
{
    alignas(32) uint32_t words[kWideGroup];
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), packed);
    for (uint32_t& word : words)
    {
        word = LinearBytes(word);
        if (swapRedBlue)
            word = (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | (word >> 16 & 0xFFu);
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
}

// Two fields interleaved into pairs of floats: elements 0, 1 | 4, 5 (low) or 2, 3 | 6, 7 (high).
template <bool kHigh>
FLARE_WIDE_INLINE __m256 Pairs(__m256 a, __m256 b)
{
    return kHigh ? _mm256_unpackhi_ps(a, b) : _mm256_unpacklo_ps(a, b);
}

// The quads of elements 0, 1, 4, 5 (low) or 2, 3, 6, 7 (high). Each element's vertices are the
// pairs (x0 y0)(z c)(u1 v0)(x1 y1) | (z c)(u0 v0)(x2 y2)(z c) | (u0 v1)(x3 y3)(z c)(u1 v1); the
// corners are (cx - a, cy - b), (cx + b, cy - a), (cx + a, cy + b), (cx - b, cy + a).
template <bool kHigh>
FLARE_WIDE_INLINE void WriteHalfOfQuads(uint8_t* out, __m256 cx, __m256 cy, __m256 a, __m256 b, __m256 depth, __m256 colors, __m256 u0, __m256 u1, __m256 v0, __m256 v1)
{
    const __m256 centre = Pairs<kHigh>(cx, cy);
    const __m256 ab = Pairs<kHigh>(a, b);
    const __m256 ba = Pairs<kHigh>(b, a);
    const __m256 xy0 = _mm256_sub_ps(centre, ab);
    const __m256 xy2 = _mm256_add_ps(centre, ab);
    const __m256 plus = _mm256_add_ps(centre, ba), minus = _mm256_sub_ps(centre, ba);
    const __m256 xy1 = _mm256_blend_ps(plus, minus, 0xAA);
    const __m256 xy3 = _mm256_blend_ps(minus, plus, 0xAA);
    const __m256 zc = Pairs<kHigh>(depth, colors);
    const size_t first = kHigh ? 2 : 0;
    StorePairColumns(out, first, first + 1, xy0, zc, Pairs<kHigh>(u1, v0), xy1, 0);
    StorePairColumns(out, first, first + 1, zc, Pairs<kHigh>(u0, v0), xy2, zc, 1);
    StorePairColumns(out, first, first + 1, Pairs<kHigh>(u0, v1), xy3, zc, Pairs<kHigh>(u1, v1), 2);
}

FLARE_WIDE_INLINE void WriteEightScreenQuads(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, const FlareElement* e, uint8_t* out)
{
    // Fields into lanes: each row holds the low (or high) 16 bytes of element i and of i + 4, and a
    // 4 x 4 transpose within each half gives one field of elements 0..3 | 4..7 per vector.
    const float* records = reinterpret_cast<const float*>(e);
    __m256 low[4], high[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
    {
        low[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(records + 8 * i)), _mm_loadu_ps(records + 8 * (i + 4)), 1);
        high[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(records + 8 * i + 4)), _mm_loadu_ps(records + 8 * (i + 4) + 4), 1);
    }
    const __m256 l01 = _mm256_unpacklo_ps(low[0], low[1]), l23 = _mm256_unpacklo_ps(low[2], low[3]);
    const __m256 h01 = _mm256_unpackhi_ps(low[0], low[1]), h23 = _mm256_unpackhi_ps(low[2], low[3]);
    const __m256i image = _mm256_castps_si256(_mm256_shuffle_ps(l01, l23, _MM_SHUFFLE(1, 0, 1, 0)));
    const __m256 position = _mm256_shuffle_ps(l01, l23, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 size = _mm256_shuffle_ps(h01, h23, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 red = _mm256_shuffle_ps(h01, h23, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 m01 = _mm256_unpacklo_ps(high[0], high[1]), m23 = _mm256_unpacklo_ps(high[2], high[3]);
    const __m256 n01 = _mm256_unpackhi_ps(high[0], high[1]), n23 = _mm256_unpackhi_ps(high[2], high[3]);
    const __m256 green = _mm256_shuffle_ps(m01, m23, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 blue = _mm256_shuffle_ps(m01, m23, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 alpha = _mm256_shuffle_ps(n01, n23, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256i flags = _mm256_castps_si256(_mm256_shuffle_ps(n01, n23, _MM_SHUFFLE(3, 2, 3, 2)));

    const __m256 one = _mm256_set1_ps(1.0f);
    // Masks in the sign bit only: every use is a blend or feeds one.
    const __m256i clearFlags = _mm256_cmpeq_epi8(flags, _mm256_setzero_si256());
    const __m256 noLightColor = FlagClear<0>(clearFlags);
    const __m256 noRotate = FlagClear<1>(clearFlags);
    const __m256 noZoom = FlagClear<2>(clearFlags);
    const __m256 noFade = FlagClear<3>(clearFlags);

    // Sizes, extents and centres.
    const __m256 zoom = _mm256_blendv_ps(_mm256_set1_ps(source.intensity), one, noZoom);
    const __m256 depth = _mm256_set1_ps(source.z);
    const __m256 s = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(depth, size), _mm256_set1_ps(0.01f)), zoom);
    const __m256 stretched = _mm256_mul_ps(_mm256_set1_ps(1.4f), s);
    const __m256 a = _mm256_blendv_ps(_mm256_mul_ps(stretched, _mm256_set1_ps(source.dx)), s, noRotate);
    const __m256 b = _mm256_blendv_ps(_mm256_mul_ps(stretched, _mm256_set1_ps(source.dy)), s, noRotate);
    const __m256 k = _mm256_sub_ps(one, position);
    const __m256 cx = _mm256_mul_ps(k, _mm256_set1_ps(source.x));
    const __m256 cy = _mm256_mul_ps(k, _mm256_set1_ps(source.y));

    // Colours: times the source's colour with the light's colour, then times the brightness unless
    // the light's colour is taken without fading.
    const __m256 keepBrightness = _mm256_andnot_ps(noLightColor, noFade);
    const __m256 brightness = _mm256_set1_ps(source.brightness);
    __m256 channels[4] = {red, green, blue, alpha};
    const float* sourceColor = &record.sourceColor.r;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c)
    {
        const __m256 tinted = _mm256_blendv_ps(_mm256_mul_ps(channels[c], _mm256_set1_ps(sourceColor[c])), channels[c], noLightColor);
        channels[c] = _mm256_blendv_ps(_mm256_mul_ps(tinted, brightness), tinted, keepBrightness);
    }
    const bool swapInLanes = record.swapRedBlue && !record.linearColorSpace;
    const __m256i r = ChannelBytes(channels[swapInLanes ? 2 : 0]);
    const __m256i g = ChannelBytes(channels[1]);
    const __m256i bl = ChannelBytes(channels[swapInLanes ? 0 : 2]);
    const __m256i al = ChannelBytes(channels[3]);
    __m256i packed = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)), _mm256_or_si256(_mm256_slli_epi32(bl, 16), _mm256_slli_epi32(al, 24)));
    if (record.linearColorSpace)
        packed = LinearLanes(packed, record.swapRedBlue);
    const __m256 colors = _mm256_castsi256_ps(packed);

    // Atlas cells (x0, x1, y0, y1) and from them (u0, u1, v0, v1) = (x0, x1, 1 - y0, 1 - y1).
    const __m256i cell = _mm256_min_epu32(image, _mm256_set1_epi32(int32_t(atlas.lastImage)));
    alignas(16) float insets[4];
    _mm_store_ps(insets, atlas.insets);
    __m256 edges[4];
    if (atlas.layout == 0 || atlas.layout == 1)
    {
        const FixedLayoutLanes& lanes = kFixedLayoutLanes[atlas.layout];
        const __m256i upper = _mm256_cmpgt_epi32(cell, _mm256_set1_epi32(7));
#pragma GCC unroll 4
        for (int edge = 0; edge < 4; ++edge)
            edges[edge] = _mm256_add_ps(PickFromSixteen(lanes.edges[edge], cell, upper),
                                        _mm256_mul_ps(PickFromSixteen(lanes.inset[edge], cell, upper), _mm256_set1_ps(insets[edge])));
    }
    else
    {
        // The row without a division, as the four-element writer finds it: (k + 0.5) / n in
        // doubles, truncated. Cells stay below 2^24, so signed conversions give the same values.
        const __m256d half = _mm256_set1_pd(0.5), rowsPerImage = _mm256_set1_pd(atlas.rowsPerImage);
        const __m128i rowsLow = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(cell)), half), rowsPerImage));
        const __m128i rowsHigh = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(cell, 1)), half), rowsPerImage));
        const __m256i row = _mm256_inserti128_si256(_mm256_castsi128_si256(rowsLow), rowsHigh, 1);
        const __m256 column = _mm256_cvtepi32_ps(_mm256_sub_epi32(cell, _mm256_mullo_epi32(row, _mm256_set1_epi32(int32_t(atlas.cellsPerRow)))));
        const __m256 rowF = _mm256_cvtepi32_ps(row);
        const __m256 w = _mm256_set1_ps(atlas.cellSize);
        edges[0] = _mm256_add_ps(_mm256_mul_ps(column, w), _mm256_set1_ps(insets[0]));
        edges[1] = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(column, one), w), _mm256_set1_ps(insets[1]));
        edges[2] = _mm256_add_ps(_mm256_mul_ps(rowF, w), _mm256_set1_ps(insets[2]));
        edges[3] = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(rowF, one), w), _mm256_set1_ps(insets[3]));
    }
    const __m256 u0 = edges[0], u1 = edges[1];
    const __m256 v0 = _mm256_sub_ps(one, edges[2]), v1 = _mm256_sub_ps(one, edges[3]);

    WriteHalfOfQuads<false>(out, cx, cy, a, b, depth, colors, u0, u1, v0, v1);
    WriteHalfOfQuads<true>(out, cx, cy, a, b, depth, colors, u0, u1, v0, v1);
}

FLARE_WIDE uint32_t WriteGroupsOfEight(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, uint8_t* out)
{
    const uint32_t groups = record.elementCount / kWideGroup;
    for (uint32_t group = 0; group < groups; ++group)
        WriteEightScreenQuads(record, source, atlas, record.elements + group * kWideGroup, out + group * kWideGroup * kQuadBytes);
    return groups * kWideGroup;
}
}

uint32_t WriteScreenQuadsEightAtATime(const FlareDrawRecord& record, const FlareSource& source, const FlareAtlas& atlas, uint8_t* out)
{
    if (record.elementCount < kWideGroup || !__builtin_cpu_supports("avx2"))
        return 0;
    return WriteGroupsOfEight(record, source, atlas, out);
}
}

#undef FLARE_WIDE_INLINE
#undef FLARE_WIDE
