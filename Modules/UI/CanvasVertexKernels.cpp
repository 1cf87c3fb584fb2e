#include "Modules/UI/CanvasVertexKernels.h"
#include <immintrin.h>
#include <cstddef>
#include <cstring>

// Every lane computes what the general writer computes for it, in the same order of operations
// (the project compiles without floating-point contraction), so the bytes are the same: the
// transform is ((m0 x + m1 y) + m2 z) + m3 per lane, a colour is clamp(source x tint) x 255 + 0.5
// truncated, and the shuffles only move bits.
#define CANVAS_KERNEL_INLINE inline __attribute__((always_inline))
#define CANVAS_KERNEL_AVX2 __attribute__((target("avx2")))

// A named namespace: the module's unity batches put this file beside the general writer.
namespace CanvasKernelDetail
{
const int kLayoutPosition = 0, kLayoutNormal = 1, kLayoutColor = 2, kLayoutUV0 = 3, kLayoutTangent = 7;

// The matrix columns, the tint in the device's byte order and the colour of a mesh without
// colours, once per record.
struct RecordConstants
{
    __m128 c0, c1, c2, c3;
    __m128 tint;
    uint32_t color;
    // The written normal and tangent of a mesh without them (stride 0), for wide layouts.
    __m128 normalOnce, tangentOnce;
};

// Lanes 0..2 of a and lane 0 of b.
CANVAS_KERNEL_INLINE __m128 WithLane3(__m128 a, __m128 b)
{
    const __m128 high = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 2, 2));
    return _mm_shuffle_ps(a, high, _MM_SHUFFLE(2, 0, 1, 0));
}

CANVAS_KERNEL_INLINE __m128 Rotate(const RecordConstants& k, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.c0, x), _mm_mul_ps(k.c1, y)), _mm_mul_ps(k.c2, z));
}

CANVAS_KERNEL_INLINE __m128 TransformPoint(const RecordConstants& k, __m128 p)
{
    return _mm_add_ps(Rotate(k, p), k.c3);
}

// Clamps source x tint to [0, 1] (NaN to 0) and packs value x 255 + 0.5, truncated, as bytes.
CANVAS_KERNEL_INLINE uint32_t TintedBytes(__m128 source, __m128 tint)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(source, tint), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    bytes = _mm_packs_epi32(bytes, bytes);
    bytes = _mm_packus_epi16(bytes, bytes);
    return uint32_t(_mm_cvtsi128_si32(bytes));
}

// Four colour bytes as the values they stand for: byte / 255, red, green and blue through the
// sRGB table in linear space.
template<bool kLinear>
CANVAS_KERNEL_INLINE __m128 ColorValues(const uint8_t* bytes, const CanvasLinearColorTable* srgb)
{
    if (kLinear)
        return _mm_setr_ps(srgb->values[bytes[0]], srgb->values[bytes[1]], srgb->values[bytes[2]], float(bytes[3]) / 255.0f);
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), zero), zero);
    return _mm_div_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(255.0f));
}

// ColorValues for the AVX2 kernels: in linear space alpha's value from the table too, no division.
template<bool kLinear>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m128 ColorValuesAVX2(const uint8_t* bytes, const CanvasLinearColorTable* srgb)
{
    if (kLinear)
        return _mm_setr_ps(srgb->values[bytes[0]], srgb->values[bytes[1]], srgb->values[bytes[2]], srgb->units[bytes[3]]);
    return ColorValues<false>(bytes, srgb);
}

template<bool kLinear>
CANVAS_KERNEL_INLINE uint32_t VertexColor(const CanvasVertexSource& s, const RecordConstants& k, size_t v, const CanvasLinearColorTable* srgb)
{
    return s.color == nullptr ? k.color : TintedBytes(ColorValues<kLinear>(s.color + v * s.colorStride, srgb), k.tint);
}

CANVAS_KERNEL_INLINE __m128 LoadUV(const uint8_t* source)
{
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(source)));
}

CANVAS_KERNEL_INLINE void CopyUV(const uint8_t* source, uint8_t* dst)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)));
}

// The tangent's direction through the matrix, its sign as it is.
CANVAS_KERNEL_INLINE __m128 TangentAt(const RecordConstants& k, const uint8_t* source)
{
    const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(source));
    return WithLane3(Rotate(k, t), _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Normal, extra uv sets and tangent of one vertex, for layouts wider than 24 bytes. Without a
// normal, the position and colour were stored together.
CANVAS_KERNEL_INLINE void WriteExtras(const CanvasVertexSource& s, const RecordConstants& k, const CanvasKernelLayout& plan, size_t v,
                                      __m128 colorLane, uint8_t* dst)
{
    if (plan.normal)
    {
        const __m128 n = s.normalStride == 0 ? k.normalOnce : Rotate(k, _mm_loadu_ps(reinterpret_cast<const float*>(s.normal + v * s.normalStride)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 12), WithLane3(n, colorLane));
    }
    if (plan.uvQuad)
    {
        _mm_storeu_ps(reinterpret_cast<float*>(dst + plan.uv0Offset), _mm_movelh_ps(LoadUV(s.uv[0] + v * s.uvStride[0]), LoadUV(s.uv[1] + v * s.uvStride[1])));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + plan.uv0Offset + 16),
                      _mm_movelh_ps(LoadUV(s.uv[2] + v * s.uvStride[2]), LoadUV(s.uv[3] + v * s.uvStride[3])));
    }
    else
        for (int i = 0; i < plan.extraUVCount; ++i)
        {
            const int set = plan.extraUVSets[i];
            CopyUV(s.uv[set] + v * s.uvStride[set], dst + plan.extraUVOffsets[i]);
        }
    if (plan.tangent)
        _mm_storeu_ps(reinterpret_cast<float*>(dst + plan.tangentOffset), s.tangentStride == 0 ? k.tangentOnce : TangentAt(k, s.tangent + v * s.tangentStride));
}

// Two 24-byte vertices, each given as position and colour in one register and its uv set in the
// low half of another, as three contiguous 16-byte stores.
CANVAS_KERNEL_INLINE void StoreCompactPair(__m128 first, __m128 second, __m128 firstUV, __m128 secondUV, uint8_t* dst)
{
    _mm_storeu_ps(reinterpret_cast<float*>(dst), first);
    _mm_storeu_ps(reinterpret_cast<float*>(dst + 16), _mm_movelh_ps(firstUV, second));
    _mm_storeu_ps(reinterpret_cast<float*>(dst + 32), _mm_shuffle_ps(second, secondUV, _MM_SHUFFLE(1, 0, 3, 2)));
}

template<bool kLinear, bool kExtras>
CANVAS_KERNEL_INLINE void WriteOneVertex(const CanvasVertexSource& s, const RecordConstants& k, const CanvasKernelLayout& plan, size_t v,
                                         const CanvasLinearColorTable* srgb, uint8_t* dst)
{
    const __m128 p = TransformPoint(k, _mm_loadu_ps(reinterpret_cast<const float*>(s.position + v * s.positionStride)));
    const __m128 colorLane = _mm_castsi128_ps(_mm_cvtsi32_si128(int(VertexColor<kLinear>(s, k, v, srgb))));
    // The position's fourth lane is overwritten by the normal or the colour that follows it.
    _mm_storeu_ps(reinterpret_cast<float*>(dst), kExtras && plan.normal ? p : WithLane3(p, colorLane));
    if (!kExtras || !plan.uvQuad)
        CopyUV(s.uv[0] + v * s.uvStride[0], dst + plan.uv0Offset);
    if (kExtras)
        WriteExtras(s, k, plan, v, colorLane, dst);
}

CANVAS_KERNEL_INLINE RecordConstants MakeConstants(const UI::ElementDrawRecord& record, bool bgra)
{
    RecordConstants k;
    const float* m = record.matrix.m_Data;
    k.c0 = _mm_loadu_ps(m);
    k.c1 = _mm_loadu_ps(m + 4);
    k.c2 = _mm_loadu_ps(m + 8);
    k.c3 = _mm_loadu_ps(m + 12);
    static_assert(sizeof(ColorRGBAf) == 16, "r, g, b, a as one lane set");
    const __m128 rgba = _mm_loadu_ps(&record.color.r);
    k.tint = bgra ? _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(3, 0, 1, 2)) : rgba;
    // A mesh without colours reads white: 1 in both colour spaces.
    k.color = TintedBytes(_mm_set1_ps(1.0f), k.tint);
    return k;
}

template<bool kLinear, bool kBGRA, bool kExtras>
CANVAS_KERNEL_INLINE void WriteVerticesSSE2(const CanvasVertexSource& s, const UI::ElementDrawRecord& record, const CanvasKernelLayout& plan, const CanvasLinearColorTable* srgb,
                       uint8_t* dst)
{
    RecordConstants k = MakeConstants(record, kBGRA);
    // Read only from the defaults: a mesh's own channel may have no vertex to read.
    k.normalOnce = kExtras && s.normalStride == 0 ? Rotate(k, _mm_loadu_ps(reinterpret_cast<const float*>(s.normal))) : _mm_setzero_ps();
    k.tangentOnce = kExtras && s.tangentStride == 0 ? TangentAt(k, s.tangent) : _mm_setzero_ps();
    size_t v = record.firstVertex;
    const size_t end = v + record.vertexCount;
    if (!kExtras)
    {
        const uint8_t* const position = s.position;
        const size_t positionStride = s.positionStride;
        const uint8_t* const uv0 = s.uv[0];
        const size_t uv0Stride = s.uvStride[0];
        for (; v + 2 <= end; v += 2, dst += 48)
        {
            const __m128 p0 = TransformPoint(k, _mm_loadu_ps(reinterpret_cast<const float*>(position + v * positionStride)));
            const __m128 p1 = TransformPoint(k, _mm_loadu_ps(reinterpret_cast<const float*>(position + (v + 1) * positionStride)));
            const __m128 c0 = _mm_castsi128_ps(_mm_cvtsi32_si128(int(VertexColor<kLinear>(s, k, v, srgb))));
            const __m128 c1 = _mm_castsi128_ps(_mm_cvtsi32_si128(int(VertexColor<kLinear>(s, k, v + 1, srgb))));
            StoreCompactPair(WithLane3(p0, c0), WithLane3(p1, c1), LoadUV(uv0 + v * uv0Stride), LoadUV(uv0 + (v + 1) * uv0Stride), dst);
        }
    }
    for (; v < end; ++v, dst += plan.stride)
        WriteOneVertex<kLinear, kExtras>(s, k, plan, v, srgb, dst);
}

// Two vertices per step: lanes 0..3 the first, 4..7 the second.
struct PairConstants
{
    __m256 c0, c1, c2, c3, tint;
};

// What a record's tint lets the colour path skip: everything (white), the clamp (every lane in
// [0, 1]), or nothing. Chosen once per record where the record is long enough to repay the test:
// in the 24-byte quad loop it costs more than the tint chain it saves, the registers of a second
// loop body included, so quads there take the chain whatever their tint.
const int kAnyTint = 0, kUnitTint = 1, kWhiteTint = 2;

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE bool IsUnitTint(const ColorRGBAf& tint)
{
    const __m128 t = _mm_loadu_ps(&tint.r);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(t, _mm_setzero_ps()), _mm_cmple_ps(t, _mm_set1_ps(1.0f)))) == 0xF;
}

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE bool IsWhite(const ColorRGBAf& tint)
{
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&tint.r), _mm_set1_ps(1.0f))) == 0xF;
}

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE int TintKind(const ColorRGBAf& tint)
{
    return IsWhite(tint) ? kWhiteTint : IsUnitTint(tint) ? kUnitTint : kAnyTint;
}

// A colour under a white tint, without the chain: in gamma space byte / 255 x 255 + 0.5 truncates
// back to the byte, in linear space each of red, green and blue takes its byte from the table, and
// alpha is kept (the tests hold this to the chain for every byte value).
template<bool kLinear>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE uint32_t WhiteTintedBytes(const uint8_t* bytes, const CanvasLinearColorTable* srgb)
{
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    if (!kLinear)
        return word;
    const uint32_t (&table)[3][256] = srgb->whiteWords;
    return table[0][word & 0xFF] | table[1][(word >> 8) & 0xFF] | table[2][(word >> 16) & 0xFF] | (word & 0xFF000000u);
}

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m256 LoadPair(const uint8_t* a, const uint8_t* b)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(a))), _mm_loadu_ps(reinterpret_cast<const float*>(b)), 1);
}

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m256 RotatePair(const PairConstants& k, __m256 v)
{
    const __m256 x = _mm256_permute_ps(v, 0x00);
    const __m256 y = _mm256_permute_ps(v, 0x55);
    const __m256 z = _mm256_permute_ps(v, 0xAA);
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.c0, x), _mm256_mul_ps(k.c1, y)), _mm256_mul_ps(k.c2, z));
}

// The values two vertices' colour bytes stand for, before the tint: lanes 0..3 the first, 4..7 the
// second.
template<bool kLinear>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m256 PairValues(const uint8_t* color, size_t colorStride, size_t v, const CanvasLinearColorTable* srgb)
{
    if (kLinear)
    {
        // Eight table reads cost less than a gather of the eight lanes.
        const uint8_t* a = color + v * colorStride;
        const uint8_t* b = a + colorStride;
        const __m128 first = _mm_setr_ps(srgb->values[a[0]], srgb->values[a[1]], srgb->values[a[2]], srgb->units[a[3]]);
        const __m128 second = _mm_setr_ps(srgb->values[b[0]], srgb->values[b[1]], srgb->values[b[2]], srgb->units[b[3]]);
        return _mm256_insertf128_ps(_mm256_castps128_ps256(first), second, 1);
    }
    uint32_t words[2];
    std::memcpy(&words[0], color + v * colorStride, 4);
    std::memcpy(&words[1], color + (v + 1) * colorStride, 4);
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_set_epi32(0, 0, int(words[1]), int(words[0])));
    return _mm256_div_ps(_mm256_cvtepi32_ps(lanes), _mm256_set1_ps(255.0f));
}

// Two vertices' source values under the record's tint, as bytes: each half repeats its vertex's
// four bytes in every 32-bit lane.
template<int kTint>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m256 TintedPairBytes(__m256 values, __m256 tint)
{
    // Every value lies in [0, 1], so under a tint in [0, 1] the product does too.
    __m256 clamped = _mm256_mul_ps(values, tint);
    if (kTint != kUnitTint)
        clamped = _mm256_min_ps(_mm256_max_ps(clamped, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    __m256i bytes = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
    bytes = _mm256_packs_epi32(bytes, bytes);
    bytes = _mm256_packus_epi16(bytes, bytes);
    return _mm256_castsi256_ps(bytes);
}

// The colours of two vertices, as lanes 3 and 7.
template<bool kLinear, int kTint>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m256 PairColors(const uint8_t* color, size_t colorStride, const PairConstants& k, size_t v, const CanvasLinearColorTable* srgb)
{
    if (kTint == kWhiteTint)
    {
        const __m128i first = _mm_set1_epi32(int(WhiteTintedBytes<kLinear>(color + v * colorStride, srgb)));
        const __m128i second = _mm_set1_epi32(int(WhiteTintedBytes<kLinear>(color + (v + 1) * colorStride, srgb)));
        return _mm256_castsi256_ps(_mm256_setr_m128i(first, second));
    }
    return TintedPairBytes<kTint>(PairValues<kLinear>(color, colorStride, v, srgb), k.tint);
}

// The record's matrix and tint in both halves, and the bytes a mesh without colours writes.
template<bool kBGRA, bool kConstColor>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE PairConstants MakePairConstants(const UI::ElementDrawRecord& r, __m256& constColor)
{
    PairConstants k;
    const __m128* columns = reinterpret_cast<const __m128*>(r.matrix.m_Data);
    k.c0 = _mm256_broadcast_ps(columns);
    k.c1 = _mm256_broadcast_ps(columns + 1);
    k.c2 = _mm256_broadcast_ps(columns + 2);
    k.c3 = _mm256_broadcast_ps(columns + 3);
    const __m256 rgba = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&r.color.r));
    k.tint = kBGRA ? _mm256_permute_ps(rgba, _MM_SHUFFLE(3, 0, 1, 2)) : rgba;
    constColor = _mm256_setzero_ps();
    if (kConstColor)
    {
        // A mesh without colours reads white: 1 in both colour spaces, so the bytes are the
        // tint's own.
        const __m256 one = _mm256_set1_ps(1.0f);
        const __m256 clamped = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(one, k.tint), _mm256_setzero_ps()), one);
        __m256i bytes = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        bytes = _mm256_packs_epi32(bytes, bytes);
        constColor = _mm256_castsi256_ps(_mm256_packus_epi16(bytes, bytes));
    }
    return k;
}

// Two vertices from their position, uv and colour sources, at dst.
template<bool kLinear, bool kConstColor, int kTint>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WriteCompactPairAVX2(const PairConstants& k, __m256 constColor, const uint8_t* p, size_t positionStride,
                                                                  const uint8_t* u, size_t uv0Stride, const uint8_t* c, size_t colorStride,
                                                                  const CanvasLinearColorTable* srgb, uint8_t* dst)
{
    const __m256 pair = _mm256_add_ps(RotatePair(k, LoadPair(p, p + positionStride)), k.c3);
    // Named first: clang's blend is a macro, and the template's comma would split its arguments.
    const __m256 colors = kConstColor ? constColor : PairColors<kLinear, kTint>(c, colorStride, k, 0, srgb);
    const __m256 both = _mm256_blend_ps(pair, colors, 0x88);
    StoreCompactPair(_mm256_castps256_ps128(both), _mm256_extractf128_ps(both, 1), LoadUV(u), LoadUV(u + uv0Stride), dst);
}

// The four vertices of a quad in the 24-byte layout.
template<bool kLinear, bool kConstColor, int kTint>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WriteCompactQuadAVX2(const PairConstants& k, __m256 constColor, const uint8_t* p, size_t positionStride,
                                                                  const uint8_t* u, size_t uv0Stride, const uint8_t* c, size_t colorStride,
                                                                  const CanvasLinearColorTable* srgb, uint8_t* dst)
{
    WriteCompactPairAVX2<kLinear, kConstColor, kTint>(k, constColor, p, positionStride, u, uv0Stride, c, colorStride, srgb, dst);
    WriteCompactPairAVX2<kLinear, kConstColor, kTint>(k, constColor, p + 2 * positionStride, positionStride, u + 2 * uv0Stride, uv0Stride,
                                                      kConstColor ? c : c + 2 * colorStride, colorStride, srgb, dst + 48);
}

// One record's vertices in the 24-byte layout, two per step, from the mesh's channels.
template<bool kLinear, bool kBGRA, bool kConstColor, int kTint>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WriteCompactRecordAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord& r, const CanvasKernelLayout& plan,
                                                                   const CanvasLinearColorTable* srgb, uint8_t* dst)
{
    __m256 constColor;
    const PairConstants k = MakePairConstants<kBGRA, kConstColor>(r, constColor);
    const size_t first = r.firstVertex;
    const size_t positionStride = s.positionStride, colorStride = s.colorStride, uv0Stride = s.uvStride[0];
    const uint8_t* p = s.position + first * positionStride;
    const uint8_t* u = s.uv[0] + first * uv0Stride;
    const uint8_t* c = kConstColor ? nullptr : s.color + first * colorStride;
    uint32_t left = r.vertexCount;
    for (; left >= 2; left -= 2, dst += 48)
    {
        WriteCompactPairAVX2<kLinear, kConstColor, kTint>(k, constColor, p, positionStride, u, uv0Stride, c, colorStride, srgb, dst);
        p += 2 * positionStride;
        u += 2 * uv0Stride;
        if (!kConstColor)
            c += 2 * colorStride;
    }
    // An odd last vertex; the record's constants are worked out again only for it.
    if (left != 0)
        WriteOneVertex<kLinear, false>(s, MakeConstants(r, kBGRA), plan, first + r.vertexCount - 1, srgb, dst);
}

// A record the run's quick loop leaves: skipped, the end of the run (another mesh, or no room),
// or written with the general index writer. False when the run ends at it.
template<bool kLinear, bool kBGRA, bool kConstColor, bool kExtras>
CANVAS_KERNEL_AVX2 __attribute__((noinline)) bool WriteRecordApartAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord& r, const CanvasKernelLayout& plan,
                                                                        const CanvasLinearColorTable* srgb, const SharedMeshData* mesh, CanvasGeometryCursor& cursor)
{
    if (!r.drawn || r.meshData == nullptr)
        return true;
    if (r.meshData != mesh)
        return false;
    if (!CanvasRecordFits(cursor.vertexCursor, cursor.indexCursor, cursor, r))
    {
        cursor.full = true;
        return false;
    }
    uint8_t* const dst = cursor.vertices + size_t(cursor.vertexCursor) * plan.stride;
    if (kExtras)
        WriteVerticesSSE2<kLinear, kBGRA, true>(s, r, plan, srgb, dst);
    else if (kConstColor)
        WriteCompactRecordAVX2<kLinear, kBGRA, kConstColor, kAnyTint>(s, r, plan, srgb, dst);
    else
        switch (TintKind(r.color))
        {
            case kWhiteTint: WriteCompactRecordAVX2<kLinear, kBGRA, kConstColor, kWhiteTint>(s, r, plan, srgb, dst); break;
            case kUnitTint: WriteCompactRecordAVX2<kLinear, kBGRA, kConstColor, kUnitTint>(s, r, plan, srgb, dst); break;
            default: WriteCompactRecordAVX2<kLinear, kBGRA, kConstColor, kAnyTint>(s, r, plan, srgb, dst); break;
        }
    WriteCanvasRecordIndices(r, cursor.vertexCursor, cursor.indices + cursor.indexCursor);
    cursor.vertexCursor += r.vertexCount;
    cursor.indexCursor += r.indexCount;
    return true;
}

// The quick loops take quads, the common piece: records of the run's mesh that are drawn and
// fit, with 4 vertices in the 16-bit range and 4 to 8 indices within the mesh's. The room is
// checked once for the loop (see QuickQuadsEnd).
CANVAS_KERNEL_INLINE bool IsQuickQuadShape(const UI::ElementDrawRecord& r, size_t meshIndexCount)
{
    const size_t indexCount = r.indexCount;
    return r.vertexCount == 4 && indexCount - 4 <= 4 && r.firstIndexByte / 2 + indexCount <= meshIndexCount && r.firstVertex <= 65536 - 4;
}

// The end of the records from i on whose vertices and indices surely fit, were they all quads of
// at most 8 indices. With buffers sized exactly, the few quads past it go apart, where their room
// is checked, and the loop starts again with a new end.
CANVAS_KERNEL_INLINE int32_t QuickQuadsEnd(int32_t i, int32_t count, size_t vertexCursor, size_t vertexCapacity, size_t indexCursor, size_t indexCapacity)
{
    const size_t vertexRoom = vertexCapacity > vertexCursor ? (vertexCapacity - vertexCursor) / 4 : 0;
    const size_t indexRoom = indexCapacity > indexCursor ? (indexCapacity - indexCursor) / 8 : 0;
    const size_t room = vertexRoom < indexRoom ? vertexRoom : indexRoom;
    return room < size_t(count - i) ? i + int32_t(room) : count;
}

// A record's first vertex, vertex count, first index byte and index count, side by side: quads
// drawing the same piece of the run's mesh (renderers sharing one quad mesh) have the same bits,
// and so the same checks' answers and the same index offsets.
static_assert(offsetof(UI::ElementDrawRecord, vertexCount) == offsetof(UI::ElementDrawRecord, firstVertex) + 4 &&
                  offsetof(UI::ElementDrawRecord, firstIndexByte) == offsetof(UI::ElementDrawRecord, firstVertex) + 8 &&
                  offsetof(UI::ElementDrawRecord, indexCount) == offsetof(UI::ElementDrawRecord, firstVertex) + 12,
              "the four counts of a record as one 16-byte load");

CANVAS_KERNEL_INLINE __m128i LoadQuadShape(const UI::ElementDrawRecord& r)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r.firstVertex));
}

// The last quick quad's shape and its indices' offsets from the record's first vertex (a bad
// index at 0), the first four in the low half and the last four in the high half. The shape
// starts as one no quad has (no vertices), so the first quad works its offsets out.
struct QuickQuadIndices
{
    __m128i shape = _mm_setzero_si128();
    __m128i offsets = _mm_setzero_si128();

    // False when the quad's shape does not take the quick loop; otherwise its offsets are ready.
    CANVAS_KERNEL_INLINE bool Take(const UI::ElementDrawRecord& r, const uint16_t* meshIndices, size_t meshIndexCount)
    {
        const __m128i quadShape = LoadQuadShape(r);
        if (__builtin_expect(_mm_movemask_epi8(_mm_cmpeq_epi32(quadShape, shape)) == 0xFFFF, 1))
            return true;
        if (!IsQuickQuadShape(r, meshIndexCount))
            return false;
        shape = quadShape;
        const uint16_t* source = meshIndices + r.firstIndexByte / 2;
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + r.indexCount - 4));
        offsets = RebaseIndexLanes(_mm_unpacklo_epi64(head, tail), _mm_set1_epi16(int16_t(uint16_t(r.firstVertex))), _mm_set1_epi16(3), _mm_setzero_si128());
        return true;
    }

    // The quad's indices for its vertices at vertexCursor: what RebaseShortCanvasIndices writes.
    CANVAS_KERNEL_INLINE void Write(const UI::ElementDrawRecord& r, size_t vertexCursor, uint16_t* out) const
    {
        const __m128i both = _mm_add_epi16(offsets, _mm_set1_epi16(int16_t(uint16_t(vertexCursor - r.subBatchFirstVertex))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), both);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r.indexCount - 4), _mm_unpackhi_epi64(both, both));
    }
};

// One quad of the 76-byte layout (every extra channel), vertex by vertex with the offsets fixed.
// Each vertex is what WriteOneVertex writes for the layout.
// With kGiven the four colour words are given, worked out before for the same tint and sources.
template<bool kLinear, bool kBGRA, bool kConstColor, bool kWhite, bool kGiven = false>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WriteFullQuadAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord& r, const CanvasLinearColorTable* srgb, uint8_t* dst,
                                                               const uint32_t* given = nullptr)
{
    const RecordConstants k = MakeConstants(r, kBGRA);
    // Read only from the defaults: a mesh's own channel may have no vertex to read.
    const bool constNormal = s.normalStride == 0, constTangent = s.tangentStride == 0;
    const __m128 normalOnce = constNormal ? Rotate(k, _mm_loadu_ps(reinterpret_cast<const float*>(s.normal))) : _mm_setzero_ps();
    const __m128 tangentOnce = constTangent ? TangentAt(k, s.tangent) : _mm_setzero_ps();
    const size_t first = r.firstVertex;
    const uint8_t* position = s.position + first * s.positionStride;
    const uint8_t* normal = s.normal + first * s.normalStride;
    const uint8_t* color = kConstColor ? nullptr : s.color + first * s.colorStride;
    const uint8_t* uv0 = s.uv[0] + first * s.uvStride[0];
    const uint8_t* uv1 = s.uv[1] + first * s.uvStride[1];
    const uint8_t* uv2 = s.uv[2] + first * s.uvStride[2];
    const uint8_t* uv3 = s.uv[3] + first * s.uvStride[3];
    const uint8_t* tangent = s.tangent + first * s.tangentStride;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j, dst += 76)
    {
        const __m128 p = TransformPoint(k, _mm_loadu_ps(reinterpret_cast<const float*>(position)));
        const uint32_t bytes = kConstColor ? k.color
                               : kGiven    ? given[j]
                               : kWhite    ? WhiteTintedBytes<kLinear>(color, srgb)
                                           : TintedBytes(ColorValuesAVX2<kLinear>(color, srgb), k.tint);
        const __m128 colorLane = _mm_castsi128_ps(_mm_cvtsi32_si128(int(bytes)));
        const __m128 n = constNormal ? normalOnce : Rotate(k, _mm_loadu_ps(reinterpret_cast<const float*>(normal)));
        // The position's fourth lane is overwritten by the normal that follows it.
        _mm_storeu_ps(reinterpret_cast<float*>(dst), p);
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 12), WithLane3(n, colorLane));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 28), _mm_movelh_ps(LoadUV(uv0), LoadUV(uv1)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 44), _mm_movelh_ps(LoadUV(uv2), LoadUV(uv3)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 60), constTangent ? tangentOnce : TangentAt(k, tangent));
        position += s.positionStride;
        normal += s.normalStride;
        if (!kConstColor)
            color += s.colorStride;
        uv0 += s.uvStride[0];
        uv1 += s.uvStride[1];
        uv2 += s.uvStride[2];
        uv3 += s.uvStride[3];
        tangent += s.tangentStride;
    }
}

// Where the quick loop stands, handed to the loop for quads it refuses and back.
struct QuadStretch
{
    const UI::ElementDrawRecord* r;
    const UI::ElementDrawRecord* end;
    const SharedMeshData* mesh;
    const uint16_t* meshIndices;
    size_t meshIndexCount;
    QuickQuadIndices quadIndices;
    size_t vertexCursor;
    uint8_t* dst;
    uint16_t* out;
};

// The records of one mesh: quads in a quick loop that calls nothing, so that what stays the same
// along the run stays in registers, and any other record apart. writeQuad(record, dst) writes a
// quad's vertices, or answers false for work whose registers, inside the quick loop, would push
// what it keeps there onto the stack. From such a quad on, writeRefused(stretch) writes quads in
// a loop of its own, out of line so that it has the registers to itself, up to the first quad
// writeQuad would take, and moves the stretch past them; then the first loop takes over again.
template<bool kLinear, bool kBGRA, bool kConstColor, bool kExtras, class WriteQuad, class WriteRefused>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE int32_t WriteQuadRunAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord* records, int32_t i, int32_t count,
                                                                 const CanvasKernelLayout& plan, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor,
                                                                 WriteQuad writeQuad, WriteRefused writeRefused)
{
    const size_t stride = kExtras ? 76 : 24;
    const SharedMeshData* const mesh = records[i].meshData;
    const uint16_t* const meshIndices = mesh->GetIndices();
    const size_t meshIndexCount = mesh->GetIndexCount();
    const size_t vertexCapacity = cursor.vertexCapacity;
    uint8_t* const vertices = cursor.vertices;
    uint16_t* const indices = cursor.indices;
    const size_t indexCapacity = cursor.indexCapacity;
    size_t vertexCursor = cursor.vertexCursor;
    uint16_t* out = indices + cursor.indexCursor;
    QuickQuadIndices quadIndices;
    // A quad the quick loops take: of the run's mesh, drawn and of a quick shape.
    auto isQuick = [&](const UI::ElementDrawRecord& r) __attribute__((always_inline)) {
        return quadIndices.Take(r, meshIndices, meshIndexCount) && r.meshData == mesh && r.drawn;
    };
    for (;;)
    {
        bool refused = false;
        // Past quickEnd a record may not fit: it goes apart, where that is checked.
        const UI::ElementDrawRecord* r = records + i;
        const UI::ElementDrawRecord* const quickEnd = records + QuickQuadsEnd(i, count, vertexCursor, vertexCapacity, size_t(out - indices), indexCapacity);
        uint8_t* dst = vertices + vertexCursor * stride;
        for (; r != quickEnd; ++r)
        {
            if (__builtin_expect(!isQuick(*r), 0))
                break;
            if (__builtin_expect(!writeQuad(*r, dst), 0))
            {
                refused = true;
                break;
            }
            quadIndices.Write(*r, vertexCursor, out);
            vertexCursor += 4;
            dst += 4 * stride;
            out += r->indexCount;
        }
        if (refused)
        {
            QuadStretch stretch{r, quickEnd, mesh, meshIndices, meshIndexCount, quadIndices, vertexCursor, dst, out};
            writeRefused(stretch);
            quadIndices = stretch.quadIndices;
            vertexCursor = stretch.vertexCursor;
            out = stretch.out;
            i = int32_t(stretch.r - records);
            continue;
        }
        i = int32_t(r - records);
        cursor.vertexCursor = uint32_t(vertexCursor);
        cursor.indexCursor = uint32_t(out - indices);
        if (i == count || !WriteRecordApartAVX2<kLinear, kBGRA, kConstColor, kExtras>(s, records[i], plan, srgb, mesh, cursor))
            return i;
        ++i;
        vertexCursor = cursor.vertexCursor;
        out = indices + cursor.indexCursor;
    }
}

CANVAS_KERNEL_INLINE int LoadColorWord(const uint8_t* color)
{
    uint32_t word;
    std::memcpy(&word, color, 4);
    return int(word);
}

CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE __m128i LoadQuadColors(const uint8_t* color, size_t colorStride)
{
    // Inserted lane by lane: four narrow stores read back as one wide load would stall.
    __m128i words = _mm_cvtsi32_si128(LoadColorWord(color));
    words = _mm_insert_epi32(words, LoadColorWord(color + colorStride), 1);
    words = _mm_insert_epi32(words, LoadColorWord(color + 2 * colorStride), 2);
    return _mm_insert_epi32(words, LoadColorWord(color + 3 * colorStride), 3);
}

// A quad's colour bytes are a function of its four source colours and its record's tint alone,
// and quads often repeat both (renderers of one colour under one tint, or one mesh drawn by many
// renderers): a quad whose tint and source colours have the bits of the last quad worked out
// takes that quad's bytes instead of the chain.
struct QuadColorKey
{
    __m128i tint, sources;
    bool valid;
    // Where in the run's mesh the sources were read, while this run lasts: the same vertices of
    // one mesh hold the same colours, so there only the tint is compared.
    const uint8_t* at;

    // True when the quad at color under tint has the key's bits; otherwise the key becomes the
    // quad's, for the caller to work its colours out.
    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE bool Matches(const uint8_t* color, size_t colorStride, __m128i quadTint)
    {
        if (color == at && _mm_movemask_epi8(_mm_cmpeq_epi32(quadTint, tint)) == 0xFFFF)
            return true;
        const __m128i quadSources = LoadQuadColors(color, colorStride);
        const bool same = valid && _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(quadTint, tint), _mm_cmpeq_epi32(quadSources, sources))) == 0xFFFF;
        tint = quadTint;
        sources = quadSources;
        valid = true;
        at = color;
        return same;
    }
};

// The 24-byte loop's key, the values its sources stand for and its written colours, kept in the
// cursor from run to run of one call. A quad with the key's sources under another tint (renderers
// of one mesh tinted one by one) takes the kept values through the tint chain alone, without the
// reads that work them out. The values stay in the cursor, not in registers: only a new tint
// reads them, and quads whose every source is new would otherwise lose two registers to them.
struct QuadColorMemo
{
    QuadColorKey key;
    float* values;
    __m256 first, second;

    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE explicit QuadColorMemo(CanvasGeometryCursor::QuadColors& kept)
        : key{_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.tint)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept.sources)), kept.valid, nullptr},
          values(kept.values), first(_mm256_loadu_ps(kept.written)), second(_mm256_loadu_ps(kept.written + 8))
    {
    }

    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void Keep(CanvasGeometryCursor::QuadColors& kept) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept.tint), key.tint);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kept.sources), key.sources);
        _mm256_storeu_ps(kept.written, first);
        _mm256_storeu_ps(kept.written + 8, second);
        kept.valid = key.valid;
    }

    // False when the quad's sources are not the key's: its values must be read (WorkOut), and its
    // sources' bits are left in `read`.
    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE bool TakeKept(const uint8_t* color, size_t colorStride, __m128i quadTint, __m256 tint, __m128i& read)
    {
        if (color != key.at)
        {
            read = LoadQuadColors(color, colorStride);
            if (!key.valid || _mm_movemask_epi8(_mm_cmpeq_epi32(read, key.sources)) != 0xFFFF)
                return false;
            key.at = color;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(quadTint, key.tint)) != 0xFFFF)
        {
            key.tint = quadTint;
            first = TintedPairBytes<kAnyTint>(_mm256_loadu_ps(values), tint);
            second = TintedPairBytes<kAnyTint>(_mm256_loadu_ps(values + 8), tint);
        }
        return true;
    }

    // Works the colours out of the quad's sources, whose bits TakeKept read; the key becomes the
    // quad's.
    template<bool kLinear>
    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WorkOut(const uint8_t* color, size_t colorStride, __m128i quadTint, __m256 tint, __m128i read,
                                                         const CanvasLinearColorTable* srgb)
    {
        key.tint = quadTint;
        key.sources = read;
        key.valid = true;
        key.at = color;
        const __m256 firstValues = PairValues<kLinear>(color, colorStride, 0, srgb);
        const __m256 secondValues = PairValues<kLinear>(color, colorStride, 2, srgb);
        _mm256_storeu_ps(values, firstValues);
        _mm256_storeu_ps(values + 8, secondValues);
        first = TintedPairBytes<kAnyTint>(firstValues, tint);
        second = TintedPairBytes<kAnyTint>(secondValues, tint);
    }
};

// A quad's source positions spread for the transform: each coordinate of each of its two pairs of
// vertices in every lane of its half. Quads drawing the same vertices of the run's mesh (renderers
// sharing one quad mesh) spread the same positions, so the last quad's are kept, in memory: the
// transform reads them as operands of its multiplications, without the loads and shuffles.
struct QuadPositionSpread
{
    alignas(32) float lanes[2][3][8] = {};
    const uint8_t* at = nullptr;

    CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void Take(const uint8_t* p, size_t positionStride)
    {
        if (__builtin_expect(p == at, 1))
            return;
        at = p;
        for (int pair = 0; pair < 2; ++pair)
        {
            const __m256 v = LoadPair(p + size_t(2 * pair) * positionStride, p + size_t(2 * pair + 1) * positionStride);
            _mm256_store_ps(lanes[pair][0], _mm256_permute_ps(v, 0x00));
            _mm256_store_ps(lanes[pair][1], _mm256_permute_ps(v, 0x55));
            _mm256_store_ps(lanes[pair][2], _mm256_permute_ps(v, 0xAA));
        }
    }
};

// Two vertices of a quad in the 24-byte layout from its spread positions: what
// WriteCompactPairAVX2 writes for them.
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE void WriteSpreadPairAVX2(const PairConstants& k, __m256 colors, const QuadPositionSpread& spread, int pair, const uint8_t* u,
                                                                 size_t uv0Stride, uint8_t* dst)
{
    const __m256 rotated = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.c0, _mm256_load_ps(spread.lanes[pair][0])), _mm256_mul_ps(k.c1, _mm256_load_ps(spread.lanes[pair][1]))),
                                         _mm256_mul_ps(k.c2, _mm256_load_ps(spread.lanes[pair][2])));
    const __m256 both = _mm256_blend_ps(_mm256_add_ps(rotated, k.c3), colors, 0x88);
    StoreCompactPair(_mm256_castps256_ps128(both), _mm256_extractf128_ps(both, 1), LoadUV(u), LoadUV(u + uv0Stride), dst);
}

// What the loop for quads with new colours works on, behind one pointer.
struct NewColorQuads
{
    struct
    {
        const uint8_t* position;
        size_t positionStride;
        const uint8_t* color;
        size_t colorStride;
        const uint8_t* uv0;
        size_t uv0Stride;
        const CanvasLinearColorTable* srgb;
    } channels;
    QuadStretch stretch;
    QuadColorMemo memo;
};

// Quads of the 24-byte layout from one the quick loop refused (its sources are new) up to and
// including the first whose colours the memo holds. Out of line, with the state in locals no
// store reaches, so the table reads keep their registers. The positions are read straight: a quad
// with new sources draws vertices of its own, so the kept spread positions would not serve it.
template<bool kLinear, bool kBGRA>
CANVAS_KERNEL_AVX2 __attribute__((noinline)) void WriteNewColorQuadsAVX2(NewColorQuads& job)
{
    const auto c = job.channels;
    const QuadStretch at = job.stretch;
    QuadColorMemo memo = job.memo;
    // The kept values on the stack while the loop runs: reached from the stack pointer, they
    // leave their pointer's register to the table reads.
    float* const keptValues = memo.values;
    alignas(32) float values[16];
    std::memcpy(values, keptValues, sizeof values);
    memo.values = values;
    QuickQuadIndices quadIndices = at.quadIndices;
    const UI::ElementDrawRecord* r = at.r;
    size_t vertexCursor = at.vertexCursor;
    uint8_t* dst = at.dst;
    uint16_t* out = at.out;
    for (; r != at.end; ++r)
    {
        if (!quadIndices.Take(*r, at.meshIndices, at.meshIndexCount) || r->meshData != at.mesh || !r->drawn)
            break;
        __m256 unused;
        const PairConstants k = MakePairConstants<kBGRA, false>(*r, unused);
        const size_t first = r->firstVertex;
        const uint8_t* color = c.color + first * c.colorStride;
        const __m128i quadTint = _mm_castps_si128(_mm_loadu_ps(&r->color.r));
        __m128i read = _mm_setzero_si128();
        const bool taken = memo.TakeKept(color, c.colorStride, quadTint, k.tint, read);
        if (!taken)
            memo.template WorkOut<kLinear>(color, c.colorStride, quadTint, k.tint, read, c.srgb);
        const uint8_t* p = c.position + first * c.positionStride;
        const uint8_t* u = c.uv0 + first * c.uv0Stride;
        // Given colours: the pair writer's constant-colour form takes the memo's.
        WriteCompactPairAVX2<kLinear, true, kAnyTint>(k, memo.first, p, c.positionStride, u, c.uv0Stride, nullptr, 0, c.srgb, dst);
        WriteCompactPairAVX2<kLinear, true, kAnyTint>(k, memo.second, p + 2 * c.positionStride, c.positionStride, u + 2 * c.uv0Stride, c.uv0Stride, nullptr, 0,
                                                      c.srgb, dst + 48);
        quadIndices.Write(*r, vertexCursor, out);
        vertexCursor += 4;
        dst += 96;
        out += r->indexCount;
        if (taken)
        {
            ++r;
            break;
        }
    }
    job.stretch.r = r;
    job.stretch.quadIndices = quadIndices;
    job.stretch.vertexCursor = vertexCursor;
    job.stretch.dst = dst;
    job.stretch.out = out;
    std::memcpy(keptValues, values, sizeof values);
    memo.values = keptValues;
    job.memo = memo;
}

// The records of one mesh in the 24-byte layout, the channels read into locals once.
template<bool kLinear, bool kBGRA, bool kConstColor>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE int32_t WriteCompactRunAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord* records, int32_t i, int32_t count,
                                                                    const CanvasKernelLayout& plan, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor)
{
    const uint8_t* const position = s.position;
    const size_t positionStride = s.positionStride;
    const uint8_t* const color = s.color;
    const size_t colorStride = s.colorStride;
    const uint8_t* const uv0 = s.uv[0];
    const size_t uv0Stride = s.uvStride[0];
    QuadColorMemo memo(cursor.lastQuadColors);
    QuadPositionSpread spread;
    // With the quad's colours in memo, or for a mesh without colours.
    auto writeVertices = [=, &memo, &spread](const UI::ElementDrawRecord& r, const PairConstants& k, __m256 constColor, uint8_t* dst)
                             __attribute__((target("avx2"), always_inline)) {
        const size_t first = r.firstVertex;
        spread.Take(position + first * positionStride, positionStride);
        const uint8_t* u = uv0 + first * uv0Stride;
        WriteSpreadPairAVX2(k, kConstColor ? constColor : memo.first, spread, 0, u, uv0Stride, dst);
        WriteSpreadPairAVX2(k, kConstColor ? constColor : memo.second, spread, 1, u + 2 * uv0Stride, uv0Stride, dst + 48);
    };
    auto writeQuad = [=, &memo](const UI::ElementDrawRecord& r, uint8_t* dst) __attribute__((target("avx2"), always_inline)) {
        __m256 constColor;
        const PairConstants k = MakePairConstants<kBGRA, kConstColor>(r, constColor);
        __m128i read;
        if (!kConstColor && !memo.TakeKept(color + size_t(r.firstVertex) * colorStride, colorStride, _mm_castps_si128(_mm_loadu_ps(&r.color.r)), k.tint, read))
            return false;
        writeVertices(r, k, constColor, dst);
        return true;
    };
    auto writeRefused = [=, &memo](QuadStretch& stretch) __attribute__((target("avx2"), always_inline)) {
        if (kConstColor)
            return;
        // Copies whose addresses the call takes: the quick loop's own stay out of memory.
        NewColorQuads job{{position, positionStride, color, colorStride, uv0, uv0Stride, srgb}, stretch, memo};
        WriteNewColorQuadsAVX2<kLinear, kBGRA>(job);
        stretch = job.stretch;
        memo = job.memo;
    };
    const int32_t end = WriteQuadRunAVX2<kLinear, kBGRA, kConstColor, false>(s, records, i, count, plan, srgb, cursor, writeQuad, writeRefused);
    if (!kConstColor)
        memo.Keep(cursor.lastQuadColors);
    return end;
}

// The records of one mesh in the 76-byte layout.
template<bool kLinear, bool kBGRA, bool kConstColor>
CANVAS_KERNEL_AVX2 CANVAS_KERNEL_INLINE int32_t WriteFullRunAVX2(const CanvasVertexSource& s, const UI::ElementDrawRecord* records, int32_t i, int32_t count,
                                                                 const CanvasKernelLayout& plan, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor)
{
    // A copy only the quick loop sees, so that nothing the stores may reach holds it.
    const CanvasVertexSource local = s;
    // The colour words of the last tinted quad worked out in this run, as in the 24-byte loop.
    struct
    {
        QuadColorKey key{_mm_setzero_si128(), _mm_setzero_si128(), false, nullptr};
        uint32_t words[4] = {};
    } memo;
    auto writeQuad = [&local, &memo, srgb](const UI::ElementDrawRecord& r, uint8_t* dst) __attribute__((target("avx2"), always_inline)) {
        if (kConstColor)
        {
            WriteFullQuadAVX2<kLinear, kBGRA, true, false>(local, r, srgb, dst);
            return true;
        }
        if (IsWhite(r.color))
        {
            WriteFullQuadAVX2<kLinear, kBGRA, false, true>(local, r, srgb, dst);
            return true;
        }
        const uint8_t* c = local.color + size_t(r.firstVertex) * local.colorStride;
        const __m128 rgba = _mm_loadu_ps(&r.color.r);
        if (!memo.key.Matches(c, local.colorStride, _mm_castps_si128(rgba)))
        {
            const __m128 ordered = kBGRA ? _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(3, 0, 1, 2)) : rgba;
            for (int j = 0; j < 4; ++j)
                memo.words[j] = TintedBytes(ColorValuesAVX2<kLinear>(c + size_t(j) * local.colorStride, srgb), ordered);
        }
        WriteFullQuadAVX2<kLinear, kBGRA, false, false, true>(local, r, srgb, dst, memo.words);
        return true;
    };
    // The quick loop takes every quad.
    return WriteQuadRunAVX2<kLinear, kBGRA, kConstColor, true>(s, records, i, count, plan, srgb, cursor, writeQuad, [](QuadStretch&) {});
}

template<bool kLinear, bool kBGRA>
CANVAS_KERNEL_AVX2 int32_t WriteRunFullAVX2(const CanvasVertexSource& sourceIn, const UI::ElementDrawRecord* records, int32_t i, int32_t count,
                                            const CanvasKernelLayout& planIn, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor)
{
    const CanvasVertexSource source = sourceIn;
    const CanvasKernelLayout plan = planIn;
    if (source.color == nullptr)
        return WriteFullRunAVX2<kLinear, kBGRA, true>(source, records, i, count, plan, srgb, cursor);
    return WriteFullRunAVX2<kLinear, kBGRA, false>(source, records, i, count, plan, srgb, cursor);
}

template<bool kLinear, bool kBGRA, bool kExtras>
CANVAS_KERNEL_AVX2 int32_t WriteRunAVX2(const CanvasVertexSource& sourceIn, const UI::ElementDrawRecord* records, int32_t i, int32_t count,
                                        const CanvasKernelLayout& planIn, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor)
{
    static_assert(!kExtras, "wider layouts are written by the SSE2 kernel");
    /* Copies no store can reach: the vertex stores are bytes, which may alias anything in memory. */
    const CanvasVertexSource source = sourceIn;
    const CanvasKernelLayout plan = planIn;
    if (source.color == nullptr)
        return WriteCompactRunAVX2<kLinear, kBGRA, true>(source, records, i, count, plan, srgb, cursor);
    return WriteCompactRunAVX2<kLinear, kBGRA, false>(source, records, i, count, plan, srgb, cursor);
}

// The records of one mesh, vertices and indices, with the cursors kept in registers.
#define CANVAS_KERNEL_RUN(Name, Target, Writer)                                                                                                      \
    template<bool kLinear, bool kBGRA, bool kExtras>                                                                                                 \
    Target int32_t Name(const CanvasVertexSource& sourceIn, const UI::ElementDrawRecord* records, int32_t i, int32_t count,                      \
                        const CanvasKernelLayout& planIn, const CanvasLinearColorTable* srgb, CanvasGeometryCursor& cursor)                                            \
    {                                                                                                                                                 \
        /* Copies no store can reach: the vertex stores are bytes, which may alias anything in memory. */                                           \
        const CanvasVertexSource source = sourceIn;                                                                                                  \
        const CanvasKernelLayout plan = planIn;                                                                                                      \
        const SharedMeshData* mesh = records[i].meshData;                                                                                            \
        const uint16_t* const meshIndices = mesh->GetIndices();                                                                                      \
        const uint64_t meshIndexCount = mesh->GetIndexCount();                                                                                       \
        uint32_t vertexCursor = cursor.vertexCursor, indexCursor = cursor.indexCursor;                                                               \
        uint8_t* const vertices = cursor.vertices;                                                                                                   \
        uint16_t* const indices = cursor.indices;                                                                                                    \
        for (; i < count; ++i)                                                                                                                       \
        {                                                                                                                                            \
            const UI::ElementDrawRecord& r = records[i];                                                                                             \
            if (!r.drawn || r.meshData == nullptr)                                                                                                   \
                continue;                                                                                                                            \
            if (r.meshData != mesh)                                                                                                                  \
                break;                                                                                                                               \
            if (!CanvasRecordFits(vertexCursor, indexCursor, cursor, r))                                                                             \
            {                                                                                                                                        \
                cursor.full = true;                                                                                                                  \
                break;                                                                                                                               \
            }                                                                                                                                        \
            Writer<kLinear, kBGRA, kExtras>(source, r, plan, srgb, vertices + size_t(plan.stride) * vertexCursor);                                   \
            WriteCanvasRecordIndicesFrom(meshIndices, meshIndexCount, r, vertexCursor, indices + indexCursor);                                      \
            vertexCursor += r.vertexCount;                                                                                                           \
            indexCursor += r.indexCount;                                                                                                             \
        }                                                                                                                                            \
        cursor.vertexCursor = vertexCursor;                                                                                                          \
        cursor.indexCursor = indexCursor;                                                                                                            \
        return i;                                                                                                                                    \
    }
CANVAS_KERNEL_RUN(WriteRunSSE2, , WriteVerticesSSE2)
#undef CANVAS_KERNEL_RUN
} // namespace CanvasKernelDetail

using namespace CanvasKernelDetail;

CanvasKernelLayout MakeCanvasKernelLayout(const CanvasVertexLayout& layout)
{
    CanvasKernelLayout plan;
    plan.stride = layout.stride;
    plan.normal = (layout.channelMask & (1u << kLayoutNormal)) != 0;
    plan.tangent = (layout.channelMask & (1u << kLayoutTangent)) != 0;
    plan.uv0Offset = layout.offsets[kLayoutUV0];
    plan.tangentOffset = layout.offsets[kLayoutTangent];
    for (int set = 1; set < 4; ++set)
        if (layout.channelMask & (1u << (kLayoutUV0 + set)))
        {
            plan.extraUVSets[plan.extraUVCount] = set;
            plan.extraUVOffsets[plan.extraUVCount] = layout.offsets[kLayoutUV0 + set];
            ++plan.extraUVCount;
        }
    plan.extras = plan.normal || plan.tangent || plan.extraUVCount != 0;
    plan.uvQuad = plan.extraUVCount == 3 && plan.extraUVOffsets[0] == plan.uv0Offset + 8 && plan.extraUVOffsets[1] == plan.uv0Offset + 16 &&
                  plan.extraUVOffsets[2] == plan.uv0Offset + 24;
    // The stores assume the stream order: position, then normal, then colour, then uv0.
    const uint32_t colorAt = plan.normal ? 24u : 12u;
    plan.full = plan.normal && plan.tangent && plan.uvQuad && layout.stride == 76 && plan.uv0Offset == 28 && plan.tangentOffset == 60;
    plan.fits = layout.offsets[kLayoutPosition] == 0 && (!plan.normal || layout.offsets[kLayoutNormal] == 12) && layout.offsets[kLayoutColor] == colorAt &&
                plan.uv0Offset == colorAt + 4 && layout.stride >= plan.uv0Offset + 8 && (plan.extras || layout.stride == 24);
    return plan;
}

CanvasVertexKernelFunction SelectCanvasVertexKernel(bool avx2, const CanvasKernelLayout& plan, const CanvasVertexColorMode& mode)
{
#define CANVAS_KERNEL_CHOICE(L, B)                                                 \
    if (mode.linear == L && mode.bgra == B)                                        \
        return plan.extras ? (avx2 && plan.full ? &WriteRunFullAVX2<L, B> : &WriteRunSSE2<L, B, true>) : avx2 ? &WriteRunAVX2<L, B, false> : &WriteRunSSE2<L, B, false>;
    CANVAS_KERNEL_CHOICE(false, false)
    CANVAS_KERNEL_CHOICE(false, true)
    CANVAS_KERNEL_CHOICE(true, false)
    CANVAS_KERNEL_CHOICE(true, true)
#undef CANVAS_KERNEL_CHOICE
    return nullptr;
}

