#include "Runtime/Graphics/Lines/LineSegments.h"
#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Lines/Internal/LineLanes.h"
#include "Runtime/Memory/MemoryMacros.h"

// The analysis runs four points at a time over arrays of one float per point. Only the smoothing
// of the normals along short segments stays one point at a time: each step starts from the normal
// the previous step left. Every lane computes what the scalar rule computes, operation for
// operation, so the result does not depend on where a point falls in a group of four.
using namespace linelanes;

namespace
{
const float kShortDirectionSquared = 1e-6f;
const float kMinimumTotalLength = 1e-6f;
const float kMiterSlopeLimit = 1e5f;
const int32_t kArrays = 9;
// Reads of a group of four run up to eight floats past the last point; the padding holds them.
const int32_t kPadding = 12;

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

Vector2f Normalize2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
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

void StoreNormal(LineSegments& s, int32_t i, const Vector3f& view, const Vector3f& d)
{
    const Vector3f c = Cross(view, d);
    const Vector2f n = Normalize2(Vector2f(c.x, c.y));
    s.normalX[i] = n.x;
    s.normalY[i] = n.y;
}

// Four points taken to the building space: `points` holds 4 packed float3 values.
inline void TransformFour(LineSegments& s, int32_t slot, const Matrix4x4f& m, const Vector3f* points)
{
    const float* f = &points->x;
    const __m128 a = _mm_loadu_ps(f);      // x0 y0 z0 x1
    const __m128 b = _mm_loadu_ps(f + 4);  // y1 z1 x2 y2
    const __m128 c = _mm_loadu_ps(f + 8);  // z2 x3 y3 z3
    const __m128 px = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 py = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 pz = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const float* e = m.m_Data;
    float* out[3] = {s.x + slot, s.y + slot, s.z + slot};
    for (int row = 0; row < 3; ++row)
    {
        // ((e0 x + e4 y) + e8 z) + e12, as the scalar transform sums it.
        __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[row]), px), _mm_mul_ps(_mm_set1_ps(e[row + 4]), py));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(e[row + 8]), pz));
        _mm_storeu_ps(out[row], _mm_add_ps(r, _mm_set1_ps(e[row + 12])));
    }
}

inline void TransformOne(LineSegments& s, int32_t slot, const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    s.x[slot] = e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12];
    s.y[slot] = e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13];
    s.z[slot] = e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14];
}

void TransformPoints(LineSegments& s, int32_t firstSlot, const Matrix4x4f& m, const Vector3f* points, int32_t count)
{
    int32_t k = 0;
    for (; k + 4 <= count; k += 4)
        TransformFour(s, firstSlot + k, m, points + k);
    for (; k < count; ++k)
        TransformOne(s, firstSlot + k, m, points[k]);
}

void CopySlot(LineSegments& s, int32_t to, int32_t from)
{
    s.x[to] = s.x[from];
    s.y[to] = s.y[from];
    s.z[to] = s.z[from];
}

// The points in slots 0 .. n - 1, then the last one repeated over the padding so that the
// groups of four past the end read finite values.
void PlacePoints(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop)
{
    const int32_t n = s.count;
    if (loop)
    {
        // Every point once in slots 1 .. drawnPoints - 1, wrapped by one slot on each side and
        // the first point again, so every drawn point has both neighbours.
        TransformPoints(s, 1, toLineSpace, points, drawnPoints - 1);
        CopySlot(s, 0, drawnPoints - 1);
        CopySlot(s, drawnPoints, 1);
        CopySlot(s, drawnPoints + 1, 2);
    }
    else
        TransformPoints(s, 0, toLineSpace, points, n);
    for (int32_t k = n; k < n + kPadding; ++k)
        CopySlot(s, k, n - 1);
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

// Lengths, scaled 2D lengths and normals of every point, four at a time; the rare points of too
// short a segment are mended one by one afterwards in each group.
void AnalyseSegments(LineSegments& s, float inverseDoubleWidth, int32_t alignment)
{
    const int32_t n = s.count;
    const __m128 floor = _mm_set1_ps(0.01f);
    const __m128 viewX = _mm_setzero_ps();
    const __m128 viewY = _mm_setzero_ps();
    const __m128 viewZ = _mm_set1_ps(-1.0f);
    const __m128 scale = _mm_set1_ps(inverseDoubleWidth);
    Vector3f lastResolved(0.0f, 0.0f, 0.0f);
    int32_t lastMended = -2;
    for (int32_t i0 = 0; i0 < n; i0 += 4)
    {
        __m128 here[3], before[3];
        const float* p[3] = {s.x, s.y, s.z};
        for (int c = 0; c < 3; ++c)
        {
            const __m128 v = _mm_loadu_ps(p[c] + i0);
            // The first point takes the first segment: lanes 0 and 1 both run from point 0 to 1.
            here[c] = i0 == 0 ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 1, 1)) : v;
            before[c] = i0 == 0 ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)) : _mm_loadu_ps(p[c] + i0 - 1);
        }
        const __m128 dx = _mm_sub_ps(before[0], here[0]);
        const __m128 dy = _mm_sub_ps(before[1], here[1]);
        const __m128 dz = _mm_sub_ps(before[2], here[2]);
        const __m128 planar = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        const __m128 squared = _mm_add_ps(planar, _mm_mul_ps(dz, dz));
        _mm_storeu_ps(s.segmentLengths + i0, _mm_sqrt_ps(squared));
        _mm_storeu_ps(s.scaledLengths + i0, _mm_mul_ps(_mm_sqrt_ps(planar), scale));

        __m128 vx = viewX, vy = viewY, vz = viewZ;
        if (alignment == 0)
        {
            vx = AwayFromZero(_mm_loadu_ps(s.x + i0), floor);
            vy = AwayFromZero(_mm_loadu_ps(s.y + i0), floor);
            vz = AwayFromZero(_mm_loadu_ps(s.z + i0), floor);
        }
        __m128 nx = _mm_sub_ps(_mm_mul_ps(vy, dz), _mm_mul_ps(vz, dy));
        __m128 ny = _mm_sub_ps(_mm_mul_ps(vz, dx), _mm_mul_ps(vx, dz));
        NormalizeLanes(nx, ny);
        _mm_storeu_ps(s.normalX + i0, nx);
        _mm_storeu_ps(s.normalY + i0, ny);

        int shortLanes = _mm_movemask_ps(_mm_cmplt_ps(squared, _mm_set1_ps(kShortDirectionSquared)));
        if (n - i0 < 4)
            shortLanes &= (1 << (n - i0)) - 1;
        for (int lane = 0; shortLanes != 0; ++lane, shortLanes >>= 1)
        {
            if ((shortLanes & 1) == 0)
                continue;
            const int32_t i = i0 + lane;
            // The direction the point before took: mended just now, or its own segment's.
            Vector3f previous = lastMended == i - 1 ? lastResolved : (i > 0 ? RawDirection(s, i - 1) : Vector3f(0.0f, 0.0f, 0.0f));
            lastResolved = FallbackDirection(s, i, i > 0 ? &previous : nullptr);
            lastMended = i;
            StoreNormal(s, i, ViewVector(s, i, alignment), lastResolved);
        }
    }
    for (int32_t k = n; k < n + kPadding; ++k)
        s.normalX[k] = s.normalY[k] = s.scaledLengths[k] = 0.0f;
}

// The normalised pairs of (x0, y0, x1, y1): each pair as Normalize2 gives it.
inline __m128 NormalizePairs(__m128 v)
{
    const __m128 squares = _mm_mul_ps(v, v);
    // x * x + y * y in both lanes of a pair (the sum is the same either way round).
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1))));
    return _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()), _mm_div_ps(v, length));
}

// A segment shorter than the strip is wide pulls its two normals together, so the joints on
// either side do not fold over each other. Each step starts from what the one before left, so a
// line's steps form one chain; the chains of several lines are independent and may be
// interleaved (see ComputeLineSegmentsTogether). A step handles both normals in one register:
// one square root and one division for the pair.
struct SmoothingChain
{
    void Begin(LineSegments& segments, float width, bool loop)
    {
        s = &segments;
        end = loop ? segments.count - 2 : segments.count;
        shortLength = 2.0f * width;
        previous = _mm_setr_ps(segments.normalX[0], segments.normalY[0], segments.normalX[0], segments.normalY[0]);
    }

    // Step i, for 1 <= i < end. The normal handed to the next step stays in registers: reading it
    // back from the array it was just stored to would add a store-to-load delay to every step.
    void Step(int32_t i)
    {
        const __m128 current = _mm_setr_ps(s->normalX[i], s->normalY[i], s->normalX[i], s->normalY[i]);
        if (!(s->segmentLengths[i] < shortLength))
        {
            previous = current;
            return;
        }
        const float pull = 2.0f * std::max(s->scaledLengths[i] - 0.5f, 0.0f);
        const __m128 both = _mm_movelh_ps(previous, current);
        const __m128 average = _mm_mul_ps(_mm_add_ps(previous, current), _mm_set1_ps(0.5f));
        const __m128 pulled = NormalizePairs(_mm_add_ps(average, _mm_mul_ps(_mm_sub_ps(both, average), _mm_set1_ps(pull))));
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

// Four chains at once, one line a lane, for the steps all four take: each lane does what
// SmoothingChain::Step does. A lane whose segment is not short stores its two normals back
// unchanged (the normal before it is the one it hands on), so every step stores without a branch.
// Answers the first step the chains have not taken.
int32_t SmoothFourChainsInLanes(SmoothingChain* chains)
{
    int32_t common = chains[0].end;
    for (int32_t l = 1; l < 4; ++l)
        common = std::min(common, chains[l].end);
    if (common <= 1)
        return 1;
    LineSegments* const s0 = chains[0].s;
    LineSegments* const s1 = chains[1].s;
    LineSegments* const s2 = chains[2].s;
    LineSegments* const s3 = chains[3].s;
    const auto gather = [](const float* a, const float* b, const float* c, const float* d, int32_t i) {
        return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)), _mm_unpacklo_ps(_mm_load_ss(c + i), _mm_load_ss(d + i)));
    };
    const auto scatter = [](float* a, float* b, float* c, float* d, int32_t i, __m128 v) {
        _mm_store_ss(a + i, v);
        _mm_store_ss(b + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(c + i, _mm_movehl_ps(v, v));
        _mm_store_ss(d + i, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    };
    const __m128 shortLength = _mm_setr_ps(chains[0].shortLength, chains[1].shortLength, chains[2].shortLength, chains[3].shortLength);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 px = gather(s0->normalX, s1->normalX, s2->normalX, s3->normalX, 0);
    __m128 py = gather(s0->normalY, s1->normalY, s2->normalY, s3->normalY, 0);
    for (int32_t i = 1; i < common; ++i)
    {
        const __m128 cx = gather(s0->normalX, s1->normalX, s2->normalX, s3->normalX, i);
        const __m128 cy = gather(s0->normalY, s1->normalY, s2->normalY, s3->normalY, i);
        const __m128 isShort = _mm_cmplt_ps(gather(s0->segmentLengths, s1->segmentLengths, s2->segmentLengths, s3->segmentLengths, i), shortLength);
        const __m128 scaled = gather(s0->scaledLengths, s1->scaledLengths, s2->scaledLengths, s3->scaledLengths, i);
        const __m128 pull = _mm_mul_ps(_mm_set1_ps(2.0f), MaxLikeStd(_mm_sub_ps(scaled, half), _mm_setzero_ps()));
        const __m128 ax = _mm_mul_ps(_mm_add_ps(px, cx), half);
        const __m128 ay = _mm_mul_ps(_mm_add_ps(py, cy), half);
        __m128 qx = _mm_add_ps(ax, _mm_mul_ps(_mm_sub_ps(px, ax), pull));
        __m128 qy = _mm_add_ps(ay, _mm_mul_ps(_mm_sub_ps(py, ay), pull));
        __m128 rx = _mm_add_ps(ax, _mm_mul_ps(_mm_sub_ps(cx, ax), pull));
        __m128 ry = _mm_add_ps(ay, _mm_mul_ps(_mm_sub_ps(cy, ay), pull));
        NormalizeLanes(qx, qy);
        NormalizeLanes(rx, ry);
        scatter(s0->normalX, s1->normalX, s2->normalX, s3->normalX, i - 1, Select(isShort, qx, px));
        scatter(s0->normalY, s1->normalY, s2->normalY, s3->normalY, i - 1, Select(isShort, qy, py));
        px = Select(isShort, rx, cx);
        py = Select(isShort, ry, cy);
        scatter(s0->normalX, s1->normalX, s2->normalX, s3->normalX, i, px);
        scatter(s0->normalY, s1->normalY, s2->normalY, s3->normalY, i, py);
    }
    // Each chain goes on from the normal its lane handed on.
    alignas(16) float x[4], y[4];
    _mm_store_ps(x, px);
    _mm_store_ps(y, py);
    for (int32_t l = 0; l < 4; ++l)
        chains[l].previous = _mm_setr_ps(x[l], y[l], x[l], y[l]);
    return common;
}

void SmoothShortSegments(LineSegments& s, float width, bool loop)
{
    SmoothingChain chain;
    chain.Begin(s, width, loop);
    for (int32_t i = 1; i < chain.end; ++i)
        chain.Step(i);
}

// -x / y held to +-1e5; a zero denominator gives the limit of the numerator's sign, and a zero
// normal (segment along the view axis) a flat line, so no NaN reaches the miter.
inline __m128 Slope(__m128 nx, __m128 ny)
{
    const __m128 limit = _mm_set1_ps(kMiterSlopeLimit);
    const __m128 negativeLimit = _mm_set1_ps(-kMiterSlopeLimit);
    const __m128 ratio = ClampLikeStd(_mm_div_ps(_mm_xor_ps(nx, SignBits()), ny), negativeLimit, limit);
    const __m128 flat = _mm_andnot_ps(_mm_cmpeq_ps(nx, _mm_setzero_ps()), Select(_mm_cmpgt_ps(nx, _mm_setzero_ps()), negativeLimit, limit));
    return Select(_mm_cmpeq_ps(ny, _mm_setzero_ps()), flat, ratio);
}

// The joint offset at point k + 1 from the normals on either side, four joints at a time.
void ComputeMiters(LineSegments& s)
{
    const int32_t joints = s.count - 2;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 fifty = _mm_set1_ps(50.0f);
    // The slope of normal j serves the joint before it (as A) and the one after it (as B): one
    // division per normal, with the next group's slopes carried into this group's last lane.
    __m128 slopes = joints > 0 ? Slope(_mm_loadu_ps(s.normalX + 1), _mm_loadu_ps(s.normalY + 1)) : _mm_setzero_ps();
    for (int32_t k = 0; k < joints; k += 4)
    {
        const __m128 bx = _mm_loadu_ps(s.normalX + k + 1);
        const __m128 by = _mm_loadu_ps(s.normalY + k + 1);
        const __m128 ax = _mm_loadu_ps(s.normalX + k + 2);
        const __m128 ay = _mm_loadu_ps(s.normalY + k + 2);
        const __m128 limit = MaxLikeStd(one, _mm_mul_ps(_mm_set1_ps(3.0f), Clamp01(_mm_loadu_ps(s.scaledLengths + k))));
        const __m128 nAx = _mm_mul_ps(ax, minusOne), nAy = _mm_mul_ps(ay, minusOne);
        const __m128 nBx = _mm_mul_ps(bx, minusOne), nBy = _mm_mul_ps(by, minusOne);
        const __m128 apartX = _mm_sub_ps(nBx, nAx), apartY = _mm_sub_ps(nBy, nAy);
        const __m128 togetherX = _mm_add_ps(nBx, nAx), togetherY = _mm_add_ps(nBy, nAy);
        const __m128 apart = Clamp01(_mm_mul_ps(fifty, _mm_add_ps(_mm_mul_ps(apartX, apartX), _mm_mul_ps(apartY, apartY))));
        const __m128 together = Clamp01(_mm_mul_ps(fifty, _mm_add_ps(_mm_mul_ps(togetherX, togetherX), _mm_mul_ps(togetherY, togetherY))));
        // std::min(apart, together): together < apart ? together : apart.
        const __m128 blend = _mm_min_ps(together, apart);
        const __m128 nextSlopes = Slope(_mm_loadu_ps(s.normalX + k + 5), _mm_loadu_ps(s.normalY + k + 5));
        const __m128 slopeB = slopes;
        // (slope k + 2, k + 3, k + 4, k + 5): this group's last three, the next group's first.
        const __m128 slopeA = _mm_shuffle_ps(slopes, _mm_shuffle_ps(slopes, nextSlopes, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1));
        slopes = nextSlopes;
        const __m128 interceptB = _mm_sub_ps(nBy, _mm_mul_ps(slopeB, nBx));
        const __m128 interceptA = _mm_sub_ps(nAy, _mm_mul_ps(slopeA, nAx));
        const __m128 slopeGap = _mm_sub_ps(slopeB, slopeA);
        const __m128 crossing = _mm_cmpge_ps(Abs(slopeGap), _mm_set1_ps(1e-5f));
        const __m128 x = _mm_div_ps(_mm_sub_ps(interceptA, interceptB), slopeGap);
        const __m128 y = _mm_add_ps(_mm_mul_ps(slopeB, x), interceptB);
        __m128 mx = Select(crossing, _mm_add_ps(nBx, _mm_mul_ps(_mm_sub_ps(x, nBx), blend)), nBx);
        __m128 my = Select(crossing, _mm_add_ps(nBy, _mm_mul_ps(_mm_sub_ps(y, nBy), blend)), nBy);
        // A very long miter is cut to the limit.
        const __m128 tooLong = _mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(mx, mx), _mm_mul_ps(my, my)), _mm_mul_ps(limit, limit));
        if (_mm_movemask_ps(tooLong) != 0)
        {
            __m128 ux = mx, uy = my;
            NormalizeLanes(ux, uy);
            mx = Select(tooLong, _mm_mul_ps(ux, limit), mx);
            my = Select(tooLong, _mm_mul_ps(uy, limit), my);
        }
        _mm_storeu_ps(s.miterX + k, mx);
        _mm_storeu_ps(s.miterY + k, my);
    }
}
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
void PrepareSegments(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop, float width, int32_t alignment)
{
    s.count = loop ? drawnPoints + 2 : drawnPoints;
    Assert(s.count <= s.capacity);
    PlacePoints(s, toLineSpace, points, drawnPoints, loop);
    // A width of 0 (allowed by the consistency rule) would make every scaled length 0/0.
    const float inverseDoubleWidth = width > 0.0f ? 1.0f / (2.0f * width) : 0.0f;
    AnalyseSegments(s, inverseDoubleWidth, alignment);
}

// Miters and the length, once the normals are smoothed.
void FinishSegments(LineSegments& s, bool loop)
{
    const int32_t n = s.count;
    ComputeMiters(s);
    // Only segments between drawn points add to the length.
    if (loop)
    {
        s.segmentLengths[0] = s.segmentLengths[1] = 0.0f;
        s.segmentLengths[n - 1] = 0.0f;
    }
    else
        s.segmentLengths[0] = 0.0f;
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        total += s.segmentLengths[i];
    s.totalLength = std::max(total, kMinimumTotalLength);
}
}

void ComputeLineSegments(LineSegments& s, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop, float width,
                         int32_t alignment)
{
    PrepareSegments(s, toLineSpace, points, drawnPoints, loop, width, alignment);
    SmoothShortSegments(s, width, loop);
    FinishSegments(s, loop);
}

void ComputeLineSegmentsTogether(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count, const Matrix4x4f& toLineSpace,
                                 bool loop, int32_t alignment)
{
    Assert(count <= kLineSegmentsTogether);
    SmoothingChain chains[kLineSegmentsTogether];
    int32_t longest = 0;
    for (int32_t l = 0; l < count; ++l)
    {
        PrepareSegments(*segments[l], toLineSpace, requests[l].points, requests[l].drawnPoints, loop, requests[l].width, alignment);
        chains[l].Begin(*segments[l], requests[l].width, loop);
        longest = std::max(longest, chains[l].end);
    }
    // Four lines step together in the lanes of one register while all of them go on; then one step
    // of every line after the other: the steps of different lines do not wait on each other, so
    // they overlap.
    const int32_t first = count == 4 ? SmoothFourChainsInLanes(chains) : 1;
    for (int32_t i = first; i < longest; ++i)
        for (int32_t l = 0; l < count; ++l)
            if (i < chains[l].end)
                chains[l].Step(i);
    for (int32_t l = 0; l < count; ++l)
        FinishSegments(*segments[l], loop);
}
