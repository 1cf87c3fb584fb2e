// The dynamic vertex buffer over the recording device's buffers: chunk handles across frames,
// buffer reuse in both modes, quad emulation, draw ranges and releases past a chunk's room.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
const uint32_t kMiB = 1048576;
const uint32_t kIndexMinimum = 65536;

class DynamicVBOTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        device->answers.DrawBuffers = [this](GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) {
            draws.push_back(std::vector<DrawBuffersRange>(ranges, ranges + rangeCount));
            lastIndexBuffer = indexBuffer;
            lastStreamCount = streamCount;
            (void)streams;
        };
    }
    void NextFrame(DynamicVBO& vbo) { vbo.OnFrameBegin(DynamicVBO::BeginMainThreadFrame()); }

    std::vector<std::vector<DrawBuffersRange>> draws;
    GfxBuffer* lastIndexBuffer = nullptr;
    int lastStreamCount = 0;
};
}

TEST_F(DynamicVBOTest, PackedBuffersAreCreatedOnceAndFilledAcrossFrames)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kPackedBuffers, kMiB, kIndexMinimum, true);
    for (int frame = 0; frame < 10; ++frame)
    {
        NextFrame(vbo);
        for (int c = 0; c < 100; ++c)
        {
            DynamicVBOChunk chunk;
            ASSERT_TRUE(vbo.GetChunk(24, 4, 6, kDynamicVBOTriangles, chunk));
            std::memset(chunk.vertices, c, 96);
            for (uint16_t i = 0; i < 6; ++i)
                chunk.indices[i] = i % 4;
            vbo.ReleaseChunk(chunk, 4, 6);
            vbo.DrawChunk(chunk, 1, 0, nullptr);
        }
    }
    EXPECT_EQ(device->Count("CreateGpuBuffer"), 2u);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 1u);
    EXPECT_EQ(vbo.GetIndexBufferCount(), 1u);
    EXPECT_EQ(draws.size(), 1000u);
    // Ten frames of a hundred chunks fit in the first buffers: the last chunk is the thousandth.
    EXPECT_EQ(draws.back()[0].firstVertex, 999u * 4);
    EXPECT_EQ(draws.back()[0].baseVertex, 999 * 4) << "the chunk's indices count from its first vertex";
    EXPECT_EQ(draws.back()[0].firstIndexByte, 999u * 12);
}

// A frame starting over at a buffer's start would write where the last frame's draws may still
// read: a new frame goes on behind the last one while as much again, with room for its largest
// chunk, fits; it starts over when not, or when the last frame ran into a second buffer.
TEST_F(DynamicVBOTest, ANewFrameGoesOnBehindTheLastWhileAsMuchAgainFits)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kPackedBuffers, 1024, 1024, true);
    struct Frame { int chunks; uint32_t maxVertices; uint32_t writtenVertices; int32_t firstOffset; };
    // Vertices of 16 bytes: a chunk opened for 10 and given 5 takes 80 bytes but asks for 160.
    std::vector<Frame> frames;
    for (int32_t k = 0; k < 10; ++k)
        frames.push_back({1, 10, 5, 80 * k});
    frames.push_back({1, 10, 5, 0});   // 800 + 80 fits, but not with the 160 a chunk asks
    frames.push_back({3, 25, 25, 80}); // the third chunk runs into a second buffer
    frames.push_back({1, 10, 5, 0});
    frames.push_back({1, 10, 5, 80});
    for (const Frame& frame : frames)
    {
        NextFrame(vbo);
        for (int c = 0; c < frame.chunks; ++c)
        {
            DynamicVBOChunk chunk;
            ASSERT_TRUE(vbo.GetChunk(16, frame.maxVertices, 0, kDynamicVBOTriangles, chunk));
            vbo.ReleaseChunk(chunk, frame.writtenVertices, 0);
            if (c == 0)
            {
                EXPECT_EQ(vbo.FindChunkRecord(chunk)->vertexByteOffset, frame.firstOffset) << "frame " << &frame - frames.data();
            }
        }
    }
    EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
}

TEST_F(DynamicVBOTest, AHandleKeptIntoTheNextFrameGetsANewChunk)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    NextFrame(vbo);
    DynamicVBOChunk first, second;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, first));
    vbo.ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, second));
    vbo.ReleaseChunk(second, 3, 0);
    EXPECT_EQ(first.chunkId, 0);
    EXPECT_EQ(second.chunkId, 1);
    EXPECT_TRUE(vbo.IsChunkValid(first));
    NextFrame(vbo);
    EXPECT_FALSE(vbo.IsChunkValid(second));
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, second));
    EXPECT_EQ(second.chunkId, 0);
    vbo.ReleaseChunk(second, 3, 0);
}

TEST_F(DynamicVBOTest, EmulatedQuadsBecomeTriangles)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    NextFrame(vbo);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kDynamicVBOQuads, chunk));
    vbo.ReleaseChunk(chunk, 4, 0);
    const DynamicVBOChunkRecord* record = vbo.FindChunkRecord(chunk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->renderMode, kDynamicVBOTriangles);
    EXPECT_TRUE(record->hasIndices);
    EXPECT_EQ(record->indexCount, 6);
    vbo.DrawChunk(chunk, 1, 0, nullptr);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0][0].indexCount, 6u);
    EXPECT_NE(lastIndexBuffer, nullptr);

    // Fewer than four vertices make no quad: nothing is drawn.
    DynamicVBOChunk small;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOQuads, small));
    vbo.ReleaseChunk(small, 3, 0);
    vbo.DrawChunk(small, 1, 0, nullptr);
    EXPECT_EQ(draws.size(), 1u);

    // An empty request maps nothing and still succeeds.
    DynamicVBOChunk empty;
    EXPECT_TRUE(vbo.GetChunk(12, 0, 0, kDynamicVBOTriangles, empty));
    EXPECT_EQ(empty.vertices, nullptr);
    vbo.ReleaseChunk(empty, 0, 0);
}

TEST_F(DynamicVBOTest, PackedChunksAlignToTheirStrideAndMoveOnWhenTheyWouldFillTheBuffer)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kPackedBuffers, 64, 64, true);
    NextFrame(vbo);
    DynamicVBOChunk a, b, c;
    ASSERT_TRUE(vbo.GetChunk(10, 1, 0, kDynamicVBOTriangles, a));
    vbo.ReleaseChunk(a, 1, 0);
    ASSERT_TRUE(vbo.GetChunk(12, 1, 0, kDynamicVBOTriangles, b));
    vbo.ReleaseChunk(b, 1, 0);
    EXPECT_EQ(vbo.FindChunkRecord(b)->vertexByteOffset, 12);  // 10 rounded up to a multiple of 12
    // 24 + 40 = 64 would end exactly at the buffer's end: the chunk moves to a new buffer.
    ASSERT_TRUE(vbo.GetChunk(8, 5, 0, kDynamicVBOTriangles, c));
    vbo.ReleaseChunk(c, 5, 0);
    EXPECT_EQ(vbo.FindChunkRecord(c)->vertexByteOffset, 0);
    EXPECT_NE(vbo.FindChunkRecord(c)->vertexBuffer, vbo.FindChunkRecord(a)->vertexBuffer);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
}

TEST_F(DynamicVBOTest, DrawRangesStartAtTheirVertexOffset)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    NextFrame(vbo);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kDynamicVBOTriangles, chunk));
    vbo.ReleaseChunk(chunk, 8, 0);
    const DynamicVBODrawRange range = {16, 3 * 16, 3, 0, 0};
    vbo.DrawChunkRanges(chunk, 1, 1, nullptr, &range, 1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0][0].firstVertex, 3u);
    EXPECT_EQ(draws[0][0].vertexCount, 3u);
    EXPECT_EQ(lastIndexBuffer, nullptr);
}

TEST_F(DynamicVBOTest, ReleasingMoreThanTheChunkHoldsIsClamped)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    NextFrame(vbo);
    struct Case { DynamicVBORenderMode mode; uint32_t vertices; uint32_t indices; int32_t keptVertices; int32_t keptIndices; };
    for (const Case& c : {Case{kDynamicVBOTriangles, 400, 4, 4, 4}, Case{kDynamicVBOQuads, 4, 4000, 4, 6}})
    {
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 4, 4, c.mode, chunk));
        LogCapture log;
        vbo.ReleaseChunk(chunk, c.vertices, c.indices);
        EXPECT_EQ(log.Count("the counts are clamped"), 1u);
        const DynamicVBOChunkRecord* record = vbo.FindChunkRecord(chunk);
        EXPECT_EQ(record->vertexCount, c.keptVertices);
        EXPECT_EQ(record->indexCount, c.keptIndices);
    }
}

TEST_F(DynamicVBOTest, AFrameThatOutrunsItsChunkRecordsIsRefusedWithOneError)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true);
    NextFrame(vbo);
    // Empty chunks map nothing: only their records are used up.
    LogCapture log;
    DynamicVBOChunk chunk;
    int opened = 0;
    for (; opened < (1 << 20); ++opened)
    {
        chunk = DynamicVBOChunk();
        if (!vbo.GetChunk(12, 0, 0, kDynamicVBOTriangles, chunk))
            break;
        vbo.ReleaseChunk(chunk, 0, 0);
    }
    EXPECT_EQ(opened, 262144);
    for (int i = 0; i < 3; ++i)
    {
        chunk = DynamicVBOChunk();
        EXPECT_FALSE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, chunk));
    }
    EXPECT_EQ(log.Count("chunks were opened in one frame"), 1u) << "one error per frame, however many refusals";
    NextFrame(vbo);
    chunk = DynamicVBOChunk();
    EXPECT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, chunk)) << "the next frame starts over";
    vbo.ReleaseChunk(chunk, 3, 0);
}

// A game draws through the dynamic buffer every frame: each presented frame must begin it again,
// or its chunk numbers and buffers pile up until every chunk is refused.
TEST_F(DynamicVBOTest, EveryPresentedFrameBeginsTheDevicesDynamicBufferAgain)
{
    DynamicVBO& vbo = device->GetDynamicVBO();
    for (int frame = 0; frame < 3; ++frame)
    {
        GfxDeviceAfterPresent(*device);
        for (int c = 0; c < 5; ++c)
        {
            DynamicVBOChunk chunk;
            ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, chunk));
            EXPECT_EQ(chunk.chunkId, c) << "frame " << frame;
            vbo.ReleaseChunk(chunk, 3, 0);
        }
    }
    // A device that does not sync at present has this done by the player loop's frame hook.
    device->answers.SyncsAtPresent = [] { return false; };
    GfxDeviceAfterPresent(*device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kDynamicVBOTriangles, chunk));
    EXPECT_EQ(chunk.chunkId, 5);
    vbo.ReleaseChunk(chunk, 3, 0);
}

// Unindexed quads make the same triangles in every chunk: they all draw from one index buffer,
// made once and grown for a larger chunk, each from that buffer's start at its own base vertex.
// A chunk of more quads than 16-bit indices reach writes indices of its own.
TEST_F(DynamicVBOTest, UnindexedQuadsShareOneIndexBuffer)
{
    DeviceBufferDynamicVBO vbo(*device, DeviceBufferDynamicVBO::kPackedBuffers, kMiB, kIndexMinimum, true);
    struct Case { uint32_t vertices; uint32_t firstVertex; bool reusesSharedBuffer; size_t ownIndexBuffers; };
    const Case cases[] = {
        {4, 0, false, 0},
        {8, 4, true, 0},
        {6, 12, true, 0},        // the two vertices past the last quad draw nothing
        {8000, 18, false, 0},    // past the first room: a larger shared buffer
        {4, 8018, true, 0},
        {65540, 8022, false, 1}, // 16385 quads: its own indices
    };
    GfxBuffer* shared = nullptr;
    for (int frame = 0; frame < 2; ++frame)
    {
        NextFrame(vbo);
        draws.clear();
        for (const Case& c : cases)
        {
            DynamicVBOChunk chunk;
            ASSERT_TRUE(vbo.GetChunk(4, c.vertices, 0, kDynamicVBOQuads, chunk));
            vbo.ReleaseChunk(chunk, c.vertices, 0);
            vbo.DrawChunk(chunk, 1, 0, nullptr);
            ASSERT_FALSE(draws.empty());
            const DrawBuffersRange& draw = draws.back()[0];
            const size_t at = size_t(&c - cases);
            EXPECT_EQ(draw.indexCount, c.vertices / 4 * 6) << at;
            EXPECT_EQ(int32_t(draw.firstVertex), draw.baseVertex) << at;
            if (frame == 0)
            {
                EXPECT_EQ(draw.firstVertex, c.firstVertex) << at;
                EXPECT_EQ(lastIndexBuffer == shared, c.reusesSharedBuffer) << at;
            }
            EXPECT_EQ(vbo.GetIndexBufferCount(), frame == 0 ? c.ownIndexBuffers : 1u) << at;
            if (c.ownIndexBuffers == 0)
            {
                EXPECT_EQ(draw.firstIndexByte, 0u) << at;
                shared = lastIndexBuffer;
            }
        }
    }

    // A chunk of the last frame stays drawable after a chunk of this frame outgrew the buffer it
    // reads: the outgrown buffer is kept.
    DeviceBufferDynamicVBO fresh(*device, DeviceBufferDynamicVBO::kPackedBuffers, kMiB, kIndexMinimum, true);
    NextFrame(fresh);
    DynamicVBOChunk last, large;
    ASSERT_TRUE(fresh.GetChunk(4, 4, 0, kDynamicVBOQuads, last));
    fresh.ReleaseChunk(last, 4, 0);
    NextFrame(fresh);
    ASSERT_TRUE(fresh.GetChunk(4, 8000, 0, kDynamicVBOQuads, large));
    fresh.ReleaseChunk(large, 8000, 0);
    fresh.DrawChunk(last, 1, 0, nullptr);
    EXPECT_EQ(lastIndexBuffer, fresh.FindChunkRecord(last)->indexBuffer);
    EXPECT_NE(lastIndexBuffer, fresh.FindChunkRecord(large)->indexBuffer);
    EXPECT_EQ(device->Count("DeleteGpuBuffer"), 0u);
}
