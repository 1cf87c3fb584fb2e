#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include <cmath>
#include <cstring>
#include <immintrin.h>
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

TransformVerticesStridedFunction s_TransformVerticesStrided = TransformVerticesStridedPlain;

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
    void Point(const uint8_t* in, float* out) const
    {
        const float* v = reinterpret_cast<const float*>(in);
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_load1_ps(v)), _mm_mul_ps(c1, _mm_load1_ps(v + 1))), _mm_mul_ps(c2, _mm_load1_ps(v + 2))), c3);
        _mm_storeu_ps(out, r);
    }
    void Vector(const uint8_t* in, float* out) const
    {
        const float* v = reinterpret_cast<const float*>(in);
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_load1_ps(v)), _mm_mul_ps(c1, _mm_load1_ps(v + 1))), _mm_mul_ps(c2, _mm_load1_ps(v + 2)));
        _mm_storeu_ps(out, r);
    }
    __m128 c0, c1, c2, c3;
};

// The common layouts without synthesised channels, with the channel tests out of the loop. The
// four-wide stores write one float past a three-float part, which the next part overwrites; the
// last vertex is written exactly, so nothing lands past the destination.
template<bool kNormal, bool kTangent, class Transform>
const uint8_t* TransformGeometryVertex(const Transform& m, float*& out, const uint8_t* source, int32_t normalOffset, int32_t tangentOffset,
                                       const uint8_t*& extra, int32_t extraStride, int32_t extraWords)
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
        memcpy(out, extra, size_t(extraWords) * 4);
        out += extraWords;
        extra += extraStride;
    }
    if (kTangent)
    {
        m.Vector(source + tangentOffset, out);
        memcpy(out + 3, source + tangentOffset + 12, 4);
        out += 4;
    }
    return source;
}

// The common layouts without synthesised channels, with the channel tests out of the loop. The
// four-wide stores write one float past a three-float part, which the next part overwrites; the
// last vertex is written exactly, so nothing lands past the destination.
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

void SetTransformVerticesStridedHook(TransformVerticesStridedFunction function)
{
    s_TransformVerticesStrided = function != nullptr ? function : TransformVerticesStridedPlain;
}

TransformVerticesStridedFunction GetTransformVerticesStridedHook() { return s_TransformVerticesStrided; }

uint32_t BatchVertexStride(const BatchVertexSource& source, uint32_t extraChannels, uint32_t flags)
{
    const uint32_t defaults = TransformFlags(flags, source);
    uint32_t stride = 12;
    if (Has(source, kChannelNormal) || (defaults & 1u))
        stride += 12;
    if (defaults & 2u)
        stride += kDefaultColorBytes;
    stride += FindExtraRun(source, extraChannels).bytes / 4 * 4;
    if (defaults & 4u)
        stride += kDefaultTexCoordBytes;
    if (Has(source, kChannelTangent) || (defaults & 8u))
        stride += 16;
    return stride;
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
    const uint32_t stride = BatchVertexStride(source, extraChannels, flags);
    if (vertexCount == 0 || source.data == nullptr)
        return size_t(vertexCount) * stride;
    const size_t positionStart = ChannelStart(source, kChannelPosition);
    const uint32_t sourceStride = ChannelStride(source, kChannelPosition);
    const uint8_t* positions = source.data + positionStart + size_t(firstVertex) * sourceStride;
    const int32_t normalOffset = Has(source, kChannelNormal) ? int32_t(ChannelStart(source, kChannelNormal) - positionStart) : -1;
    const int32_t tangentOffset = Has(source, kChannelTangent) ? int32_t(ChannelStart(source, kChannelTangent) - positionStart) : -1;
    const ExtraRun run = FindExtraRun(source, extraChannels);
    const uint8_t* extra = nullptr;
    uint32_t extraStride = 0;
    if (run.first >= 0)
    {
        extraStride = ChannelStride(source, run.first);
        extra = source.data + ChannelStart(source, run.first) + size_t(firstVertex) * extraStride;
    }
    s_TransformVerticesStrided(reinterpret_cast<float*>(destination), objectToWorld, int32_t(vertexCount), positions, normalOffset, tangentOffset,
                               int32_t(sourceStride), extra, int32_t(extraStride), int32_t(run.bytes), int32_t(TransformFlags(flags, source)), kOpaqueWhite);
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
