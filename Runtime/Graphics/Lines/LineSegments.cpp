#include "Runtime/Graphics/Lines/LineSegments.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <immintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Lines/Internal/LineLanes.h"
#include "Runtime/Graphics/Lines/LineRegisterLanes.h"
#include "Runtime/Memory/MemoryMacros.h"

// The analysis runs four points at a time over arrays of one float per point. Only the smoothing
// of the normals along short segments stays one point at a time: each step starts from the normal
// the previous step left. Every lane computes what the scalar rule computes, operation for
// operation, so the result does not depend on where a point falls in a group of four.
using namespace linelanes;

// The passes are inlined into the entry points at the end, so that the copy built for processors
// with AVX gets the three-operand encoding throughout; both copies run the same operations, so
// the same bits.
#define TOVAN_LINES_INLINE __attribute__((always_inline)) inline
#define TOVAN_LINES_WIDE __attribute__((target("avx2")))

namespace
{
const float kShortDirectionSquared = 1e-6f;
const float kMinimumTotalLength = 1e-6f;
const int32_t kArrays = 10;
// Reads of a group of eight run up to sixteen floats past the last point; the padding holds them.
const int32_t kPadding = 16;

int32_t ArrayStride(int32_t capacity)
{
    return (std::max(capacity, 2) + 3) / 4 * 4 + kPadding;
}

inline Vector3f Difference(const LineSegments& s, int32_t a, int32_t b)
{
    return Vector3f(s.x[a] - s.x[b], s.y[a] - s.y[b], s.z[a] - s.z[b]);
}

// The segment of point i: arriving at it, reversed; the first point takes the first segment.
inline Vector3f RawDirection(const LineSegments& s, int32_t i)
{
    const int32_t at = std::max(i, 1);
    return Difference(s, at - 1, at);
}

// v scaled by the inverse of its length: one division for both coordinates.
Vector2f Normalize2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0.0f))
        return Vector2f(0.0f, 0.0f);
    const float inverse = 1.0f / length;
    return Vector2f(v.x * inverse, v.y * inverse);
}

// The view vector of point i: the point itself, kept at least 0.01 from every axis plane, when
// the strip faces the viewer; straight into the screen for a strip in the local XY plane.
inline Vector3f ViewVector(const LineSegments& s, int32_t i, int32_t alignment)
{
    if (alignment != 0)
        return Vector3f(0.0f, 0.0f, -1.0f);
    return Vector3f(std::copysign(std::max(std::fabs(s.x[i]), 0.01f), s.x[i]), std::copysign(std::max(std::fabs(s.y[i]), 0.01f), s.y[i]),
                    std::copysign(std::max(std::fabs(s.z[i]), 0.01f), s.z[i]));
}

TOVAN_LINES_INLINE void StoreNormal(LineSegments& s, int32_t i, const Vector3f& view, const Vector3f& d)
{
    const Vector3f c = Cross(view, d);
    const Vector2f n = Normalize2(Vector2f(c.x, c.y));
    s.normalX[i] = n.x;
    s.normalY[i] = n.y;
}

TOVAN_LINES_INLINE void TransformOne(LineSegments& s, int32_t slot, const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    s.x[slot] = e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12];
    s.y[slot] = e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13];
    s.z[slot] = e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14];
}

TOVAN_LINES_INLINE void CopySlot(LineSegments& s, int32_t to, int32_t from)
{
    s.x[to] = s.x[from];
    s.y[to] = s.y[from];
    s.z[to] = s.z[from];
}

// `value` in the kPadding floats from `p` on, four a store.
TOVAN_LINES_INLINE void FillPadding(float* p, float value)
{
    static_assert(kPadding % 4 == 0, "whole stores of four");
    const __m128 v = _mm_set1_ps(value);
    for (int32_t k = 0; k < kPadding; k += 4)
        _mm_storeu_ps(p + k, v);
}

// The last point repeated over the padding, so that the groups past the end read finite values.
TOVAN_LINES_INLINE void PadPoints(LineSegments& s)
{
    const int32_t n = s.count;
    FillPadding(s.x + n, s.x[n - 1]);
    FillPadding(s.y + n, s.y[n - 1]);
    FillPadding(s.z + n, s.z[n - 1]);
}

// The points in slots 0 .. n - 1, then the padding.
template<class Passes>
TOVAN_LINES_INLINE void PlacePoints(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop)
{
    const int32_t n = s.count;
    if (loop)
    {
        // Every point once in slots 1 .. drawnPoints - 1, wrapped by one slot on each side and
        // the first point again, so every drawn point has both neighbours.
        Passes::Transform(s, 1, toLineSpace, points, drawnPoints - 1);
        CopySlot(s, 0, drawnPoints - 1);
        CopySlot(s, drawnPoints, 1);
        CopySlot(s, drawnPoints + 1, 2);
    }
    else
        Passes::Transform(s, 0, toLineSpace, points, n);
    PadPoints(s);
}

// An open line's first point, then its records read backwards through the ring in runs up to
// the ring's start (two for a ring that wraps once): no division per point.
template<class Passes>
TOVAN_LINES_INLINE void PlaceRingPoints(LineSegments& s, const Matrix4x4f& toLineSpace, const LineSegmentsRequest& request)
{
    TransformOne(s, 0, toLineSpace, *request.points);
    int32_t slot = 1;
    for (uint64_t at = request.ringNewest % request.ringLength; slot < s.count; at = request.ringLength - 1)
    {
        const int32_t run = int32_t(std::min(uint64_t(s.count - slot), at + 1));
        Passes::TransformBackward(s, slot, toLineSpace, request.ring + 4 * at, run);
        slot += run;
    }
    PadPoints(s);
}

// A point whose segment is too short for a direction takes the next segment's, else the one the
// point before it took, else the x axis.
Vector3f FallbackDirection(const LineSegments& s, int32_t i, const Vector3f* previousResolved)
{
    const int32_t at = std::max(i, 1);
    const Vector3f next = at < s.count - 1 ? Difference(s, at, at + 1) : Vector3f(0.0f, 0.0f, 0.0f);
    if (SqrMagnitude(next) >= kShortDirectionSquared)
        return next;
    return previousResolved != nullptr ? *previousResolved : Vector3f(1.0f, 0.0f, 0.0f);
}

// The normalised pairs of (x0, y0, x1, y1): each pair as Normalize2 gives it.
TOVAN_LINES_INLINE __m128 NormalizePairs(__m128 v)
{
    const __m128 squares = _mm_mul_ps(v, v);
    // x * x + y * y in both lanes of a pair (the sum is the same either way round).
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1))));
    return _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()), _mm_mul_ps(v, _mm_div_ps(_mm_set1_ps(1.0f), length)));
}

// A segment shorter than the strip is wide pulls its two normals together, so the joints on
// either side do not fold over each other. Each step starts from what the one before left, so a
// line's steps form one chain; the chains of several lines are independent and may be
// interleaved (see ComputeLineSegmentsTogether). A step handles both normals in one register:
// one square root and one division for the pair. Each normal moves from the average of the two
// by the same offset, one normal towards itself and the other away: average + (p - average) *
// pull is average + (p - c) * (pull / 2), so the offset is worked out once for both and the chain
// from one step to the next is shorter.
struct SmoothingChain
{
    TOVAN_LINES_INLINE void Begin(LineSegments& segments, float width, bool loop)
    {
        s = &segments;
        end = loop ? segments.count - 2 : segments.count;
        shortLength = 2.0f * width;
        previous = _mm_setr_ps(segments.normalX[0], segments.normalY[0], segments.normalX[0], segments.normalY[0]);
    }

    // Step i, for 1 <= i < end. The normal handed to the next step stays in registers: reading it
    // back from the array it was just stored to would add a store-to-load delay to every step.
    TOVAN_LINES_INLINE void Step(int32_t i)
    {
        const __m128 current = _mm_setr_ps(s->normalX[i], s->normalY[i], s->normalX[i], s->normalY[i]);
        if (!(s->segmentLengths[i] < shortLength))
        {
            previous = current;
            return;
        }
        // Half the pull, 2 max(scaled - 1/2, 0).
        const float halfPull = std::max(s->scaledLengths[i] - 0.5f, 0.0f);
        const __m128 average = _mm_mul_ps(_mm_add_ps(previous, current), _mm_set1_ps(0.5f));
        const __m128 offset = _mm_mul_ps(_mm_sub_ps(previous, current), _mm_set1_ps(halfPull));
        // average + offset for the normal before, average - offset for this one.
        const __m128 signs = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
        const __m128 pulled = NormalizePairs(_mm_add_ps(average, _mm_xor_ps(offset, signs)));
        _mm_store_ss(s->normalX + i - 1, pulled);
        _mm_store_ss(s->normalY + i - 1, _mm_shuffle_ps(pulled, pulled, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(s->normalX + i, _mm_movehl_ps(pulled, pulled));
        _mm_store_ss(s->normalY + i, _mm_shuffle_ps(pulled, pulled, _MM_SHUFFLE(3, 3, 3, 3)));
        previous = _mm_shuffle_ps(pulled, pulled, _MM_SHUFFLE(3, 2, 3, 2));
    }

    LineSegments* s;
    int32_t end;
    float shortLength;
    __m128 previous;  // (x, y, x, y)
};

// Four chains at once, one line a lane, for the steps all of them take: each lane does what
// SmoothingChain::Step does. A lane whose segment is not short stores the normal before it back
// unchanged, so every step stores without a branch; the normal a step hands on stays in
// registers and reaches the array as the next step's normal before it.
// A step waits on the one before it (two square roots and divisions deep), so kQuads groups of
// four chains step in one loop and their steps overlap. The chains start at step `first` (all
// of them there, their normal before it in the arrays); answers the first step they have not
// taken.
template<int32_t kQuads>
TOVAN_LINES_INLINE int32_t SmoothChainsInLanes(SmoothingChain* chains, int32_t first = 1)
{
    int32_t common = chains[0].end;
    for (int32_t l = 1; l < 4 * kQuads; ++l)
        common = std::min(common, chains[l].end);
    if (common <= first)
        return first;
    const auto gather = [](const float* a, const float* b, const float* c, const float* d, int32_t i) {
        return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)), _mm_unpacklo_ps(_mm_load_ss(c + i), _mm_load_ss(d + i)));
    };
    const auto scatter = [](float* a, float* b, float* c, float* d, int32_t i, __m128 v) {
        _mm_store_ss(a + i, v);
        _mm_store_ss(b + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(c + i, _mm_movehl_ps(v, v));
        _mm_store_ss(d + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    };
    const __m128 half = _mm_set1_ps(0.5f);
    LineSegments* s[4 * kQuads];
    __m128 shortLength[kQuads], px[kQuads], py[kQuads];
    for (int32_t q = 0; q < kQuads; ++q)
    {
        SmoothingChain* c = chains + 4 * q;
        for (int32_t l = 0; l < 4; ++l)
            s[4 * q + l] = c[l].s;
        LineSegments* const* t = s + 4 * q;
        shortLength[q] = _mm_setr_ps(c[0].shortLength, c[1].shortLength, c[2].shortLength, c[3].shortLength);
        px[q] = gather(t[0]->normalX, t[1]->normalX, t[2]->normalX, t[3]->normalX, first - 1);
        py[q] = gather(t[0]->normalY, t[1]->normalY, t[2]->normalY, t[3]->normalY, first - 1);
    }
    for (int32_t i = first; i < common; ++i)
    {
#pragma GCC unroll 4
        for (int32_t q = 0; q < kQuads; ++q)
        {
            LineSegments* const* t = s + 4 * q;
            const __m128 cx = gather(t[0]->normalX, t[1]->normalX, t[2]->normalX, t[3]->normalX, i);
            const __m128 cy = gather(t[0]->normalY, t[1]->normalY, t[2]->normalY, t[3]->normalY, i);
            const __m128 isShort =
                _mm_cmplt_ps(gather(t[0]->segmentLengths, t[1]->segmentLengths, t[2]->segmentLengths, t[3]->segmentLengths, i), shortLength[q]);
            const __m128 scaled = gather(t[0]->scaledLengths, t[1]->scaledLengths, t[2]->scaledLengths, t[3]->scaledLengths, i);
            const __m128 halfPull = MaxLikeStd(_mm_sub_ps(scaled, half), _mm_setzero_ps());
            const __m128 ax = _mm_mul_ps(_mm_add_ps(px[q], cx), half);
            const __m128 ay = _mm_mul_ps(_mm_add_ps(py[q], cy), half);
            const __m128 ox = _mm_mul_ps(_mm_sub_ps(px[q], cx), halfPull);
            const __m128 oy = _mm_mul_ps(_mm_sub_ps(py[q], cy), halfPull);
            __m128 qx = _mm_add_ps(ax, ox);
            __m128 qy = _mm_add_ps(ay, oy);
            __m128 rx = _mm_sub_ps(ax, ox);
            __m128 ry = _mm_sub_ps(ay, oy);
            NormalizeLanes(qx, qy);
            NormalizeLanes(rx, ry);
            scatter(t[0]->normalX, t[1]->normalX, t[2]->normalX, t[3]->normalX, i - 1, Select(isShort, qx, px[q]));
            scatter(t[0]->normalY, t[1]->normalY, t[2]->normalY, t[3]->normalY, i - 1, Select(isShort, qy, py[q]));
            px[q] = Select(isShort, rx, cx);
            py[q] = Select(isShort, ry, cy);
        }
    }
    // Every step stores the normal before it; the last step's own normal is stored here, and each
    // chain goes on from it.
    for (int32_t q = 0; q < kQuads; ++q)
    {
        LineSegments* const* t = s + 4 * q;
        scatter(t[0]->normalX, t[1]->normalX, t[2]->normalX, t[3]->normalX, common - 1, px[q]);
        scatter(t[0]->normalY, t[1]->normalY, t[2]->normalY, t[3]->normalY, common - 1, py[q]);
        alignas(16) float x[4], y[4];
        _mm_store_ps(x, px[q]);
        _mm_store_ps(y, py[q]);
        for (int32_t l = 0; l < 4; ++l)
            chains[4 * q + l].previous = _mm_setr_ps(x[l], y[l], x[l], y[l]);
    }
    return common;
}

TOVAN_LINES_INLINE void SmoothShortSegments(LineSegments& s, float width, bool loop)
{
    SmoothingChain chain;
    chain.Begin(s, width, loop);
    for (int32_t i = 1; i < chain.end; ++i)
        chain.Step(i);
}

// Lane types of the passes in LineSegmentPasses.inc: four points a register (SSE2), or eight
// (AVX2, chosen once at run time), with what the analysis needs beyond the arithmetic.
struct WideLanes4 : RegisterLanes4
{
    // Four records of four floats, the one at `f` and the three before it, as their x, y and z.
    static void LoadRecordsBackward(const float* f, V& px, V& py, V& pz)
    {
        __m128 r0 = _mm_loadu_ps(f), r1 = _mm_loadu_ps(f - 4), r2 = _mm_loadu_ps(f - 8), r3 = _mm_loadu_ps(f - 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        px = r0;
        py = r1;
        pz = r2;
    }
    // Four packed float3 values as their x, y and z.
    static void LoadPoints(const float* f, V& px, V& py, V& pz)
    {
        const __m128 a = _mm_loadu_ps(f);      // x0 y0 z0 x1
        const __m128 b = _mm_loadu_ps(f + 4);  // y1 z1 x2 y2
        const __m128 c = _mm_loadu_ps(f + 8);  // z2 x3 y3 z3
        px = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        py = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        pz = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    }
};

namespace wide4
{
using L = WideLanes4;
#define TOVAN_PASS
#define TOVAN_PASS_INLINE TOVAN_LINES_INLINE
#include "Runtime/Graphics/Lines/Internal/LineSegmentPasses.inc"
#undef TOVAN_PASS
#undef TOVAN_PASS_INLINE
}

// Everything of the eight-lane form is built for AVX2 and called only when the processor has it.
struct WideLanes8 : RegisterLanes8
{
    // Eight records of four floats, the one at `f` and the seven before it, as their x, y and z:
    // the first four in the low halves, transposed as the four-lane form does.
    TOVAN_LANES8_INLINE static void LoadRecordsBackward(const float* f, V& px, V& py, V& pz)
    {
        V r[4];
        for (int32_t j = 0; j < 4; ++j)
            r[j] = _mm256_set_m128(_mm_loadu_ps(f - 4 * (j + 4)), _mm_loadu_ps(f - 4 * j));
        const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        px = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        py = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        pz = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    }
    // Eight packed float3 values as their x, y and z: four in each half.
    TOVAN_LANES8_INLINE static void LoadPoints(const float* f, V& px, V& py, V& pz)
    {
        __m128 lx, ly, lz, hx, hy, hz;
        WideLanes4::LoadPoints(f, lx, ly, lz);
        WideLanes4::LoadPoints(f + 12, hx, hy, hz);
        px = _mm256_set_m128(hx, lx);
        py = _mm256_set_m128(hy, ly);
        pz = _mm256_set_m128(hz, lz);
    }
};

namespace wide8
{
using L = WideLanes8;
#define TOVAN_PASS TOVAN_LINES_WIDE
#define TOVAN_PASS_INLINE TOVAN_LANES8_INLINE
#include "Runtime/Graphics/Lines/Internal/LineSegmentPasses.inc"
#undef TOVAN_PASS
#undef TOVAN_PASS_INLINE

// The transposes within the halves of four registers (L::Transpose4) from r into t.
TOVAN_LANES8_INLINE void TransposeHalves(const V r[4], V t[4])
{
    t[0] = r[0], t[1] = r[1], t[2] = r[2], t[3] = r[3];
    L::Transpose4(t[0], t[1], t[2], t[3]);
}

// Rows of eight lines read at point i, turned into one register a point: r[j] = (value j of row
// 0, ..., value j of row 7). Rows l and l + 4 are read into the two halves of one register, so the
// loads do the exchange between the halves that would otherwise take a shuffle across them for
// every register, and only the 4x4 transposes within the halves are left.
TOVAN_LANES8_INLINE void ColumnsOf(const float* const* rows, int32_t i, V r[8])
{
    V h[8];
#pragma GCC unroll 4
    for (int32_t l = 0; l < 4; ++l)
    {
        h[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[l] + i)), _mm_loadu_ps(rows[l + 4] + i), 1);
        h[l + 4] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[l] + i + 4)), _mm_loadu_ps(rows[l + 4] + i + 4), 1);
    }
    TransposeHalves(h, r);
    TransposeHalves(h + 4, r + 4);
}

// Registers of one point each turned back into rows of eight lines, stored at point i: the
// transposes within the halves, then each half stored where its row goes (the same exchange
// between the halves, done by the stores).
TOVAN_LANES8_INLINE void StoreAsRows(float* const* rows, int32_t i, const V r[8])
{
    for (int32_t k = 0; k < 8; k += 4)
    {
        V t[4];
        TransposeHalves(r + k, t);
#pragma GCC unroll 4
        for (int32_t l = 0; l < 4; ++l)
        {
            _mm_storeu_ps(rows[l] + i + k, _mm256_castps256_ps128(t[l]));
            _mm_storeu_ps(rows[l + 4] + i + k, _mm256_extractf128_ps(t[l], 1));
        }
    }
}

// Eight chains at once, one line a lane, as SmoothChainsInLanes steps them, eight steps a block:
// the block's values of all eight lines are read as rows and turned into one register a step, and
// the normals it leaves are turned back and stored as rows, instead of gathered and scattered one
// value at a time. A step waits on the one before it, so kSets groups of eight step in one loop.
// The steps of a block are a chain of square roots and divisions with little beside it, and the
// turning of rows into steps and back is much work that waits on nothing: so each step also turns
// one kind of the next block's rows and one of the block before's normals, and that work fills
// the chain's waits instead of running between the blocks. With `distances`, the steps also sum
// each line's lengths from its first point on (an open line's first length counts 0), one point
// after another as FinishSegments does, into the distances and `total`: the sums wait on nothing
// either. Answers the first step the chains have not taken (and the first point not summed, once
// a block has run).
template<int32_t kSets>
TOVAN_LINES_WIDE int32_t SmoothChainsInBlocks(SmoothingChain* chains, float* const* distances = nullptr, float* total = nullptr)
{
    constexpr int32_t kChains = 8 * kSets;
    int32_t common = chains[0].end;
    for (int32_t l = 1; l < kChains; ++l)
        common = std::min(common, chains[l].end);
    if (common < 9)
        return 1;
    // The rows a block reads, by kind (normals x and y, lengths, scaled lengths) and line, and the
    // rows it stores (normals x and y).
    constexpr int32_t kKinds = 4;
    const float* read[kKinds][kChains];
    float* normals[2][kChains];
    alignas(32) float shortLengths[kChains], firstX[kChains], firstY[kChains];
    for (int32_t l = 0; l < kChains; ++l)
    {
        LineSegments& s = *chains[l].s;
        read[0][l] = normals[0][l] = s.normalX;
        read[1][l] = normals[1][l] = s.normalY;
        read[2][l] = s.segmentLengths;
        read[3][l] = s.scaledLengths;
        shortLengths[l] = chains[l].shortLength;
        firstX[l] = s.normalX[0];
        firstY[l] = s.normalY[0];
    }
    const V half = L::Set1(0.5f);
    V shortLength[kSets], px[kSets], py[kSets], sum[kSets];
    for (int32_t g = 0; g < kSets; ++g)
    {
        shortLength[g] = _mm256_load_ps(shortLengths + 8 * g);
        px[g] = _mm256_load_ps(firstX + 8 * g);
        py[g] = _mm256_load_ps(firstY + 8 * g);
        sum[g] = L::Zero();
    }
    const bool summing = distances != nullptr;
    if (summing)
        for (int32_t l = 0; l < kChains; ++l)
            distances[l][0] = 0.0f;
    // Two blocks of step registers, the current one and the next, and the normals before the
    // steps (and the distances at them) of the current block and of the one before it.
    V steps[2][kKinds][kSets][8];
    V before[2][2][kSets][8];
    V distanceSteps[2][kSets][8];
    for (int32_t k = 0; k < kKinds * kSets; ++k)
        ColumnsOf(read[k % kKinds] + 8 * (k / kKinds), 1, steps[0][k % kKinds][k / kKinds]);
    int32_t i = 1;
    int32_t b = 0;
    for (; i + 8 <= common; i += 8, b ^= 1)
    {
        const bool next = i + 16 <= common;
        const bool previous = i > 1;
        V(&cx)[kSets][8] = steps[b][0];
        V(&cy)[kSets][8] = steps[b][1];
        V(&isShort)[kSets][8] = steps[b][2];
        V(&pull)[kSets][8] = steps[b][3];
#pragma GCC unroll 8
        for (int32_t j = 0; j < 8; ++j)
        {
#pragma GCC unroll 2
            for (int32_t g = 0; g < kSets; ++g)
            {
                const V shortHere = L::Lt(isShort[g][j], shortLength[g]);
                const V halfPull = MaxLikeStd(L::Sub(pull[g][j], half), L::Zero());
                const V ax = L::Mul(L::Add(px[g], cx[g][j]), half);
                const V ay = L::Mul(L::Add(py[g], cy[g][j]), half);
                const V ox = L::Mul(L::Sub(px[g], cx[g][j]), halfPull);
                const V oy = L::Mul(L::Sub(py[g], cy[g][j]), halfPull);
                V qx = L::Add(ax, ox);
                V qy = L::Add(ay, oy);
                V rx = L::Sub(ax, ox);
                V ry = L::Sub(ay, oy);
                NormalizeLanes(qx, qy);
                NormalizeLanes(rx, ry);
                before[b][0][g][j] = Select(shortHere, qx, px[g]);
                before[b][1][g][j] = Select(shortHere, qy, py[g]);
                px[g] = Select(shortHere, rx, cx[g][j]);
                py[g] = Select(shortHere, ry, cy[g][j]);
                if (summing)
                {
                    sum[g] = L::Add(sum[g], isShort[g][j]);
                    distanceSteps[b][g][j] = sum[g];
                }
            }
            // Step i + j of the next block reads its rows at i + 8 + j; the steps of the block before
            // stored the normals before them, from i - 9 on.
            if (next && j < kKinds * kSets)
                ColumnsOf(read[j % kKinds] + 8 * (j / kKinds), i + 8, steps[b ^ 1][j % kKinds][j / kKinds]);
            if (previous && j < 2 * kSets)
                StoreAsRows(normals[j % 2] + 8 * (j / 2), i - 9, before[b ^ 1][j % 2][j / 2]);
            if (summing && previous && j >= 2 * kSets && j < 3 * kSets)
                StoreAsRows(distances + 8 * (j - 2 * kSets), i - 8, distanceSteps[b ^ 1][j - 2 * kSets]);
        }
    }
    // The normals before the last block's steps, and its distances.
    for (int32_t k = 0; k < 2 * kSets; ++k)
        StoreAsRows(normals[k % 2] + 8 * (k / 2), i - 9, before[b ^ 1][k % 2][k / 2]);
    if (summing)
        for (int32_t g = 0; g < kSets; ++g)
        {
            StoreAsRows(distances + 8 * g, i - 8, distanceSteps[b ^ 1][g]);
            L::Store(total + 8 * g, sum[g]);
        }
    // The last step's own normal, from which each chain goes on.
    for (int32_t g = 0; g < kSets; ++g)
    {
        alignas(32) float x[8], y[8];
        _mm256_store_ps(x, px[g]);
        _mm256_store_ps(y, py[g]);
        for (int32_t l = 0; l < 8; ++l)
        {
            normals[0][8 * g + l][i - 1] = x[l];
            normals[1][8 * g + l][i - 1] = y[l];
            chains[8 * g + l].previous = _mm_setr_ps(x[l], y[l], x[l], y[l]);
        }
    }
    return i;
}

// The running distances of sixteen lines over the first `points` points, which all of them have,
// eight points a block: each line's block of lengths is read as a row and turned into one register
// a point, every lane summing its own line one point after another (the order of the one-line
// sum), and the sums turned back into rows, from point `first` on. `total` holds each line's sum
// so far; answers the first point not summed.
TOVAN_LINES_WIDE int32_t SumSixteenInBlocks(const float* const* lengths, float* const* distances, int32_t first, int32_t points, float* total)
{
    constexpr int32_t kSets = kLineSegmentsTogether / 8;
    V sum[kSets];
    for (int32_t g = 0; g < kSets; ++g)
        sum[g] = L::Load(total + 8 * g);
    int32_t i = first;
    for (; i + 8 <= points; i += 8)
    {
        for (int32_t g = 0; g < kSets; ++g)
        {
            V r[8];
            ColumnsOf(lengths + 8 * g, i, r);
#pragma GCC unroll 8
            for (int32_t j = 0; j < 8; ++j)
            {
                sum[g] = L::Add(sum[g], r[j]);
                r[j] = sum[g];
            }
            StoreAsRows(distances + 8 * g, i, r);
        }
    }
    for (int32_t g = 0; g < kSets; ++g)
        L::Store(total + 8 * g, sum[g]);
    return i;
}
}

// The passes of one register width; the wider ones are called, never inlined into code built
// without AVX2.
struct Passes4
{
    static void Transform(LineSegments& s, int32_t firstSlot, const Matrix4x4f& m, const Vector3f* points, int32_t count)
    {
        wide4::TransformPoints(s, firstSlot, m, points, count);
    }
    static void TransformBackward(LineSegments& s, int32_t firstSlot, const Matrix4x4f& m, const float* newest, int32_t count)
    {
        wide4::TransformRecordsBackward(s, firstSlot, m, newest, count);
    }
    static void Analyse(LineSegments& s, float inverseDoubleWidth, int32_t alignment) { wide4::AnalyseSegments(s, inverseDoubleWidth, alignment); }
    static void Miters(LineSegments& s) { wide4::ComputeMiters(s); }
    static int32_t SmoothSixteen(SmoothingChain* chains) { return SmoothChainsInLanes<4>(chains); }
    static int32_t SmoothSixteenAndSum(SmoothingChain* chains, float* const*, float*, int32_t& summed)
    {
        summed = 0;
        return SmoothChainsInLanes<4>(chains);
    }
    static int32_t SmoothEight(SmoothingChain* chains) { return SmoothChainsInLanes<2>(chains); }
    static int32_t SumSixteen(const float* const*, float* const*, int32_t first, int32_t, float*) { return first; }
};

struct Passes8
{
    static void Transform(LineSegments& s, int32_t firstSlot, const Matrix4x4f& m, const Vector3f* points, int32_t count)
    {
        wide8::TransformPoints(s, firstSlot, m, points, count);
    }
    static void TransformBackward(LineSegments& s, int32_t firstSlot, const Matrix4x4f& m, const float* newest, int32_t count)
    {
        wide8::TransformRecordsBackward(s, firstSlot, m, newest, count);
    }
    static void Analyse(LineSegments& s, float inverseDoubleWidth, int32_t alignment) { wide8::AnalyseSegments(s, inverseDoubleWidth, alignment); }
    static void Miters(LineSegments& s) { wide8::ComputeMiters(s); }
    // The steps left after the blocks (fewer than eight, or all of them on lines shorter than a
    // block) are taken four lines a register, as the four-lane form takes them.
    static int32_t SmoothSixteen(SmoothingChain* chains) { return SmoothChainsInLanes<4>(chains, wide8::SmoothChainsInBlocks<2>(chains)); }
    static int32_t SmoothEight(SmoothingChain* chains) { return SmoothChainsInLanes<2>(chains, wide8::SmoothChainsInBlocks<1>(chains)); }
    // The same, with the open lines' distances summed in the blocks' steps.
    static int32_t SmoothSixteenAndSum(SmoothingChain* chains, float* const* distances, float* total, int32_t& summed)
    {
        const int32_t blocked = wide8::SmoothChainsInBlocks<2>(chains, distances, total);
        summed = blocked > 1 ? blocked : 0;
        return SmoothChainsInLanes<4>(chains, blocked);
    }
    static int32_t SumSixteen(const float* const* lengths, float* const* distances, int32_t first, int32_t points, float* total)
    {
        return wide8::SumSixteenInBlocks(lengths, distances, first, points, total);
    }
};
}

size_t LineSegments::BytesFor(int32_t drawnPoints, bool loop)
{
    const int32_t capacity = loop ? drawnPoints + 2 : drawnPoints;
    return size_t(kArrays) * size_t(ArrayStride(capacity)) * sizeof(float);
}

bool LineSegments::Allocate(int32_t drawnPoints, bool loop, void* localBuffer, size_t localBytes)
{
    count = loop ? drawnPoints + 2 : drawnPoints;
    capacity = count;
    const size_t bytes = BytesFor(drawnPoints, loop);
    ownsStorage = bytes > localBytes || localBuffer == nullptr;
    storage = ownsStorage ? TOVAN_MALLOC_NULL(kMemTempJobAlloc, bytes) : localBuffer;
    if (storage == nullptr)
        return false;
    float* arrays[kArrays];
    const int32_t stride = ArrayStride(capacity);
    for (int32_t a = 0; a < kArrays; ++a)
        arrays[a] = static_cast<float*>(storage) + size_t(a) * size_t(stride);
    x = arrays[0];
    y = arrays[1];
    z = arrays[2];
    segmentLengths = arrays[3];
    scaledLengths = arrays[4];
    normalX = arrays[5];
    normalY = arrays[6];
    miterX = arrays[7];
    miterY = arrays[8];
    distances = arrays[9];
    totalLength = 0.0f;
    return true;
}

void LineSegments::Free()
{
    if (ownsStorage)
        TOVAN_FREE(kMemTempJobAlloc, storage);
    storage = nullptr;
    ownsStorage = false;
}

namespace
{
// Points, lengths and unsmoothed normals.
template<class Passes>
TOVAN_LINES_INLINE void PrepareSegments(LineSegments& s, const Matrix4x4f& toLineSpace, const LineSegmentsRequest& request, bool loop, int32_t alignment)
{
    const int32_t drawnPoints = request.drawnPoints;
    const float width = request.width;
    s.count = loop ? drawnPoints + 2 : drawnPoints;
    Assert(s.count <= s.capacity);
    Assert(request.ring == nullptr || (!loop && request.ringLength > 0));
    if (request.ring != nullptr)
        PlaceRingPoints<Passes>(s, toLineSpace, request);
    else
        PlacePoints<Passes>(s, toLineSpace, request.points, drawnPoints, loop);
    // A width of 0 (allowed by the consistency rule) would make every scaled length 0/0.
    const float inverseDoubleWidth = width > 0.0f ? 1.0f / (2.0f * width) : 0.0f;
    Passes::Analyse(s, inverseDoubleWidth, alignment);
}

// Only segments between drawn points add to the length.
TOVAN_LINES_INLINE void ClearUndrawnLengths(LineSegments& s, bool loop)
{
    const int32_t n = s.count;
    if (loop)
    {
        s.segmentLengths[0] = s.segmentLengths[1] = 0.0f;
        s.segmentLengths[n - 1] = 0.0f;
    }
    else
        s.segmentLengths[0] = 0.0f;
}

// The last distance over the padding, so that groups read past the end finite values.
TOVAN_LINES_INLINE void PadDistances(LineSegments& s)
{
    FillPadding(s.distances + s.count, s.distances[s.count - 1]);
}

// Miters and the length, once the normals are smoothed.
template<class Passes>
TOVAN_LINES_INLINE void FinishSegments(LineSegments& s, bool loop)
{
    const int32_t n = s.count;
    Passes::Miters(s);
    ClearUndrawnLengths(s, loop);
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        total += s.segmentLengths[i];
        s.distances[i] = total;
    }
    PadDistances(s);
    s.totalLength = std::max(total, kMinimumTotalLength);
}

// The same for several lines. Each length is a sum one segment after another; the lines' sums
// are independent, so they run side by side instead of one waiting for the other. The points
// before `summed` (none, or the first points that every line of a full set has) were summed into
// the distances and `total` while the normals were smoothed.
template<class Passes>
TOVAN_LINES_INLINE void FinishSegmentsTogether(LineSegments* const* segments, int32_t count, bool loop, bool miters, int32_t summed, float* total)
{
    int32_t longest = 0;
    for (int32_t l = 0; l < count; ++l)
    {
        if (miters)
            Passes::Miters(*segments[l]);
        ClearUndrawnLengths(*segments[l], loop);
        longest = std::max(longest, segments[l]->count);
    }
    const float* lengths[kLineSegmentsTogether] = {};
    float* distances[kLineSegmentsTogether] = {};
    int32_t shortest = longest;
    for (int32_t l = 0; l < count; ++l)
    {
        lengths[l] = segments[l]->segmentLengths;
        distances[l] = segments[l]->distances;
        shortest = std::min(shortest, segments[l]->count);
    }
    // A full set keeps its sums in registers over the points every line has (in blocks of eight
    // points with AVX2, the rest one point at a time).
    int32_t i = summed;
    if (count == kLineSegmentsTogether)
        i = Passes::SumSixteen(lengths, distances, summed, shortest, total);
    if (count == kLineSegmentsTogether)
        for (; i < shortest; ++i)
        {
#pragma GCC unroll 8
            for (int32_t l = 0; l < kLineSegmentsTogether; ++l)
            {
                total[l] += lengths[l][i];
                distances[l][i] = total[l];
            }
        }
    for (; i < longest; ++i)
        for (int32_t l = 0; l < count; ++l)
            if (i < segments[l]->count)
            {
                total[l] += lengths[l][i];
                distances[l][i] = total[l];
            }
    for (int32_t l = 0; l < count; ++l)
    {
        PadDistances(*segments[l]);
        segments[l]->totalLength = std::max(total[l], kMinimumTotalLength);
    }
}
}

namespace
{
template<class Passes>
TOVAN_LINES_INLINE void ComputeOne(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop, float width,
                                   int32_t alignment)
{
    PrepareSegments<Passes>(s, toLineSpace, LineSegmentsRequest{points, drawnPoints, width}, loop, alignment);
    SmoothShortSegments(s, width, loop);
    FinishSegments<Passes>(s, loop);
}

template<class Passes>
TOVAN_LINES_INLINE void ComputeTogether(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count, const Matrix4x4f& toLineSpace,
                                        bool loop, int32_t alignment, bool miters)
{
    SmoothingChain chains[kLineSegmentsTogether];
    int32_t longest = 0;
    for (int32_t l = 0; l < count; ++l)
    {
        PrepareSegments<Passes>(*segments[l], toLineSpace, requests[l], loop, alignment);
        chains[l].Begin(*segments[l], requests[l].width, loop);
        longest = std::max(longest, chains[l].end);
    }
    // Lines step together in registers while all of them go on (all sixteen, or the first eight or
    // four); then one step of every line after the other: the steps of different lines do not
    // wait on each other, so they overlap.
    int32_t first[kLineSegmentsTogether];
    std::fill(first, first + kLineSegmentsTogether, 1);
    // A full set of open lines sums its distances in the same steps.
    float total[kLineSegmentsTogether] = {};
    int32_t summed = 0;
    if (count == 16 && !loop)
    {
        float* distances[kLineSegmentsTogether];
        for (int32_t l = 0; l < count; ++l)
            distances[l] = segments[l]->distances;
        std::fill(first, first + 16, Passes::SmoothSixteenAndSum(chains, distances, total, summed));
    }
    else if (count == 16)
        std::fill(first, first + 16, Passes::SmoothSixteen(chains));
    else if (count >= 8)
        std::fill(first, first + 8, Passes::SmoothEight(chains));
    else if (count >= 4)
        std::fill(first, first + 4, SmoothChainsInLanes<1>(chains));
    for (int32_t i = *std::min_element(first, first + count); i < longest; ++i)
        for (int32_t l = 0; l < count; ++l)
            if (i >= first[l] && i < chains[l].end)
                chains[l].Step(i);
    FinishSegmentsTogether<Passes>(segments, count, loop, miters, summed, total);
}

__attribute__((target("avx2"), noinline)) void ComputeOneAvx(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints,
                                                            bool loop, float width, int32_t alignment)
{
    ComputeOne<Passes8>(s, toLineSpace, points, drawnPoints, loop, width, alignment);
}

__attribute__((noinline)) void ComputeOneSse(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop,
                                             float width, int32_t alignment)
{
    ComputeOne<Passes4>(s, toLineSpace, points, drawnPoints, loop, width, alignment);
}

__attribute__((target("avx2"), noinline)) void ComputeTogetherAvx(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count,
                                                                 const Matrix4x4f& toLineSpace, bool loop, int32_t alignment, bool miters)
{
    ComputeTogether<Passes8>(segments, requests, count, toLineSpace, loop, alignment, miters);
}

__attribute__((noinline)) void ComputeTogetherSse(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count,
                                                  const Matrix4x4f& toLineSpace, bool loop, int32_t alignment, bool miters)
{
    ComputeTogether<Passes4>(segments, requests, count, toLineSpace, loop, alignment, miters);
}

std::atomic<bool> s_FourLanesForTests{false};
}

bool LineSegmentsUseEightLanes()
{
    static const bool s_Avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return s_Avx2 && !s_FourLanesForTests.load(std::memory_order_relaxed);
}

void SetLineSegmentsFourLanesForTests(bool fourLanes)
{
    s_FourLanesForTests.store(fourLanes, std::memory_order_relaxed);
}

void ComputeLineSegments(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop, float width,
                         int32_t alignment)
{
    if (LineSegmentsUseEightLanes())
        ComputeOneAvx(s, toLineSpace, points, drawnPoints, loop, width, alignment);
    else
        ComputeOneSse(s, toLineSpace, points, drawnPoints, loop, width, alignment);
}

void ComputeLineSegmentsTogether(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count, const Matrix4x4f& toLineSpace,
                                 bool loop, int32_t alignment, bool miters)
{
    Assert(count <= kLineSegmentsTogether);
    if (LineSegmentsUseEightLanes())
        ComputeTogetherAvx(segments, requests, count, toLineSpace, loop, alignment, miters);
    else
        ComputeTogetherSse(segments, requests, count, toLineSpace, loop, alignment, miters);
}
