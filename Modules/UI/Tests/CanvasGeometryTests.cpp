// The canvas vertex writer and its buffers: layouts, colours in both byte orders and colour spaces,
// index rebasing, bad source indices, and buffers still held by a draw.
#include <gtest/gtest.h>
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
