#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasVertexKernels.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Channel bits of the canvas layout.
const int kPosition = 0, kNormal = 1, kColor = 2, kUV0 = 3, kTangent = 7;

// Geometry job ids handed back by canvases, reused first so the device's table stays small.
dynamic_array<int32_t> s_FreeGeometryJobIds(kMemRenderer);
int32_t s_NextGeometryJobId = 1;

// Up to four components of one channel of one vertex, as floats; false when the channel is absent
// or its format is not one a mesh stores positions, normals, uvs or tangents in.
bool ReadChannel(const VertexData& data, int channel, uint32_t vertex, float (&out)[4])
{
    if (!data.HasChannel(channel) || data.GetData() == nullptr)
        return false;
    const ChannelInfo& info = data.GetChannel(channel);
    const uint8_t* p = data.GetData() + data.GetStream(info.stream).offset + info.offset + size_t(vertex) * data.GetStream(info.stream).stride;
    const int dimension = std::min<int>(info.dimension, 4);
    for (int i = 0; i < dimension; ++i)
        switch (info.format)
        {
            case kChannelFormatFloat: std::memcpy(&out[i], p + 4 * i, 4); break;
            case kChannelFormatFloat16:
            {
                uint16_t h;
                std::memcpy(&h, p + 2 * i, 2);
                out[i] = HalfToFloat(h);
                break;
            }
            case kChannelFormatUNorm8: out[i] = p[i] / 255.0f; break;
            case kChannelFormatSNorm8: out[i] = std::max(int8_t(p[i]) / 127.0f, -1.0f); break;
            case kChannelFormatUNorm16:
            {
                uint16_t v;
                std::memcpy(&v, p + 2 * i, 2);
                out[i] = v / 65535.0f;
                break;
            }
            case kChannelFormatSNorm16:
            {
                int16_t v;
                std::memcpy(&v, p + 2 * i, 2);
                out[i] = std::max(v / 32767.0f, -1.0f);
                break;
            }
            default: return false;
        }
    return dimension > 0;
}

uint8_t ToByte(float v)
{
    // NaN lands on 0 like any value below the range.
    const float clamped = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// The source colour as red, green, blue, alpha bytes.
void SourceColor(const VertexData& data, uint32_t vertex, bool bgra, uint8_t (&rgba)[4])
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 255;
    if (!data.HasChannel(kColor) || data.GetData() == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(kColor);
    const uint8_t* p = data.GetData() + data.GetStream(info.stream).offset + info.offset + size_t(vertex) * data.GetStream(info.stream).stride;
    if (info.format == kChannelFormatColor)
    {
        // Byte colours are kept in the device's order.
        rgba[0] = p[bgra ? 2 : 0];
        rgba[1] = p[1];
        rgba[2] = p[bgra ? 0 : 2];
        rgba[3] = p[3];
    }
    else if (info.format == kChannelFormatFloat)
        for (int i = 0; i < std::min<int>(info.dimension, 4); ++i)
        {
            float f;
            std::memcpy(&f, p + 4 * i, 4);
            rgba[i] = ToByte(f);
        }
}

// The sRGB curve for byte values, built once.
struct SRGBTable : CanvasLinearColorTable
{
    SRGBTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            const float v = i / 255.0f;
            values[i] = v <= 0.04045f ? v / 12.92f : (v < 1.0f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : 1.0f);
            units[i] = i / 255.0f;
            for (int channel = 0; channel < 3; ++channel)
                whiteWords[channel][i] = uint32_t(ToByte(values[i] * 1.0f)) << (8 * channel);
        }
    }
};
const SRGBTable s_SRGB;

struct ByteToUnitTable
{
    float values[256];
    ByteToUnitTable()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = i / 255.0f;
    }
};
const ByteToUnitTable s_ByteToUnit;

// The affine part of m applied to a point, inline for the vertex loop.
inline Vector3f TransformPoint(const Matrix4x4f& m, const float (&p)[4])
{
    const float* d = m.m_Data;
    return Vector3f(d[0] * p[0] + d[4] * p[1] + d[8] * p[2] + d[12], d[1] * p[0] + d[5] * p[1] + d[9] * p[2] + d[13],
                    d[2] * p[0] + d[6] * p[1] + d[10] * p[2] + d[14]);
}

Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Where one channel of a record's mesh lives, resolved once per record.
struct SourceChannel
{
    const uint8_t* base = nullptr;  // vertex 0; null when the mesh lacks the channel
    uint32_t stride = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    SourceChannel() = default;
    SourceChannel(const VertexData& data, int channel)
    {
        if (!data.HasChannel(channel) || data.GetData() == nullptr)
            return;
        const ChannelInfo& info = data.GetChannel(channel);
        stride = data.GetStream(info.stream).stride;
        base = data.GetData() + data.GetStream(info.stream).offset + info.offset;
        format = info.format;
        dimension = uint8_t(std::min<int>(info.dimension, 4));
    }
    // Float channels are copied straight; other formats go through the general reader.
    void Read(const VertexData& data, int channel, uint32_t v, float (&out)[4]) const
    {
        if (base == nullptr)
            return;
        if (format == kChannelFormatFloat)
        {
            // The vertex block ends 16 bytes past its last vertex, so four floats can always be
            // read at once; only the channel's own components are kept.
            float all[4];
            std::memcpy(all, base + size_t(v) * stride, 16);
            switch (dimension)
            {
                case 4: out[3] = all[3]; [[fallthrough]];
                case 3: out[2] = all[2]; [[fallthrough]];
                case 2: out[1] = all[1]; [[fallthrough]];
                case 1: out[0] = all[0]; break;
                default: break;
            }
        }
        else
            ReadChannel(data, channel, v, out);
    }
};

// What a missing channel reads in the wide kernels, 16 bytes each so that a whole lane loads.
alignas(16) const float kZeroChannel[4] = {0, 0, 0, 0};
alignas(16) const float kDefaultNormal[4] = {0, 0, -1, 0};
alignas(16) const float kDefaultTangent[4] = {1, 0, 0, -1};

// Points the wide kernels' source at a float channel of at least `dimension` components, or at its
// default when the mesh lacks it; false for any other format.
bool WideFloatChannel(const SourceChannel& channel, int dimension, const float* fallback, const uint8_t*& base, uint32_t& stride)
{
    if (channel.base == nullptr)
    {
        base = reinterpret_cast<const uint8_t*>(fallback);
        stride = 0;
        return true;
    }
    base = channel.base;
    stride = channel.stride;
    return channel.format == kChannelFormatFloat && channel.dimension >= dimension;
}

// Every channel of one mesh data, resolved once and reused while records share the mesh.
struct MeshChannels
{
    explicit MeshChannels(const SharedMeshData& mesh)
        : data(&mesh), position(mesh.m_VertexData, kPosition), normal(mesh.m_VertexData, kNormal), color(mesh.m_VertexData, kColor),
          tangent(mesh.m_VertexData, kTangent)
    {
        for (int set = 0; set < 4; ++set)
            uv[set] = SourceChannel(mesh.m_VertexData, kUV0 + set);
        byteColors = color.base != nullptr && color.format == kChannelFormatColor;
        // The wide kernels read the formats UI meshes use; each channel is judged only when the
        // layout writes it.
        widePosition = WideFloatChannel(position, 3, kZeroChannel, wide.position, wide.positionStride);
        wideNormal = WideFloatChannel(normal, 3, kDefaultNormal, wide.normal, wide.normalStride);
        wideTangent = WideFloatChannel(tangent, 4, kDefaultTangent, wide.tangent, wide.tangentStride);
        for (int set = 0; set < 4; ++set)
            wideUV[set] = WideFloatChannel(uv[set], 2, kZeroChannel, wide.uv[set], wide.uvStride[set]);
        // Colours of any other format than bytes and floats read as white.
        wideColor = color.base == nullptr || color.format != kChannelFormatFloat;
        wide.color = byteColors ? color.base : nullptr;
        wide.colorStride = byteColors ? color.stride : 0;
    }
    bool FitsWide(const CanvasKernelLayout& plan) const
    {
        bool fits = plan.fits && widePosition && wideColor && wideUV[0] && (!plan.normal || wideNormal) && (!plan.tangent || wideTangent);
        for (int i = 0; i < plan.extraUVCount; ++i)
            fits = fits && wideUV[plan.extraUVSets[i]];
        return fits;
    }
    const SharedMeshData* data;
    SourceChannel position, normal, color, tangent;
    SourceChannel uv[4];
    bool byteColors = false;
    CanvasVertexSource wide;
    bool widePosition = false, wideNormal = false, wideTangent = false, wideColor = false;
    bool wideUV[4] = {};
};

template<bool kLinear, bool kBGRA>
void WriteVertices(const UI::ElementDrawRecord& record, const CanvasVertexLayout& layout, const MeshChannels& channels, uint8_t* dst)
{
    const VertexData& data = record.meshData->m_VertexData;
    const Matrix4x4f& m = record.matrix;
    const ColorRGBAf& tint = record.color;
    const uint32_t first = record.firstVertex;
    const SourceChannel& position = channels.position;
    const SourceChannel& normal = channels.normal;
    const SourceChannel& tangent = channels.tangent;
    const SourceChannel& color = channels.color;
    const SourceChannel* uv = channels.uv;
    const bool byteColors = channels.byteColors;
    const bool wantsNormal = (layout.channelMask & (1u << kNormal)) != 0;
    const bool wantsTangent = (layout.channelMask & (1u << kTangent)) != 0;
    for (uint32_t v = 0; v < record.vertexCount; ++v, dst += layout.stride)
    {
        const uint32_t source = first + v;
        float c[4] = {0, 0, 0, 0};
        position.Read(data, kPosition, source, c);
        const Vector3f p = TransformPoint(m, c);
        std::memcpy(dst + layout.offsets[kPosition], &p, 12);
        if (wantsNormal)
        {
            float n[4] = {0, 0, -1, 0};
            normal.Read(data, kNormal, source, n);
            const Vector3f rotated = Rotate(m, Vector3f(n[0], n[1], n[2]));
            std::memcpy(dst + layout.offsets[kNormal], &rotated, 12);
        }
        uint8_t rgba[4] = {255, 255, 255, 255};
        if (byteColors)
        {
            // Byte colours are kept in the device's order.
            const uint8_t* b = color.base + size_t(source) * color.stride;
            rgba[0] = b[kBGRA ? 2 : 0];
            rgba[1] = b[1];
            rgba[2] = b[kBGRA ? 0 : 2];
            rgba[3] = b[3];
        }
        else if (color.base != nullptr)
            SourceColor(data, source, kBGRA, rgba);
        float f[4];
        for (int i = 0; i < 3; ++i)
            f[i] = kLinear ? s_SRGB.values[rgba[i]] : s_ByteToUnit.values[rgba[i]];
        f[3] = s_ByteToUnit.values[rgba[3]];
        uint8_t* out = dst + layout.offsets[kColor];
        out[kBGRA ? 2 : 0] = ToByte(f[0] * tint.r);
        out[1] = ToByte(f[1] * tint.g);
        out[kBGRA ? 0 : 2] = ToByte(f[2] * tint.b);
        out[3] = ToByte(f[3] * tint.a);
        for (int set = 0; set < 4; ++set)
        {
            const int channel = kUV0 + set;
            if ((layout.channelMask & (1u << channel)) == 0)
                continue;
            float t[4] = {0, 0, 0, 0};
            uv[set].Read(data, channel, source, t);
            std::memcpy(dst + layout.offsets[channel], t, 8);
        }
        if (wantsTangent)
        {
            float t[4] = {1, 0, 0, -1};
            tangent.Read(data, kTangent, source, t);
            const Vector3f xyz = Rotate(m, Vector3f(t[0], t[1], t[2]));
            const float written[4] = {xyz.x, xyz.y, xyz.z, t[3]};
            std::memcpy(dst + layout.offsets[kTangent], written, 16);
        }
    }
}

void ReleaseHolder(SharedGfxBuffer*& holder)
{
    if (holder != nullptr)
        holder->Release();
    holder = nullptr;
}

// Keeps the holder when only the canvas holds it and its buffer is large enough; otherwise a new
// buffer of exactly the size.
void EnsureBuffer(SharedGfxBuffer*& holder, uint64_t bytes, int32_t kind, uint32_t stride)
{
    if (holder != nullptr && holder->count.load(std::memory_order_acquire) == 1 && holder->buffer != nullptr &&
        holder->buffer->GetDesc().size >= bytes)
        return;
    ReleaseHolder(holder);
    if (!IsGfxDevice())
        return;
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = kind;
    desc.usage = 1;  // dynamic
    desc.stride = int32_t(stride);
    holder = SharedGfxBuffer::Create(GetGfxDevice().CreateGpuBuffer(desc, nullptr, 0));
}
} // namespace

CanvasVertexLayout GetCanvasVertexLayout(int32_t extra)
{
    CanvasVertexLayout layout;
    layout.channelMask = (1u << kPosition) | (1u << kColor) | (1u << kUV0);
    if (extra & 8)
        layout.channelMask |= 1u << kNormal;
    if (extra & 1)
        layout.channelMask |= 1u << 4;
    if (extra & 2)
        layout.channelMask |= 1u << 5;
    if (extra & 4)
        layout.channelMask |= 1u << 6;
    if (extra & 16)
        layout.channelMask |= 1u << kTangent;
    layout.stride = ComputeSingleStreamOffsets(layout.channelMask, GetDefaultChannelFormats(), layout.offsets);
    return layout;
}

namespace
{
void WriteRecordVertices(const UI::ElementDrawRecord& record, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode,
                         const MeshChannels& channels, uint8_t* dst)
{
    // The colour space and byte order are chosen once per record, not per vertex.
    if (mode.linear)
        mode.bgra ? WriteVertices<true, true>(record, layout, channels, dst) : WriteVertices<true, false>(record, layout, channels, dst);
    else
        mode.bgra ? WriteVertices<false, true>(record, layout, channels, dst) : WriteVertices<false, false>(record, layout, channels, dst);
}

// The writer of one call: the wide kernel for the layout and colour mode, or none.
struct CanvasWriter
{
    CanvasWriter(CanvasVertexKernel kernel, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode)
        : layout(layout), plan(MakeCanvasKernelLayout(layout)), mode(mode)
    {
        if (kernel == CanvasVertexKernel::kFastest)
            kernel = CanvasVertexKernelAvailable(CanvasVertexKernel::kAVX2) ? CanvasVertexKernel::kAVX2 : CanvasVertexKernel::kSSE2;
        if (kernel != CanvasVertexKernel::kGeneral && plan.fits)
            wide = SelectCanvasVertexKernel(kernel == CanvasVertexKernel::kAVX2, plan, mode);
    }
    // The drawn records of one mesh from `begin` on, with the wide kernel when it takes the mesh's
    // formats, else the first record with the general writer; returns the next record to look at.
    int32_t Write(const UI::ElementDrawRecord* records, int32_t begin, int32_t count, const MeshChannels& channels, bool wideFits,
                  CanvasGeometryCursor& cursor) const
    {
        if (wide != nullptr && wideFits)
            return wide(channels.wide, records, begin, count, plan, &s_SRGB, cursor);
        const UI::ElementDrawRecord& r = records[begin];
        if (!CanvasRecordFits(cursor.vertexCursor, cursor.indexCursor, cursor, r))
        {
            cursor.full = true;
            return begin;
        }
        WriteRecordVertices(r, layout, mode, channels, cursor.vertices + size_t(layout.stride) * cursor.vertexCursor);
        WriteCanvasRecordIndices(r, cursor.vertexCursor, cursor.indices + cursor.indexCursor);
        cursor.vertexCursor += r.vertexCount;
        cursor.indexCursor += r.indexCount;
        return begin + 1;
    }
    const CanvasVertexLayout& layout;
    const CanvasKernelLayout plan;
    const CanvasVertexColorMode mode;
    CanvasVertexKernelFunction wide = nullptr;
};
} // namespace

bool CanvasVertexKernelAvailable(CanvasVertexKernel kernel)
{
    return kernel != CanvasVertexKernel::kAVX2 || GetProcessorFeatureFlags().avx2;
}

void WriteCanvasVertices(const UI::ElementDrawRecord& record, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode, uint8_t* dst,
                         CanvasVertexKernel kernel)
{
    if (record.meshData == nullptr)
        return;
    const CanvasWriter writer(kernel, layout, mode);
    const MeshChannels channels(*record.meshData);
    // Vertices only: the record without its indices, into room for exactly its vertices.
    UI::ElementDrawRecord verticesOnly = record;
    verticesOnly.drawn = true;
    verticesOnly.indexCount = 0;
    CanvasGeometryCursor cursor;
    cursor.vertices = dst;
    cursor.vertexCapacity = record.vertexCount;
    writer.Write(&verticesOnly, 0, 1, channels, channels.FitsWide(writer.plan), cursor);
}

void WriteCanvasGeometry(const UI::ElementDrawRecord* records, int32_t count, const CanvasVertexLayout& layout, const CanvasVertexColorMode& mode,
                         uint8_t* vertices, uint32_t vertexCapacity, uint16_t* indices, uint32_t indexCapacity, CanvasVertexKernel kernel)
{
    const CanvasWriter writer(kernel, layout, mode);
    CanvasGeometryCursor cursor;
    cursor.vertices = vertices;
    cursor.vertexCapacity = vertexCapacity;
    cursor.indices = indices;
    cursor.indexCapacity = indexCapacity;
    // Pieces of one mesh follow one another in draw order: its channels are resolved once.
    alignas(MeshChannels) unsigned char channelsStorage[sizeof(MeshChannels)];
    const MeshChannels* channels = nullptr;
    bool wideFits = false;
    for (int32_t i = 0; i < count && !cursor.full;)
    {
        const UI::ElementDrawRecord& r = records[i];
        if (!r.drawn || r.meshData == nullptr)
        {
            ++i;
            continue;
        }
        if (channels == nullptr || channels->data != r.meshData)
        {
            channels = new (channelsStorage) MeshChannels(*r.meshData);
            wideFits = channels->FitsWide(writer.plan);
        }
        i = writer.Write(records, i, count, *channels, wideFits, cursor);
    }
}

void PrepareCanvasGeometryBuffers(UI::CanvasBatchData& data, uint32_t vertexCount, uint32_t indexCount, int32_t extraChannels)
{
    const CanvasVertexLayout layout = GetCanvasVertexLayout(extraChannels);
    data.vertexStride = layout.stride;
    data.vertexChannelMask = layout.channelMask;
    if (IsGfxDevice())
    {
        VertexChannelLayout channels;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (layout.channelMask & (1u << c))
            {
                const ChannelFormat& format = GetDefaultChannelFormats()[c];
                channels.channels[c] = {0, uint8_t(layout.offsets[c]), format.format, format.dimension};
            }
        data.vertexDeclaration = GetGfxDevice().GetVertexDeclaration(channels);
    }
    if (vertexCount != 0)
        EnsureBuffer(data.vertexBuffer, uint64_t(layout.stride) * vertexCount, 0, layout.stride);
    if (indexCount != 0)
        EnsureBuffer(data.indexBuffer, uint64_t(indexCount) * 2, 1, 2);
}

void ReleaseCanvasGeometryJob(UI::CanvasBatchData& data)
{
    if (data.geometryJobHandle != 0)
    {
        if (IsGfxDevice())
            GetGfxDevice().EndGeometryJob(data.geometryJobHandle);
        s_FreeGeometryJobIds.push_back(data.geometryJobHandle);
        data.geometryJobHandle = 0;
    }
    if (data.geometryJobRecord != nullptr)
    {
        // The job is done once the device has ended it, or once its own fence has passed.
        SyncJobFence(data.geometryJobRecord->fence);
        TOVAN_DELETE(data.geometryJobRecord, kMemRenderer);
        data.geometryJobRecord = nullptr;
    }
}

int32_t TakeCanvasGeometryJobId()
{
    if (!s_FreeGeometryJobIds.empty())
    {
        const int32_t id = s_FreeGeometryJobIds.back();
        s_FreeGeometryJobIds.pop_back();
        return id;
    }
    return s_NextGeometryJobId++;
}
