// The canvas vertex writer and its buffers: layouts, colours in both byte orders and colour spaces,
// index rebasing, bad source indices, and buffers still held by a draw.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace uitests
{
namespace
{
// Mesh data of `count` vertices at (i, 0, 0) with the given colour channel format (none when
// dimension 0), and the given indices.
SharedMeshData* MakeMeshData(uint32_t count, uint8_t colorFormat, uint8_t colorDimension, const std::vector<uint16_t>& indices)
{
    SharedMeshData* data = CreateSharedMeshData(kMemTempAlloc);
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    uint32_t mask = kChannelMaskVertex;
    if (colorDimension != 0)
    {
        formats[kShaderChannelColor] = {colorFormat, colorDimension};
        mask |= kChannelMaskColor;
    }
    const StreamMasks streams = {mask, 0, 0, 0};
    data->m_VertexData.Resize(count, mask, 0, streams, formats);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f p(float(i), 0.0f, 0.0f);
        std::memcpy(data->m_VertexData.GetChannelPointer(kShaderChannelVertex) + i * data->m_VertexData.GetChannelStride(kShaderChannelVertex), &p, 12);
    }
    data->m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    return data;
}

void SetVertexColor(SharedMeshData& data, uint32_t vertex, const void* value, size_t bytes)
{
    uint8_t* p = data.m_VertexData.GetChannelPointer(kShaderChannelColor) + vertex * data.m_VertexData.GetChannelStride(kShaderChannelColor);
    std::memcpy(p, value, bytes);
}

UI::ElementDrawRecord Record(SharedMeshData* data, uint32_t vertices, uint32_t indices, ColorRGBAf color = ColorRGBAf(1, 1, 1, 1))
{
    UI::ElementDrawRecord r;
    r.meshData = data;
    r.vertexCount = vertices;
    r.indexCount = indices;
    r.matrix.SetIdentity();
    r.color = color;
    r.drawn = true;
    return r;
}

// The colour bytes of vertex 0 written with the mode.
std::vector<int> ColorBytes(const UI::ElementDrawRecord& record, CanvasVertexColorMode mode)
{
    const CanvasVertexLayout layout = GetCanvasVertexLayout(0);
    std::vector<uint8_t> out(layout.stride * record.vertexCount);
    WriteCanvasVertices(record, layout, mode, out.data());
    const uint8_t* c = out.data() + layout.offsets[kShaderChannelColor];
    return {c[0], c[1], c[2], c[3]};
}

TEST(CanvasGeometry, LayoutsFromTwentyFourToSeventySixBytes)
{
    EXPECT_EQ(GetCanvasVertexLayout(0).stride, 24u);
    EXPECT_EQ(GetCanvasVertexLayout(1 | 2 | 4 | 8 | 16).stride, 76u);
    EXPECT_EQ(GetCanvasVertexLayout(8).stride, 36u);
    const CanvasVertexLayout plain = GetCanvasVertexLayout(0);
    EXPECT_EQ(plain.offsets[kShaderChannelColor], 12u);
    EXPECT_EQ(plain.offsets[kShaderChannelTexCoord0], 16u);
}

TEST(CanvasGeometry, ColoursInBothOrdersAndSpaces)
{
    SharedMeshData* colourless = MakeMeshData(1, 0, 0, {});
    EXPECT_EQ(ColorBytes(Record(colourless, 1, 0, ColorRGBAf(1, 0.5f, 0.5f, 1)), {false, false}), (std::vector<int>{255, 128, 128, 255}));
    // Blue first: red stays in the third byte.
    EXPECT_EQ(ColorBytes(Record(colourless, 1, 0, ColorRGBAf(1, 0, 0, 1)), {false, true}), (std::vector<int>{0, 0, 255, 255}));
    ReleaseSharedMeshData(colourless);

    SharedMeshData* bytes = MakeMeshData(1, kChannelFormatColor, 4, {});
    const uint8_t grey[4] = {128, 128, 128, 128};
    SetVertexColor(*bytes, 0, grey, 4);
    // Byte 128 decodes to about 0.2158, written as 55 under a white tint; alpha is not decoded.
    EXPECT_EQ(ColorBytes(Record(bytes, 1, 0), {true, false}), (std::vector<int>{55, 55, 55, 128}));
    EXPECT_EQ(ColorBytes(Record(bytes, 1, 0), {false, false}), (std::vector<int>{128, 128, 128, 128}));
    ReleaseSharedMeshData(bytes);

    SharedMeshData* floats = MakeMeshData(1, kChannelFormatFloat, 4, {});
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    SetVertexColor(*floats, 0, red, 16);
    EXPECT_EQ(ColorBytes(Record(floats, 1, 0), {false, true}), (std::vector<int>{0, 0, 255, 255}));
    const float outOfRange[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    SetVertexColor(*floats, 0, outOfRange, 16);
    EXPECT_EQ(ColorBytes(Record(floats, 1, 0), {false, false}), (std::vector<int>{255, 0, 128, 255}));
    ReleaseSharedMeshData(floats);
}

TEST(CanvasGeometry, IndicesAreRebasedOntoTheSubBatch)
{
    // 1200 vertices of an earlier piece, then a record of a sub-batch that starts at vertex 1000.
    SharedMeshData* first = MakeMeshData(1200, 0, 0, {});
    SharedMeshData* second = MakeMeshData(8, 0, 0, {0, 5, 7});
    std::vector<UI::ElementDrawRecord> records = {Record(first, 1200, 0), Record(second, 8, 3)};
    records[1].subBatchFirstVertex = 1000;
    const CanvasVertexLayout layout = GetCanvasVertexLayout(0);
    std::vector<uint8_t> vertices(layout.stride * 1208);
    std::vector<uint16_t> indices(3);
    WriteCanvasGeometry(records.data(), 2, layout, {}, vertices.data(), 1208, indices.data(), 3);
    EXPECT_EQ(indices, (std::vector<uint16_t>{200, 205, 207}));
    // The second record's vertex 5 landed at 1205, transformed by its identity matrix.
    float x;
    std::memcpy(&x, vertices.data() + layout.stride * 1205, 4);
    EXPECT_EQ(x, 5.0f);
    ReleaseSharedMeshData(first);
    ReleaseSharedMeshData(second);
}

TEST(CanvasGeometry, AnIndexOutsideItsRecordIsWrittenAsTheFirstVertex)
{
    SharedMeshData* data = MakeMeshData(4, 0, 0, {0, 1, 9, 2, 3, 65535});
    UI::ElementDrawRecord record = Record(data, 4, 6);
    const CanvasVertexLayout layout = GetCanvasVertexLayout(0);
    // Buffers of exactly the record's size, so that a stray write shows under the address sanitizer.
    std::vector<uint8_t> vertices(layout.stride * 4);
    std::vector<uint16_t> indices(6);
    WriteCanvasGeometry(&record, 1, layout, {}, vertices.data(), 4, indices.data(), 6);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 0, 2, 3, 0}));
    // Cursors never pass the buffers: a record that does not fit is not written.
    std::vector<uint16_t> small(3, 77);
    WriteCanvasGeometry(&record, 1, layout, {}, vertices.data(), 4, small.data(), 3);
    EXPECT_EQ(small, (std::vector<uint16_t>{77, 77, 77}));
    ReleaseSharedMeshData(data);
}

// Mesh data of `count` vertices carrying the channels of `mask`, every byte from a fixed sequence
// (colours as floats when floatColors is set), and `indices`.
SharedMeshData* MakeFullMeshData(uint32_t count, uint32_t mask, bool floatColors, const std::vector<uint16_t>& indices)
{
    SharedMeshData* data = CreateSharedMeshData(kMemTempAlloc);
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    if (floatColors)
        formats[kShaderChannelColor] = {kChannelFormatFloat, 4};
    const StreamMasks streams = {mask, 0, 0, 0};
    data->m_VertexData.Resize(count, mask, 0, streams, formats);
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((mask & (1u << channel)) == 0)
            continue;
        for (uint32_t v = 0; v < count; ++v)
        {
            uint8_t* p = data->m_VertexData.GetChannelPointer(channel) + v * data->m_VertexData.GetChannelStride(channel);
            const ChannelFormat& format = formats[channel];
            for (int i = 0; i < format.dimension; ++i)
                if (channel == kShaderChannelColor && !floatColors)
                    p[i] = uint8_t(next() >> 24);
                else
                {
                    // Colours a little past both ends of [0, 1], other channels any sign.
                    const float unit = float(next() >> 8) / float(1 << 24);
                    const float value = channel == kShaderChannelColor ? unit * 1.2f - 0.1f : (unit - 0.5f) * 200.0f;
                    std::memcpy(p + 4 * i, &value, 4);
                }
        }
    }
    data->m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    return data;
}

// Every byte the wide kernels write, vertices and indices, is the general writer's byte: for
// layouts of 24 to 76 bytes, both colour spaces and byte orders, meshes with and without each
// channel, odd vertex counts (a last vertex without a partner), quads, tints past [0, 1] and NaN, and
// source indices outside their record.
TEST(CanvasGeometry, TheWideKernelsWriteTheGeneralWritersBytes)
{
    struct MeshCase
    {
        const char* name;
        uint32_t mask;
        bool floatColors;
    };
    const MeshCase meshes[] = {
        {"positions only", kChannelMaskVertex, false},
        {"byte colours and uv0", kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, false},
        {"every channel", kChannelMaskAll, false},
        {"every channel, float colours", kChannelMaskAll, true},
        {"normals and tangents, no colours", kChannelMaskVertex | kChannelMaskNormal | kChannelMaskTangent | (1u << kShaderChannelTexCoord2), false},
    };
    const int32_t extraChannels[] = {0, 1 | 2 | 4 | 8 | 16, 8, 16, 2};
    const uint32_t vertexCount = 11;
    // Records of 1, 3, 5, 2 and 11 vertices from different first vertices, with 1 to 11 indices,
    // then two quads one after the other, with 6 and 8 indices; index 9 of the second record lies
    // outside it, 65535 outside any.
    const std::vector<uint16_t> indices = {0, 0, 1, 2, 9, 3, 4, 5, 6, 7, 65535, 8, 9, 10, 2, 10, 0, 3, 11, 9, 1, 2, 4, 65535, 6, 5};
    struct Piece
    {
        uint32_t firstVertex, vertexCount, firstIndex, indexCount;
        ColorRGBAf tint;
    };
    const Piece pieces[] = {{0, 1, 0, 1, ColorRGBAf(1, 1, 1, 1)},
                            {1, 3, 1, 5, ColorRGBAf(0.25f, 1.5f, -0.5f, 0.75f)},
                            {4, 5, 6, 6, ColorRGBAf(std::nanf(""), 0.5f, 1.0f, 0.3f)},
                            {9, 2, 12, 3, ColorRGBAf(0.9f, 0.1f, 0.6f, 1.0f)},
                            {0, 11, 15, 11, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)},
                            {0, 4, 1, 6, ColorRGBAf(0.7f, 0.2f, 1.0f, 0.9f)},
                            {6, 4, 18, 8, ColorRGBAf(1.2f, 0.4f, 0.0f, 1.0f)}};
    const uint32_t writtenVertices = 1 + 3 + 5 + 2 + 11 + 4 + 4;
    const uint32_t writtenIndices = 1 + 5 + 6 + 3 + 11 + 6 + 8;
    std::vector<CanvasVertexKernel> kernels = {CanvasVertexKernel::kSSE2};
    if (CanvasVertexKernelAvailable(CanvasVertexKernel::kAVX2))
        kernels.push_back(CanvasVertexKernel::kAVX2);
    for (const MeshCase& mesh : meshes)
    {
        SharedMeshData* data = MakeFullMeshData(vertexCount, mesh.mask, mesh.floatColors, indices);
        std::vector<UI::ElementDrawRecord> records;
        for (size_t i = 0; i < std::size(pieces); ++i)
        {
            UI::ElementDrawRecord r = Record(data, pieces[i].vertexCount, pieces[i].indexCount, pieces[i].tint);
            r.firstVertex = pieces[i].firstVertex;
            r.firstIndexByte = pieces[i].firstIndex * 2;
            r.subBatchFirstVertex = i >= 2 ? 4 : 0;
            for (int e = 0; e < 16; ++e)
                r.matrix.m_Data[e] = float(int(e * 7 + i * 3) % 11) * 0.37f - 1.5f;
            records.push_back(r);
        }
        for (int32_t extra : extraChannels)
            for (int mode = 0; mode < 4; ++mode)
            {
                const CanvasVertexLayout layout = GetCanvasVertexLayout(extra);
                const CanvasVertexColorMode colors{(mode & 1) != 0, (mode & 2) != 0};
                auto write = [&](CanvasVertexKernel kernel, std::vector<uint8_t>& v, std::vector<uint16_t>& i) {
                    v.assign(layout.stride * writtenVertices, 0xCD);
                    i.assign(writtenIndices, 0xCDCD);
                    WriteCanvasGeometry(records.data(), int32_t(records.size()), layout, colors, v.data(), writtenVertices, i.data(),
                                        uint32_t(i.size()), kernel);
                };
                std::vector<uint8_t> expectedVertices, vertices;
                std::vector<uint16_t> expectedIndices, written;
                write(CanvasVertexKernel::kGeneral, expectedVertices, expectedIndices);
                for (CanvasVertexKernel kernel : kernels)
                {
                    write(kernel, vertices, written);
                    SCOPED_TRACE(testing::Message() << mesh.name << ", stride " << layout.stride << ", linear " << colors.linear << ", bgra "
                                                    << colors.bgra << ", kernel " << int(kernel));
                    for (size_t b = 0; b < vertices.size(); ++b)
                        ASSERT_EQ(int(vertices[b]), int(expectedVertices[b])) << "vertex " << b / layout.stride << " byte " << b % layout.stride;
                    EXPECT_EQ(written, expectedIndices);
                }
            }
        ReleaseSharedMeshData(data);
    }
}

// The wide kernels read colours by routes of their own (alpha from a table, no clamp or no chain
// at all under some tints): every byte value, in every colour lane, through quads and a longer
// record, under tints that keep, scale and clamp the colour.
TEST(CanvasGeometry, EveryColourByteIsWrittenAsTheGeneralWriterWritesIt)
{
    const uint32_t vertexCount = 257;
    SharedMeshData* data = MakeFullMeshData(vertexCount, kChannelMaskAll, false, {0, 1, 2, 2, 3, 0});
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t i = 0; i < 4; ++i)
            data->m_VertexData.GetChannelPointer(kShaderChannelColor)[v * data->m_VertexData.GetChannelStride(kShaderChannelColor) + i] =
                uint8_t(v + i * 64);
    const ColorRGBAf tints[] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 0.5f, 0.5f, 1), ColorRGBAf(0.3f, 0.7f, 0.999f, 0.01f),
                                ColorRGBAf(1.0001f, 2.5f, 1, 0.5f), ColorRGBAf(0, -0.0f, 1, 0.5f), ColorRGBAf(1, 1, 1, -0.25f)};
    std::vector<CanvasVertexKernel> kernels = {CanvasVertexKernel::kSSE2};
    if (CanvasVertexKernelAvailable(CanvasVertexKernel::kAVX2))
        kernels.push_back(CanvasVertexKernel::kAVX2);
    for (const ColorRGBAf& tint : tints)
    {
        // 63 quads, then five vertices: two pairs and one alone.
        std::vector<UI::ElementDrawRecord> records;
        for (uint32_t q = 0; q < 64; ++q)
        {
            UI::ElementDrawRecord r = Record(data, q < 63 ? 4 : 5, 6, tint);
            r.firstVertex = q * 4;
            records.push_back(r);
        }
        for (int32_t extra : {0, 1 | 2 | 4 | 8 | 16})
            for (int mode = 0; mode < 4; ++mode)
            {
                const CanvasVertexLayout layout = GetCanvasVertexLayout(extra);
                const CanvasVertexColorMode colors{(mode & 1) != 0, (mode & 2) != 0};
                auto write = [&](CanvasVertexKernel kernel) {
                    std::vector<uint8_t> v(layout.stride * vertexCount, 0xCD);
                    std::vector<uint16_t> i(64 * 6, 0xCDCD);
                    WriteCanvasGeometry(records.data(), int32_t(records.size()), layout, colors, v.data(), vertexCount, i.data(), uint32_t(i.size()),
                                        kernel);
                    return v;
                };
                const std::vector<uint8_t> expected = write(CanvasVertexKernel::kGeneral);
                for (CanvasVertexKernel kernel : kernels)
                {
                    SCOPED_TRACE(testing::Message() << "tint " << tint.r << " " << tint.g << " " << tint.b << " " << tint.a << ", stride " << layout.stride
                                                    << ", linear " << colors.linear << ", bgra " << colors.bgra << ", kernel " << int(kernel));
                    ASSERT_EQ(write(kernel), expected);
                }
            }
    }
    ReleaseSharedMeshData(data);
}

// Quads that repeat the last quad's source colours, its tint, both or neither, within one mesh's
// run and from another mesh's (whose first four vertices have the first mesh's colours and the
// next four others): each is written with its own tint and colours.
TEST(CanvasGeometry, AQuadRepeatingTheLastQuadsColoursOrTintWritesItsOwn)
{
    const uint32_t vertexCount = 16;
    SharedMeshData* meshes[2];
    for (int m = 0; m < 2; ++m)
    {
        meshes[m] = MakeFullMeshData(vertexCount, kChannelMaskAll, false, {0, 1, 2, 2, 3, 0});
        for (uint32_t v = 0; v < vertexCount; ++v)
            for (uint32_t i = 0; i < 4; ++i)
                meshes[m]->m_VertexData.GetChannelPointer(kShaderChannelColor)[v * meshes[m]->m_VertexData.GetChannelStride(kShaderChannelColor) + i] =
                    uint8_t(37 * v + 90 * i + 11 + (v >= 4 ? 50 * m : 0));
    }
    const ColorRGBAf a(1, 0.5f, 0.25f, 1), b(0.5f, 1, 0.75f, 0.5f);
    struct Quad
    {
        int mesh;
        uint32_t firstVertex;
        ColorRGBAf tint;
    };
    const Quad quads[] = {{0, 0, a}, {0, 0, a}, {0, 0, b}, {0, 4, b}, {0, 0, b}, {0, 0, a}, {0, 8, a}, {0, 8, a},
                          {0, 0, a}, {1, 0, a}, {1, 4, a}, {0, 4, a}, {1, 4, a}, {1, 4, b}, {1, 0, b}, {0, 0, a}};
    std::vector<UI::ElementDrawRecord> records;
    for (const Quad& q : quads)
    {
        UI::ElementDrawRecord r = Record(meshes[q.mesh], 4, 6, q.tint);
        r.firstVertex = q.firstVertex;
        records.push_back(r);
    }
    const uint32_t written = uint32_t(records.size()) * 4;
    for (int32_t extra : {0, 1 | 2 | 4 | 8 | 16})
        for (int mode = 0; mode < 4; ++mode)
        {
            const CanvasVertexLayout layout = GetCanvasVertexLayout(extra);
            const CanvasVertexColorMode colors{(mode & 1) != 0, (mode & 2) != 0};
            auto write = [&](CanvasVertexKernel kernel) {
                std::vector<uint8_t> v(layout.stride * written, 0xCD);
                std::vector<uint16_t> i(records.size() * 6, 0xCDCD);
                WriteCanvasGeometry(records.data(), int32_t(records.size()), layout, colors, v.data(), written, i.data(), uint32_t(i.size()), kernel);
                return v;
            };
            const std::vector<uint8_t> expected = write(CanvasVertexKernel::kGeneral);
            for (CanvasVertexKernel kernel : {CanvasVertexKernel::kSSE2, CanvasVertexKernel::kAVX2})
                if (CanvasVertexKernelAvailable(kernel))
                {
                    SCOPED_TRACE(testing::Message() << "stride " << layout.stride << ", linear " << colors.linear << ", bgra " << colors.bgra << ", kernel "
                                                    << int(kernel));
                    EXPECT_EQ(write(kernel), expected);
                }
        }
    for (SharedMeshData* mesh : meshes)
        ReleaseSharedMeshData(mesh);
}

// Quads drawing the same piece of a mesh as the quad before them under other matrices, and quads
// that differ from it in one of first vertex, first index or index count only, under other
// sub-batches, with a record of another mesh and one not drawn between them, into buffers of
// exactly their size: each quad's vertices and indices are its own, as the general writer writes
// them.
TEST(CanvasGeometry, AQuadRepeatingTheLastQuadsPieceWritesItsOwnBytes)
{
    // Index 9 lies outside every quad below.
    const std::vector<uint16_t> meshIndices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 9, 5, 4, 7, 6, 5};
    SharedMeshData* meshes[2] = {MakeFullMeshData(12, kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, false, meshIndices),
                                 MakeFullMeshData(12, kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0, false, meshIndices)};
    struct Quad
    {
        int mesh;
        uint32_t firstVertex, firstIndex, indexCount, subBatchFirstVertex;
        bool drawn;
    };
    const Quad quads[] = {{0, 0, 0, 6, 0, true},  {0, 0, 0, 6, 0, true},  {0, 0, 0, 6, 4, true},   {0, 4, 0, 6, 4, true},  {0, 4, 6, 6, 4, true},
                          {0, 4, 6, 8, 4, true},  {0, 4, 6, 8, 4, true},  {0, 4, 10, 8, 0, true},  {1, 4, 10, 8, 0, true}, {1, 4, 10, 8, 0, true},
                          {0, 4, 10, 8, 0, true}, {0, 0, 0, 6, 0, false}, {0, 4, 10, 8, 8, true},  {0, 8, 12, 6, 8, true}, {0, 8, 12, 6, 0, true}};
    std::vector<UI::ElementDrawRecord> records;
    uint32_t writtenVertices = 0, writtenIndices = 0;
    for (const Quad& q : quads)
    {
        UI::ElementDrawRecord r = Record(meshes[q.mesh], 4, q.indexCount, ColorRGBAf(1, 0.5f, 0.5f, 1));
        r.firstVertex = q.firstVertex;
        r.firstIndexByte = q.firstIndex * 2;
        r.subBatchFirstVertex = q.subBatchFirstVertex;
        r.drawn = q.drawn;
        for (int e = 0; e < 16; ++e)
            r.matrix.m_Data[e] = float(int(e * 5 + records.size() * 3) % 13) * 0.29f - 1.7f;
        records.push_back(r);
        writtenVertices += q.drawn ? 4 : 0;
        writtenIndices += q.drawn ? q.indexCount : 0;
    }
    for (int32_t extra : {0, 1 | 2 | 4 | 8 | 16})
    {
        const CanvasVertexLayout layout = GetCanvasVertexLayout(extra);
        auto write = [&](CanvasVertexKernel kernel, std::vector<uint8_t>& v, std::vector<uint16_t>& i) {
            v.assign(layout.stride * writtenVertices, 0xCD);
            i.assign(writtenIndices, 0xCDCD);
            WriteCanvasGeometry(records.data(), int32_t(records.size()), layout, {}, v.data(), writtenVertices, i.data(), writtenIndices, kernel);
        };
        std::vector<uint8_t> expectedVertices, vertices;
        std::vector<uint16_t> expectedIndices, indices;
        write(CanvasVertexKernel::kGeneral, expectedVertices, expectedIndices);
        for (CanvasVertexKernel kernel : {CanvasVertexKernel::kSSE2, CanvasVertexKernel::kAVX2})
            if (CanvasVertexKernelAvailable(kernel))
            {
                SCOPED_TRACE(testing::Message() << "stride " << layout.stride << ", kernel " << int(kernel));
                write(kernel, vertices, indices);
                EXPECT_EQ(indices, expectedIndices);
                EXPECT_EQ(vertices, expectedVertices);
            }
    }
    for (SharedMeshData* mesh : meshes)
        ReleaseSharedMeshData(mesh);
}

TEST(CanvasGeometry, ABufferStillHeldByADrawIsNotReused)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    UI::CanvasBatchData data;
    PrepareCanvasGeometryBuffers(data, 100, 300, 0);
    ASSERT_NE(data.vertexBuffer, nullptr);
    EXPECT_EQ(data.vertexBuffer->buffer->GetDesc().size, 2400u);
    SharedGfxBuffer* first = data.vertexBuffer;
    PrepareCanvasGeometryBuffers(data, 50, 300, 0);
    EXPECT_EQ(data.vertexBuffer, first);  // large enough and only the canvas's
    first->Retain();                      // a draw in flight
    PrepareCanvasGeometryBuffers(data, 50, 300, 0);
    EXPECT_NE(data.vertexBuffer, first);
    EXPECT_EQ(data.vertexBuffer->buffer->GetDesc().size, 1200u);
    first->Release();
    UI::ReleaseCanvasBatchData(data);
    EXPECT_EQ(data.vertexBuffer, nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
} // namespace
} // namespace uitests
