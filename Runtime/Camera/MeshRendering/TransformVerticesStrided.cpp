/*
 * Transforms a run of vertices from a strided byte source into a tightly packed stream of 32-bit
 * words. TransformVerticesStrided has PrepareRun read the matrices once, works out whether
 * optional parts are wanted, and lets DispatchOnChannels pick the loop built for the channels
 * present. Each output vertex holds position, normal, colour, extra words, empty texture
 * coordinate and tangent, in that order, with absent parts taking no space. The caller must size
 * the destination for exactly the parts that its offsets, flags and extra size select.
 */
#include "Runtime/Camera/MeshRendering/TransformVerticesStrided.h"
#include <cstring>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// The two synthesize flags matter only when the source lacks that channel; a source normal or
// tangent takes precedence.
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
    // Three rows of four, with the translation in every fourth entry; the normal and tangent
    // matrices are three rows of three without translation.
    float p[12];
    float n[9];
    float t[9];
    float synthesizedNormal[3];
    float synthesizedTangent[4];
};

// The bytes are copied into a local array first because a strided source need not be aligned for
// float access.
inline void StoreAffinePoint(const float* m, const uint8_t* source, float* out)
{
    float v[3];
    std::memcpy(v, source, sizeof(v));
    out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3];
    out[1] = m[4] * v[0] + m[5] * v[1] + m[6] * v[2] + m[7];
    out[2] = m[8] * v[0] + m[9] * v[1] + m[10] * v[2] + m[11];
}

// The result is not normalized: a matrix that scales by 2 turns (0,0,1) into (0,0,2).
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
    // Mirroring is applied to a copy, so it changes positions only; normals and tangents are taken
    // from the matrix as passed in.
    Matrix4x4f position = matrix;
    if (flags & (kMirrorX | kMirrorY))
        position.Scale(Vector3f((flags & kMirrorX) ? -1.0f : 1.0f, (flags & kMirrorY) ? -1.0f : 1.0f, 1.0f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            run.p[r * 4 + c] = position.Get(r, c);
    Upper3x3Rows(matrix, run.t);
    Matrix4x4f normal = matrix;
    Matrix4x4f inverse;
    // If the inversion fails, the normals fall back to the plain matrix instead of reading an
    // unset inverse.
    if ((flags & kInverseNormalMatrix) && matrix.InvertGeneral(inverse))
        normal = inverse;
    Upper3x3Rows(normal, run.n);
    const float sign = (flags & kNegateSynthesized) ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r)
    {
        // The third column is where the matrix sends (0,0,1), and the first column below is where
        // it sends (1,0,0). The sign flips the whole normal, but of the tangent only its fourth
        // component.
        run.synthesizedNormal[r] = run.n[r * 3 + 2] * sign;
        run.synthesizedTangent[r] = matrix.Get(r, 0);
    }
    run.synthesizedTangent[3] = sign;
}

// One loop per presence of source normal and tangent; kOptional adds the parts the flags and the
// extra words ask for, so the common plain run tests nothing per vertex.
template<bool kNormal, bool kTangent, bool kOptional>
void TransformRun(float* out, const StridedRunMatrices& run, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                  int32_t sourceStride, const uint8_t* extra, int32_t extraStride, int32_t extraWords, int32_t flags, uint32_t colorWord)
{
    // The source advances by its stride while the output advances by what was written, so
    // position, normal and colour together take 3 + 3 + 1 = 7 words per vertex.
    for (int32_t v = 0; v < count; ++v, source += sourceStride)
    {
        StoreAffinePoint(run.p, source, out);
        out += 3;
        if (kNormal)
        {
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
            // The colour is copied as raw bits into a float slot; converting it to float would
            // change its value.
            if (flags & kAppendColor)
                std::memcpy(out++, &colorWord, 4);
            // With no extra words the extra pointer is neither read nor advanced, so it may be
            // null.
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
            StoreLinear(run.t, source + tangentOffset, out);
            // The fourth tangent component is not a direction, so it is copied unchanged.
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

// A negative offset marks a channel as absent. The 0 passed on in its place is never read, because
// the chosen instantiation has no code for that channel.
template<bool kOptional>
void DispatchOnChannels(float* out, const StridedRunMatrices& run, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                        int32_t sourceStride, const uint8_t* extra, int32_t extraStride, int32_t extraWords, int32_t flags, uint32_t colorWord)
{
    if (normalOffset >= 0 && tangentOffset >= 0)
        TransformRun<true, true, kOptional>(out, run, count, source, normalOffset, tangentOffset, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else if (normalOffset >= 0)
        TransformRun<true, false, kOptional>(out, run, count, source, normalOffset, 0, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else if (tangentOffset >= 0)
        TransformRun<false, true, kOptional>(out, run, count, source, 0, tangentOffset, sourceStride, extra, extraStride, extraWords, flags, colorWord);
    else
        TransformRun<false, false, kOptional>(out, run, count, source, 0, 0, sourceStride, extra, extraStride, extraWords, flags, colorWord);
}
}

void TransformVerticesStrided(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source, int32_t normalOffset,
                              int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource, int32_t extraStride, int32_t extraSize,
                              int32_t flags, uint32_t colorWord)
{
    if (vertexCount <= 0)
        return;
    StridedRunMatrices run;
    PrepareRun(matrix, flags, run);
    // The size is in bytes and rounds down to whole words, so 10 bytes give 2 words; a null source
    // gives none.
    const int32_t extraWords = extraSource != nullptr && extraSize > 0 ? extraSize / 4 : 0;
    // The mirror, inverse and negate flags are left out because PrepareRun has already worked them
    // into the matrices and constants.
    const bool optional = extraWords > 0 || (flags & (kSynthesizeNormal | kAppendColor | kAppendEmptyTexCoord | kSynthesizeTangent)) != 0;
    if (optional)
        DispatchOnChannels<true>(destination, run, vertexCount, source, normalOffset, tangentOffset, sourceStride, extraSource, extraStride, extraWords,
                                 flags, colorWord);
    else
        DispatchOnChannels<false>(destination, run, vertexCount, source, normalOffset, tangentOffset, sourceStride, nullptr, 0, 0, flags, colorWord);
}
