#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Runtime/Core/Utilities/UnalignedAccess.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
const int kChannelPosition = 0;
const int kChannelNormal = 1;
const int kChannelColor = 2;
const int kChannelTexCoord0 = 3;
const int kChannelTangent = 7;
const uint8_t kFormatFloat = 0;
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The default colour is one 8-bit RGBA word, the default first texture coordinate two floats.
const uint32_t kDefaultColorBytes = 4;
const uint32_t kDefaultTexCoordBytes = 8;


// Component sizes of the vertex formats, by code.
uint32_t FormatSize(uint8_t format)
{
    static const uint8_t kSizes[13] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < 13 ? kSizes[format] : 0;
}

uint32_t ChannelBytes(const ChannelInfo& channel)
{
    return FormatSize(channel.format) * channel.dimension;
}

bool Has(const BatchVertexSource& source, int channel)
{
    return (source.channelMask & (1u << channel)) != 0;
}

// The byte address of a channel of vertex 0, relative to the vertex data.
size_t ChannelStart(const BatchVertexSource& source, int channel)
{
    const ChannelInfo& info = source.channels[channel];
    return size_t(source.streams[info.stream].offset) + info.offset;
}

uint32_t ChannelStride(const BatchVertexSource& source, int channel)
{
    return source.streams[source.channels[channel].stream].stride;
}

void StoreVector(float*& out, const Vector3f& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out += 3;
}

// The colour and texture-coordinate bytes to copy: the channels of `extraChannels` the source has,
// starting at the first of them.
struct ExtraRun
{
    int first;
    uint32_t bytes;
};

ExtraRun FindExtraRun(const BatchVertexSource& source, uint32_t extraChannels)
{
    ExtraRun run = {-1, 0};
    if ((extraChannels & source.channelMask & kBatchExtraChannels) == 0)
        return run;
    for (int c = kChannelColor; c < kChannelTangent; ++c)
    {
        if ((extraChannels & (1u << c)) == 0 || !Has(source, c))
            continue;
        if (run.first < 0)
            run.first = c;
        run.bytes += ChannelBytes(source.channels[c]);
    }
    return run;
}

uint32_t TransformFlags(uint32_t flags, const BatchVertexSource& source)
{
    uint32_t out = 0;
    if ((flags & kBatchDefaultNormal) && !Has(source, kChannelNormal))
        out |= 1u;
    if ((flags & kBatchDefaultColor) && !Has(source, kChannelColor))
        out |= 2u;
    if ((flags & kBatchDefaultTexCoord0) && !Has(source, kChannelTexCoord0))
        out |= 4u;
    if ((flags & kBatchDefaultTangent) && !Has(source, kChannelTangent))
        out |= 8u;
    return out;
}

void RenormalizeNormals(uint8_t* destination, uint32_t stride, uint32_t count)
{
    for (uint32_t v = 0; v < count; ++v)
    {
        float* n = reinterpret_cast<float*>(destination + size_t(v) * stride + 12);
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
        {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
    }
}
}

uint32_t AppendBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t firstVertex, uint32_t chunkVertex, bool stitch)
{
    if (count == 0)
        return 0;
    const uint16_t shift = uint16_t(chunkVertex - firstVertex);
    uint16_t* out = destination;
    if (stitch && chunkVertex != 0)
    {
        // destination[-1] is the last index of the previous strip in the same chunk.
        out[0] = destination[-1];
        out[1] = uint16_t(source[0] + shift);
        out += 2;
    }
    // Eight indices at a time: the 16-bit adds wrap exactly as the scalar ones do.
    const __m128i shiftWide = _mm_set1_epi16(int16_t(shift));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), shiftWide));
    for (; i < count; ++i)
        out[i] = uint16_t(source[i] + shift);
    out += count;
    if (stitch && (count & 1u))
    {
        out[0] = out[-1];
        ++out;
    }
    return uint32_t(out - destination);
}

uint32_t AppendBatchIndices(uint16_t* destination, const void* indexBlock, size_t byteOffset, uint32_t count, uint32_t firstVertex, uint32_t chunkVertex, bool stitch)
{
    if (count == 0)
        return 0;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(indexBlock) + byteOffset);
    return AppendBatchIndices(destination, source, count, firstVertex, chunkVertex, stitch);
}

uint32_t ExpandQuadIndices(uint16_t* destination, const uint16_t* source, uint32_t count)
{
    const uint32_t quads = count / 4;
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t* in = source + q * 4;
        uint16_t* out = destination + q * 6;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = in[0];
        out[4] = in[2];
        out[5] = in[3];
    }
    return quads * 6;
}

namespace
{
// The upper 3x4 of a matrix held in locals, so the per-vertex work reads no memory but the vertex.
struct AffineRows
{
    explicit AffineRows(const Matrix4x4f& m)
        : m00(m.Get(0, 0)), m01(m.Get(0, 1)), m02(m.Get(0, 2)), m03(m.Get(0, 3)),
          m10(m.Get(1, 0)), m11(m.Get(1, 1)), m12(m.Get(1, 2)), m13(m.Get(1, 3)),
          m20(m.Get(2, 0)), m21(m.Get(2, 1)), m22(m.Get(2, 2)), m23(m.Get(2, 3))
    {
    }
    void Point(const uint8_t* in, float* out) const
    {
        float v[3];
        memcpy(v, in, sizeof(v));
        out[0] = m00 * v[0] + m01 * v[1] + m02 * v[2] + m03;
        out[1] = m10 * v[0] + m11 * v[1] + m12 * v[2] + m13;
        out[2] = m20 * v[0] + m21 * v[1] + m22 * v[2] + m23;
    }
    void Vector(const uint8_t* in, float* out) const
    {
        float v[3];
        memcpy(v, in, sizeof(v));
        out[0] = m00 * v[0] + m01 * v[1] + m02 * v[2];
        out[1] = m10 * v[0] + m11 * v[1] + m12 * v[2];
        out[2] = m20 * v[0] + m21 * v[1] + m22 * v[2];
    }
    float m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23;
};

// The matrix columns as four-wide values: a transformed vector is the sum of the columns scaled by
// its components, in the same order of operations as the scalar form.
struct AffineColumns
{
    explicit AffineColumns(const Matrix4x4f& m)
        : c0(_mm_loadu_ps(m.m_Data)), c1(_mm_loadu_ps(m.m_Data + 4)), c2(_mm_loadu_ps(m.m_Data + 8)), c3(_mm_loadu_ps(m.m_Data + 12))
    {
    }
    // Writes four floats; the fourth is garbage that the next write covers.
    void Point(const uint8_t* in, float* out) const { _mm_storeu_ps(out, _mm_add_ps(Linear(in), c3)); }
    void Vector(const uint8_t* in, float* out) const { _mm_storeu_ps(out, Linear(in)); }
    // A mesh's layout may place the vertex at any byte, so each component is copied out (the
    // copy becomes one broadcast load).
    __m128 Linear(const uint8_t* in) const
    {
        const __m128 x = _mm_set1_ps(LoadUnaligned<float>(in)), y = _mm_set1_ps(LoadUnaligned<float>(in + 4)), z = _mm_set1_ps(LoadUnaligned<float>(in + 8));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    }
    __m128 c0, c1, c2, c3;
};

// Colour and texture-coordinate words: the usual sizes as fixed-size copies, which become moves.
inline void CopyExtraWords(float* out, const uint8_t* extra, int32_t words)
{
    switch (words)
    {
        case 1: memcpy(out, extra, 4); break;
        case 2: memcpy(out, extra, 8); break;
        case 3: memcpy(out, extra, 12); break;
        case 4: memcpy(out, extra, 16); break;
        default: memcpy(out, extra, size_t(words) * 4); break;
    }
}

// The common layouts without synthesised channels, with the channel tests out of the loop. The
// four-wide stores write one float past a three-float part, which the next part overwrites; the
// last vertex is written exactly, so nothing lands past the destination.
template<bool kNormal, bool kTangent, class Transform>
void TransformGeometryVertex(const Transform& m, float*& out, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset, const uint8_t*& extra,
                             int32_t extraStride, int32_t extraWords)
{
    m.Point(source, out);
    out += 3;
    if (kNormal)
    {
        m.Vector(source + normalOffset, out);
        out += 3;
    }
    if (extraWords > 0)
    {
        CopyExtraWords(out, extra, extraWords);
        out += extraWords;
        extra += extraStride;
    }
    if (kTangent)
    {
        m.Vector(source + tangentOffset, out);
        memcpy(out + 3, source + tangentOffset + 12, 4);
        out += 4;
    }
}

template<bool kNormal, bool kTangent>
void TransformGeometryRun(float* out, const Matrix4x4f& matrix, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                          int32_t sourceStride, const uint8_t* extra, int32_t extraStride, int32_t extraWords)
{
    if (count <= 0)
        return;
    const AffineColumns wide(matrix);
    for (int32_t v = 0; v + 1 < count; ++v, source += sourceStride)
        TransformGeometryVertex<kNormal, kTangent>(wide, out, source, normalOffset, tangentOffset, extra, extraStride, extraWords);
    TransformGeometryVertex<kNormal, kTangent>(AffineRows(matrix), out, source, normalOffset, tangentOffset, extra, extraStride, extraWords);
}

// Vertices of exactly a position and a normal, packed (24 bytes), eight at a time: each 128-bit
// half of a register holds four vertices (vertices 0-3 low, 4-7 high), which shuffles within the
// halves turn into x, y and z of positions and normals; the products are summed as in the scalar
// form, multiplies and adds kept apart (no fused multiply-add), so the results are the same bit
// for bit. The eight vertices are read and written exactly: 48 floats in, 48 out.
__attribute__((target("avx"))) void TransformPackedPointNormalBlocks(float* out, const Matrix4x4f& matrix, int32_t blocks, const float* in)
{
    const __m256 m00 = _mm256_set1_ps(matrix.Get(0, 0)), m01 = _mm256_set1_ps(matrix.Get(0, 1)), m02 = _mm256_set1_ps(matrix.Get(0, 2));
    const __m256 m10 = _mm256_set1_ps(matrix.Get(1, 0)), m11 = _mm256_set1_ps(matrix.Get(1, 1)), m12 = _mm256_set1_ps(matrix.Get(1, 2));
    const __m256 m20 = _mm256_set1_ps(matrix.Get(2, 0)), m21 = _mm256_set1_ps(matrix.Get(2, 1)), m22 = _mm256_set1_ps(matrix.Get(2, 2));
    const __m256 m03 = _mm256_set1_ps(matrix.Get(0, 3)), m13 = _mm256_set1_ps(matrix.Get(1, 3)), m23 = _mm256_set1_ps(matrix.Get(2, 3));
    for (int32_t b = 0; b < blocks; ++b, in += 48, out += 48)
    {
        // Per half: r0 = x0 y0 z0 a0, r1 = b0 c0 x1 y1, r2 = z1 a1 b1 c1, r3..r5 the same for
        // vertices 2 and 3 (x, y, z the position, a, b, c the normal).
        const __m256 r0 = _mm256_loadu2_m128(in + 24, in), r1 = _mm256_loadu2_m128(in + 28, in + 4), r2 = _mm256_loadu2_m128(in + 32, in + 8);
        const __m256 r3 = _mm256_loadu2_m128(in + 36, in + 12), r4 = _mm256_loadu2_m128(in + 40, in + 16), r5 = _mm256_loadu2_m128(in + 44, in + 20);
        __m256 s = _mm256_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 1, 0)), t = _mm256_shuffle_ps(r3, r4, _MM_SHUFFLE(3, 2, 1, 0));
        const __m256 x = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), y = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm256_shuffle_ps(r0, r2, _MM_SHUFFLE(1, 0, 3, 2));
        t = _mm256_shuffle_ps(r3, r5, _MM_SHUFFLE(1, 0, 3, 2));
        const __m256 z = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), a = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm256_shuffle_ps(r1, r2, _MM_SHUFFLE(3, 2, 1, 0));
        t = _mm256_shuffle_ps(r4, r5, _MM_SHUFFLE(3, 2, 1, 0));
        const __m256 nb = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), nc = _mm256_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));

        const __m256 px = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m00, x), _mm256_mul_ps(m01, y)), _mm256_mul_ps(m02, z)), m03);
        const __m256 py = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m10, x), _mm256_mul_ps(m11, y)), _mm256_mul_ps(m12, z)), m13);
        const __m256 pz = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m20, x), _mm256_mul_ps(m21, y)), _mm256_mul_ps(m22, z)), m23);
        const __m256 nx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m00, a), _mm256_mul_ps(m01, nb)), _mm256_mul_ps(m02, nc));
        const __m256 ny = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m10, a), _mm256_mul_ps(m11, nb)), _mm256_mul_ps(m12, nc));
        const __m256 nz = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m20, a), _mm256_mul_ps(m21, nb)), _mm256_mul_ps(m22, nc));

        // Back to the interleaved order, then the halves put together into whole 32-byte writes.
        const __m256 xy01 = _mm256_unpacklo_ps(px, py), xy23 = _mm256_unpackhi_ps(px, py);
        const __m256 za01 = _mm256_unpacklo_ps(pz, nx), za23 = _mm256_unpackhi_ps(pz, nx);
        const __m256 bc01 = _mm256_unpacklo_ps(ny, nz), bc23 = _mm256_unpackhi_ps(ny, nz);
        const __m256 o0 = _mm256_shuffle_ps(xy01, za01, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 o1 = _mm256_shuffle_ps(bc01, xy01, _MM_SHUFFLE(3, 2, 1, 0));
        const __m256 o2 = _mm256_shuffle_ps(za01, bc01, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 o3 = _mm256_shuffle_ps(xy23, za23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 o4 = _mm256_shuffle_ps(bc23, xy23, _MM_SHUFFLE(3, 2, 1, 0));
        const __m256 o5 = _mm256_shuffle_ps(za23, bc23, _MM_SHUFFLE(3, 2, 3, 2));
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(o0, o1, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(o2, o3, 0x20));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(o4, o5, 0x20));
        _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(o0, o1, 0x31));
        _mm256_storeu_ps(out + 32, _mm256_permute2f128_ps(o2, o3, 0x31));
        _mm256_storeu_ps(out + 40, _mm256_permute2f128_ps(o4, o5, 0x31));
    }
}

// GCC 12 takes the header's deliberately undefined pass-through operand of the unmasked shuffles
// for a read of an uninitialised value.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen packed vertices at a time, as above with four vertices in each 128-bit quarter of a
// 512-bit register: vertices 0-3, 4-7, 8-11 and 12-15 (quads q0..q23 of four floats, quarter k
// holding q6k..q6k+5 once spread).
__attribute__((target("avx512f"))) void TransformPackedPointNormalBlocks16(float* out, const Matrix4x4f& matrix, int32_t blocks, const float* in)
{
    const __m512 m00 = _mm512_set1_ps(matrix.Get(0, 0)), m01 = _mm512_set1_ps(matrix.Get(0, 1)), m02 = _mm512_set1_ps(matrix.Get(0, 2));
    const __m512 m10 = _mm512_set1_ps(matrix.Get(1, 0)), m11 = _mm512_set1_ps(matrix.Get(1, 1)), m12 = _mm512_set1_ps(matrix.Get(1, 2));
    const __m512 m20 = _mm512_set1_ps(matrix.Get(2, 0)), m21 = _mm512_set1_ps(matrix.Get(2, 1)), m22 = _mm512_set1_ps(matrix.Get(2, 2));
    const __m512 m03 = _mm512_set1_ps(matrix.Get(0, 3)), m13 = _mm512_set1_ps(matrix.Get(1, 3)), m23 = _mm512_set1_ps(matrix.Get(2, 3));
    for (int32_t b = 0; b < blocks; ++b, in += 96, out += 96)
    {
        const __m512 l0 = _mm512_loadu_ps(in), l1 = _mm512_loadu_ps(in + 16), l2 = _mm512_loadu_ps(in + 32);
        const __m512 l3 = _mm512_loadu_ps(in + 48), l4 = _mm512_loadu_ps(in + 64), l5 = _mm512_loadu_ps(in + 80);
        // r_j quarter k = q(6k + j): the same per-quarter layout as r0..r5 of the eight-wide form.
        __m512 s = _mm512_shuffle_f32x4(l0, l1, _MM_SHUFFLE(3, 2, 1, 0)), t = _mm512_shuffle_f32x4(l3, l4, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 r0 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(2, 0, 2, 0)), r1 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm512_shuffle_f32x4(l0, l2, _MM_SHUFFLE(1, 0, 3, 2));
        t = _mm512_shuffle_f32x4(l3, l5, _MM_SHUFFLE(1, 0, 3, 2));
        const __m512 r2 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(2, 0, 2, 0)), r3 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm512_shuffle_f32x4(l1, l2, _MM_SHUFFLE(3, 2, 1, 0));
        t = _mm512_shuffle_f32x4(l4, l5, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 r4 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(2, 0, 2, 0)), r5 = _mm512_shuffle_f32x4(s, t, _MM_SHUFFLE(3, 1, 3, 1));

        s = _mm512_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 1, 0));
        t = _mm512_shuffle_ps(r3, r4, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 x = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), y = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm512_shuffle_ps(r0, r2, _MM_SHUFFLE(1, 0, 3, 2));
        t = _mm512_shuffle_ps(r3, r5, _MM_SHUFFLE(1, 0, 3, 2));
        const __m512 z = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), a = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));
        s = _mm512_shuffle_ps(r1, r2, _MM_SHUFFLE(3, 2, 1, 0));
        t = _mm512_shuffle_ps(r4, r5, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 nb = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(2, 0, 2, 0)), nc = _mm512_shuffle_ps(s, t, _MM_SHUFFLE(3, 1, 3, 1));

        const __m512 px = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m00, x), _mm512_mul_ps(m01, y)), _mm512_mul_ps(m02, z)), m03);
        const __m512 py = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m10, x), _mm512_mul_ps(m11, y)), _mm512_mul_ps(m12, z)), m13);
        const __m512 pz = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m20, x), _mm512_mul_ps(m21, y)), _mm512_mul_ps(m22, z)), m23);
        const __m512 nx = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m00, a), _mm512_mul_ps(m01, nb)), _mm512_mul_ps(m02, nc));
        const __m512 ny = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m10, a), _mm512_mul_ps(m11, nb)), _mm512_mul_ps(m12, nc));
        const __m512 nz = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m20, a), _mm512_mul_ps(m21, nb)), _mm512_mul_ps(m22, nc));

        const __m512 xy01 = _mm512_unpacklo_ps(px, py), xy23 = _mm512_unpackhi_ps(px, py);
        const __m512 za01 = _mm512_unpacklo_ps(pz, nx), za23 = _mm512_unpackhi_ps(pz, nx);
        const __m512 bc01 = _mm512_unpacklo_ps(ny, nz), bc23 = _mm512_unpackhi_ps(ny, nz);
        const __m512 o0 = _mm512_shuffle_ps(xy01, za01, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 o1 = _mm512_shuffle_ps(bc01, xy01, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 o2 = _mm512_shuffle_ps(za01, bc01, _MM_SHUFFLE(3, 2, 3, 2));
        const __m512 o3 = _mm512_shuffle_ps(xy23, za23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 o4 = _mm512_shuffle_ps(bc23, xy23, _MM_SHUFFLE(3, 2, 1, 0));
        const __m512 o5 = _mm512_shuffle_ps(za23, bc23, _MM_SHUFFLE(3, 2, 3, 2));
        // o_j quarter k is q(6k + j) of the output; gathered back into the order of memory.
        const __m512 a01 = _mm512_shuffle_f32x4(o0, o1, _MM_SHUFFLE(1, 0, 1, 0));   // q0 q6 q1 q7
        const __m512 a23 = _mm512_shuffle_f32x4(o2, o3, _MM_SHUFFLE(1, 0, 1, 0));   // q2 q8 q3 q9
        const __m512 a45 = _mm512_shuffle_f32x4(o4, o5, _MM_SHUFFLE(1, 0, 1, 0));   // q4 q10 q5 q11
        const __m512 b01 = _mm512_shuffle_f32x4(o0, o1, _MM_SHUFFLE(3, 2, 3, 2));   // q12 q18 q13 q19
        const __m512 b23 = _mm512_shuffle_f32x4(o2, o3, _MM_SHUFFLE(3, 2, 3, 2));   // q14 q20 q15 q21
        const __m512 b45 = _mm512_shuffle_f32x4(o4, o5, _MM_SHUFFLE(3, 2, 3, 2));   // q16 q22 q17 q23
        _mm512_storeu_ps(out, _mm512_shuffle_f32x4(a01, a23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_ps(out + 16, _mm512_shuffle_f32x4(a45, a01, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm512_storeu_ps(out + 32, _mm512_shuffle_f32x4(a23, a45, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm512_storeu_ps(out + 48, _mm512_shuffle_f32x4(b01, b23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_ps(out + 64, _mm512_shuffle_f32x4(b45, b01, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm512_storeu_ps(out + 80, _mm512_shuffle_f32x4(b23, b45, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The widest float registers the processor and the system offer, found once.
enum class FloatVectorWidth
{
    k128,
    k256,
    k512,
};

FloatVectorWidth WidestFloatVectors()
{
    static const FloatVectorWidth s_Width = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f"))
            return FloatVectorWidth::k512;
        return __builtin_cpu_supports("avx") ? FloatVectorWidth::k256 : FloatVectorWidth::k128;
    }();
    return s_Width;
}

const int32_t kPackedPointNormalStride = 24;
const int32_t kPackedPointNormalFloats = 6;

// Position and normal without copied words or tangent: packed sources go through the wide
// blocks, the rest (and other strides) one at a time.
void TransformPointNormalRun(float* out, const Matrix4x4f& matrix, int32_t count, const uint8_t* source, int32_t normalOffset, int32_t sourceStride)
{
    if (normalOffset == 12 && sourceStride == kPackedPointNormalStride)
    {
        const int32_t done = TransformPackedPointNormalBlocksWide(out, matrix, count, reinterpret_cast<const float*>(source));
        out += size_t(done) * kPackedPointNormalFloats;
        source += size_t(done) * kPackedPointNormalStride;
        count -= done;
    }
    TransformGeometryRun<true, false>(out, matrix, count, source, normalOffset, 0, sourceStride, nullptr, 0, 0);
}
}

int32_t TransformPackedPointNormalBlocksWide(float* out, const Matrix4x4f& matrix, int32_t count, const float* in)
{
    const FloatVectorWidth width = WidestFloatVectors();
    int32_t done = 0;
    if (width == FloatVectorWidth::k512 && count >= 16)
    {
        const int32_t blocks = count / 16;
        TransformPackedPointNormalBlocks16(out, matrix, blocks, in);
        done = blocks * 16;
    }
    if (width != FloatVectorWidth::k128 && count - done >= 8)
    {
        const int32_t blocks = (count - done) / 8;
        TransformPackedPointNormalBlocks(out + size_t(done) * kPackedPointNormalFloats, matrix, blocks, in + size_t(done) * kPackedPointNormalFloats);
        done += blocks * 8;
    }
    return done;
}

void TransformVerticesStridedPlain(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source,
                                   int32_t normalOffset, int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource,
                                   int32_t extraStride, int32_t extraSize, int32_t flags, uint32_t colorWord)
{
    const AffineRows m(matrix);
    const int32_t extraWords = extraSource != nullptr ? extraSize / 4 : 0;
    if ((flags & 0xF) == 0)
    {
        if (normalOffset >= 0 && tangentOffset >= 0)
            TransformGeometryRun<true, true>(destination, matrix, vertexCount, source, normalOffset, tangentOffset, sourceStride, extraSource, extraStride, extraWords);
        else if (normalOffset >= 0 && extraWords == 0)
            TransformPointNormalRun(destination, matrix, vertexCount, source, normalOffset, sourceStride);
        else if (normalOffset >= 0)
            TransformGeometryRun<true, false>(destination, matrix, vertexCount, source, normalOffset, 0, sourceStride, extraSource, extraStride, extraWords);
        else if (tangentOffset >= 0)
            TransformGeometryRun<false, true>(destination, matrix, vertexCount, source, 0, tangentOffset, sourceStride, extraSource, extraStride, extraWords);
        else
            TransformGeometryRun<false, false>(destination, matrix, vertexCount, source, 0, 0, sourceStride, extraSource, extraStride, extraWords);
        return;
    }
    const Vector3f synthesizedNormal(matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2));
    const Vector3f synthesizedTangent(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
    float* out = destination;
    for (int32_t v = 0; v < vertexCount; ++v, source += sourceStride)
    {
        m.Point(source, out);
        out += 3;
        if (normalOffset >= 0)
        {
            m.Vector(source + normalOffset, out);
            out += 3;
        }
        else if (flags & 1)
            StoreVector(out, synthesizedNormal);
        if (flags & 2)
            memcpy(out++, &colorWord, 4);
        if (extraWords > 0)
        {
            memcpy(out, extraSource, size_t(extraWords) * 4);
            out += extraWords;
            extraSource += extraStride;
        }
        if (flags & 4)
        {
            *out++ = 0.0f;
            *out++ = 0.0f;
        }
        if (tangentOffset >= 0)
        {
            m.Vector(source + tangentOffset, out);
            memcpy(out + 3, source + tangentOffset + 12, 4);
            out += 4;
        }
        else if (flags & 8)
        {
            StoreVector(out, synthesizedTangent);
            *out++ = 1.0f;
        }
    }
}


namespace
{
// The stride for the defaulted channels (TransformFlags) and the copied run already found.
uint32_t LayoutStride(const BatchVertexSource& source, uint32_t defaults, const ExtraRun& run)
{
    uint32_t stride = 12;
    if (Has(source, kChannelNormal) || (defaults & 1u))
        stride += 12;
    if (defaults & 2u)
        stride += kDefaultColorBytes;
    stride += run.bytes / 4 * 4;
    if (defaults & 4u)
        stride += kDefaultTexCoordBytes;
    if (Has(source, kChannelTangent) || (defaults & 8u))
        stride += 16;
    return stride;
}
}

uint32_t BatchVertexStride(const BatchVertexSource& source, uint32_t extraChannels, uint32_t flags)
{
    return LayoutStride(source, TransformFlags(flags, source), FindExtraRun(source, extraChannels));
}

bool CanTransformBatchVertices(const BatchVertexSource& source, uint32_t extraChannels, uint32_t flags)
{
    // The transform writes three position floats, three normal floats and four tangent floats.
    const struct { int channel; uint8_t dimension; } geometry[3] = {{kChannelPosition, 3}, {kChannelNormal, 3}, {kChannelTangent, 4}};
    if (!Has(source, kChannelPosition))
        return false;
    for (const auto& g : geometry)
    {
        const ChannelInfo& info = source.channels[g.channel];
        if (Has(source, g.channel) && (info.format != kFormatFloat || info.dimension != g.dimension || info.stream != source.channels[kChannelPosition].stream))
            return false;
    }
    const ExtraRun run = FindExtraRun(source, extraChannels);
    if (run.first < 0)
        return true;
    if (run.bytes % 4 != 0)
        return false;
    // The copied channels must follow one another in one stream.
    size_t expected = ChannelStart(source, run.first);
    int lastCopied = run.first;
    for (int c = run.first; c < kChannelTangent; ++c)
    {
        if ((extraChannels & (1u << c)) == 0 || !Has(source, c))
            continue;
        if (source.channels[c].stream != source.channels[run.first].stream || ChannelStart(source, c) != expected)
            return false;
        expected += ChannelBytes(source.channels[c]);
        lastCopied = c;
    }
    const bool defaultTexCoord = (TransformFlags(flags, source) & 4u) != 0;
    return !(defaultTexCoord && lastCopied > kChannelTexCoord0);
}

size_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& objectToWorld, const BatchVertexSource& source, uint32_t vertexCount,
                              uint32_t firstVertex, uint32_t flags, uint32_t extraChannels)
{
    // The layout is worked out once per mesh; the transform then runs over the whole range.
    const uint32_t defaults = TransformFlags(flags, source);
    const ExtraRun run = FindExtraRun(source, extraChannels);
    const uint32_t stride = LayoutStride(source, defaults, run);
    if (vertexCount == 0 || source.data == nullptr)
        return size_t(vertexCount) * stride;
    const size_t positionStart = ChannelStart(source, kChannelPosition);
    const uint32_t sourceStride = ChannelStride(source, kChannelPosition);
    const uint8_t* positions = source.data + positionStart + size_t(firstVertex) * sourceStride;
    const int32_t normalOffset = Has(source, kChannelNormal) ? int32_t(ChannelStart(source, kChannelNormal) - positionStart) : -1;
    const int32_t tangentOffset = Has(source, kChannelTangent) ? int32_t(ChannelStart(source, kChannelTangent) - positionStart) : -1;
    const uint8_t* extra = nullptr;
    uint32_t extraStride = 0;
    if (run.first >= 0)
    {
        extraStride = ChannelStride(source, run.first);
        extra = source.data + ChannelStart(source, run.first) + size_t(firstVertex) * extraStride;
    }
    TransformVerticesStrided(reinterpret_cast<float*>(destination), objectToWorld, int32_t(vertexCount), positions, normalOffset, tangentOffset,
                               int32_t(sourceStride), extra, int32_t(extraStride), int32_t(run.bytes), int32_t(defaults), kOpaqueWhite);
    if ((flags & kBatchRenormalizeNormals) && normalOffset >= 0)
        RenormalizeNormals(destination, stride, vertexCount);
    return size_t(vertexCount) * stride;
}

bool IsLayoutDynamicBatchable(const ChannelInfo* channels)
{
    for (int c : {kChannelPosition, kChannelNormal, kChannelTangent})
        if (channels[c].dimension != 0 && channels[c].format != kFormatFloat)
            return false;
    uint32_t texCoordBytes = 0;
    for (int c = kChannelTexCoord0; c < kChannelTangent; ++c)
        texCoordBytes += ChannelBytes(channels[c]);
    return texCoordBytes % 4 == 0;
}

bool SameBatchChannelFormats(uint32_t flags, const ChannelInfo* a, const ChannelInfo* b)
{
    for (int c = kChannelColor; c < kChannelTangent; ++c)
    {
        if ((flags & (1u << c)) == 0)
            continue;
        if (a[c].format != b[c].format || a[c].dimension != b[c].dimension)
            return false;
    }
    return true;
}

uint32_t FillChannelMaskGaps(uint32_t mask)
{
    const uint32_t extra = mask & kBatchExtraChannels;
    if (extra == 0)
        return mask;
    const int lowest = __builtin_ctz(extra);
    const int highest = 31 - __builtin_clz(extra);
    const uint32_t run = ((1u << (highest + 1)) - 1u) & ~((1u << lowest) - 1u);
    return mask | run;
}
