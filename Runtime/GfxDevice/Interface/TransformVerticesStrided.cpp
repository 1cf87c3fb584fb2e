#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include <cstring>
#include <emmintrin.h>
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
const int32_t kSynthesizeNormal = 1 << 0;
const int32_t kAppendColor = 1 << 1;
const int32_t kAppendEmptyTexCoord = 1 << 2;
const int32_t kSynthesizeTangent = 1 << 3;
const int32_t kInverseNormalMatrix = 1 << 4;
const int32_t kNegateSynthesized = 1 << 5;
const int32_t kMirrorX = 1 << 6;
const int32_t kMirrorY = 1 << 7;

// The entries of one run, read once: rows of the position matrix, of the normal matrix and of
// the tangent matrix (the unmirrored upper 3x3).
struct StridedRunMatrices
{
    float p[12];
    float n[9];
    float t[9];
    float synthesizedNormal[3];
    float synthesizedTangent[4];
    // The same entries by column, one row per lane (the fourth lane 0), for the four-lane stores.
    __m128 pColumns[4];
    __m128 nColumns[3];
    __m128 tColumns[3];
};

// Four lanes compute the three rows of a product at once, each lane summing in the order of the
// scalar expressions below (x, then y, then z, then the translation), so the results are the
// same bits. The fourth lane lands on the float after the three: callers let the next field
// overwrite it, and never use these stores for a vertex's last field at the end of the output.
template<int kLane>
inline __m128 Broadcast(__m128i v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(v, kLane * 0x55));
}

// Reads 16 bytes for the three floats. Only wide runs call it, never for the last vertex, and a
// channel lies within its vertex's stride: the four extra bytes fall at most on the first four
// bytes of the next vertex, where its position starts.
inline __m128 ProductColumns(const __m128* columns, const uint8_t* source)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    __m128 sum = _mm_mul_ps(columns[0], Broadcast<0>(v));
    sum = _mm_add_ps(sum, _mm_mul_ps(columns[1], Broadcast<1>(v)));
    return _mm_add_ps(sum, _mm_mul_ps(columns[2], Broadcast<2>(v)));
}

inline void StoreAffinePointWide(const StridedRunMatrices& run, const uint8_t* source, float* out)
{
    _mm_storeu_ps(out, _mm_add_ps(ProductColumns(run.pColumns, source), run.pColumns[3]));
}

inline void StoreLinearWide(const __m128* columns, const uint8_t* source, float* out)
{
    _mm_storeu_ps(out, ProductColumns(columns, source));
}

void FillColumns(const float* rows, int32_t rowLength, int32_t columnCount, __m128* columns)
{
    for (int32_t c = 0; c < columnCount; ++c)
        columns[c] = _mm_setr_ps(rows[c], rows[rowLength + c], rows[2 * rowLength + c], 0.0f);
}

inline void StoreAffinePoint(const float* m, const uint8_t* source, float* out)
{
    float v[3];
    std::memcpy(v, source, sizeof(v));
    out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3];
    out[1] = m[4] * v[0] + m[5] * v[1] + m[6] * v[2] + m[7];
    out[2] = m[8] * v[0] + m[9] * v[1] + m[10] * v[2] + m[11];
}

inline void StoreLinear(const float* m, const uint8_t* source, float* out)
{
    float v[3];
    std::memcpy(v, source, sizeof(v));
    out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
    out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
}

void Upper3x3Rows(const Matrix4x4f& m, float* out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = m.Get(r, c);
}

void PrepareRun(const Matrix4x4f& matrix, int32_t flags, StridedRunMatrices& run)
{
    Matrix4x4f position = matrix;
    if (flags & (kMirrorX | kMirrorY))
        position.Scale(Vector3f((flags & kMirrorX) ? -1.0f : 1.0f, (flags & kMirrorY) ? -1.0f : 1.0f, 1.0f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            run.p[r * 4 + c] = position.Get(r, c);
    Upper3x3Rows(matrix, run.t);
    Matrix4x4f normal = matrix;
    Matrix4x4f inverse;
    if ((flags & kInverseNormalMatrix) && matrix.InvertGeneral(inverse))
        normal = inverse;
    Upper3x3Rows(normal, run.n);
    const float sign = (flags & kNegateSynthesized) ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r)
    {
        run.synthesizedNormal[r] = run.n[r * 3 + 2] * sign;
        run.synthesizedTangent[r] = matrix.Get(r, 0);
    }
    run.synthesizedTangent[3] = sign;
    FillColumns(run.p, 4, 4, run.pColumns);
    FillColumns(run.n, 3, 3, run.nColumns);
    FillColumns(run.t, 3, 3, run.tColumns);
}

// One loop per presence of source normal and tangent; kOptional adds the parts the flags and the
// extra words ask for, so the common plain run tests nothing per vertex. kWide uses the four-lane
// stores, which write one float past a field: for every vertex but the output's last. The
// cursors are left past the vertices done.
template<bool kNormal, bool kTangent, bool kOptional, bool kWide>
void TransformRun(float*& out, const StridedRunMatrices& run, int32_t count, const uint8_t*& source, int32_t normalOffset, int32_t tangentOffset,
                  int32_t sourceStride, const uint8_t*& extra, int32_t extraStride, int32_t extraWords, int32_t flags, uint32_t colorWord)
{
    for (int32_t v = 0; v < count; ++v, source += sourceStride)
    {
        if (kWide)
            StoreAffinePointWide(run, source, out);
        else
            StoreAffinePoint(run.p, source, out);
        out += 3;
        if (kNormal)
        {
            if (kWide)
                StoreLinearWide(run.nColumns, source + normalOffset, out);
            else
                StoreLinear(run.n, source + normalOffset, out);
            out += 3;
        }
        else if (kOptional && (flags & kSynthesizeNormal))
        {
            std::memcpy(out, run.synthesizedNormal, 12);
            out += 3;
        }
        if (kOptional)
        {
            if (flags & kAppendColor)
                std::memcpy(out++, &colorWord, 4);
            if (extraWords > 0)
            {
                std::memcpy(out, extra, size_t(extraWords) * 4);
                out += extraWords;
                extra += extraStride;
            }
            if (flags & kAppendEmptyTexCoord)
            {
                out[0] = 0.0f;
                out[1] = 0.0f;
                out += 2;
            }
        }
        if (kTangent)
        {
            // Four floats either way: the fourth lane is overwritten by the sign.
            if (kWide)
                StoreLinearWide(run.tColumns, source + tangentOffset, out);
            else
                StoreLinear(run.t, source + tangentOffset, out);
            std::memcpy(out + 3, source + tangentOffset + 12, 4);
            out += 4;
        }
        else if (kOptional && (flags & kSynthesizeTangent))
        {
            std::memcpy(out, run.synthesizedTangent, 16);
            out += 4;
        }
    }
}

// Every vertex but the last through the four-lane stores, the last through the scalar ones.
template<bool kNormal, bool kTangent, bool kOptional>
void TransformAll(float* out, const StridedRunMatrices& run, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                  int32_t sourceStride, const uint8_t* extra, int32_t extraStride, int32_t extraWords, int32_t flags, uint32_t colorWord)
{
    TransformRun<kNormal, kTangent, kOptional, true>(out, run, count - 1, source, normalOffset, tangentOffset, sourceStride, extra, extraStride,
                                                     extraWords, flags, colorWord);
    TransformRun<kNormal, kTangent, kOptional, false>(out, run, 1, source, normalOffset, tangentOffset, sourceStride, extra, extraStride, extraWords,
                                                      flags, colorWord);
}

template<bool kOptional>
void DispatchOnChannels(float* out, const StridedRunMatrices& run, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                        int32_t sourceStride, const uint8_t* extra, int32_t extraStride, int32_t extraWords, int32_t flags, uint32_t colorWord)
{
    if (normalOffset >= 0 && tangentOffset >= 0)
        TransformAll<true, true, kOptional>(out, run, count, source, normalOffset, tangentOffset, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else if (normalOffset >= 0)
        TransformAll<true, false, kOptional>(out, run, count, source, normalOffset, 0, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else if (tangentOffset >= 0)
        TransformAll<false, true, kOptional>(out, run, count, source, 0, tangentOffset, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else
        TransformAll<false, false, kOptional>(out, run, count, source, 0, 0, sourceStride, extra, extraStride, extraWords, flags, colorWord);
}
}

void TransformVerticesStrided(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source, int32_t normalOffset,
                              int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource, int32_t extraStride, int32_t extraSize,
                              int32_t flags, uint32_t colorWord)
{
    if (vertexCount <= 0)
        return;
    const int32_t extraWords = extraSource != nullptr && extraSize > 0 ? extraSize / 4 : 0;
    const bool optional = extraWords > 0 || (flags & (kSynthesizeNormal | kAppendColor | kAppendEmptyTexCoord | kSynthesizeTangent)) != 0;
    // Packed positions and normals under one matrix, the common batch: the wide blocks take all
    // but the last few vertices, with the same sums' bits.
    if (!optional && (flags & (kInverseNormalMatrix | kMirrorX | kMirrorY)) == 0 && normalOffset == 12 && tangentOffset < 0 && sourceStride == 24)
    {
        const int32_t done = TransformPackedPointNormalBlocksWide(destination, matrix, vertexCount, reinterpret_cast<const float*>(source));
        destination += size_t(done) * 6;
        source += size_t(done) * 24;
        vertexCount -= done;
        if (vertexCount == 0)
            return;
    }
    StridedRunMatrices run;
    PrepareRun(matrix, flags, run);
    if (optional)
        DispatchOnChannels<true>(destination, run, vertexCount, source, normalOffset, tangentOffset, sourceStride, extraSource, extraStride, extraWords,
                                 flags, colorWord);
    else
        DispatchOnChannels<false>(destination, run, vertexCount, source, normalOffset, tangentOffset, sourceStride, nullptr, 0, 0, flags, colorWord);
}
