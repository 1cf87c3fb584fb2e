#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
class GeometryJobsTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        CreateJobSystem(2);
        RecordingDeviceTest::SetUp();
    }
    void TearDown() override
    {
        RecordingDeviceTest::TearDown();
        DestroyJobSystem();
    }
};

void FillEntryBytes(void* userData, uint32_t index)
{
    DynamicVBOGeometryJobEntry& entry = static_cast<DynamicVBOGeometryJobEntry*>(userData)[index];
    if (entry.vertices != nullptr)
        memset(entry.vertices, int(index + 1), size_t(entry.vertexCount) * entry.stride);
    for (uint32_t i = 0; i < entry.indexCount && entry.indices != nullptr; ++i)
        entry.indices[i] = uint16_t(i);
}

TEST_F(GeometryJobsTest, DynamicVBOJobsShareTheLeastCommonStride)
{
    DynamicVBOGeometryJobEntry entries[2] = {};
    entries[0].vertexCount = 3;   // 36 bytes
    entries[0].stride = 12;
    entries[0].indexCount = 0;
    entries[1].vertexCount = 2;   // starts at 48, the first multiple of 16 after 36
    entries[1].stride = 16;
    entries[1].indexCount = 3;
    EXPECT_EQ(48u, CommonVertexStride(entries, 2));

    DynamicVBOChunk chunk;
    device->ScheduleDynamicVBOGeometryJobs(FillEntryBytes, nullptr, entries, 2, kPrimitiveTriangles, chunk);
    const std::vector<RecordedCall> requests = device->CallsNamed("DynamicVBO::GetChunk");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("48, 2, 3, 0", requests[0].arguments);   // 80 bytes round up to two 48-byte vertices
    ASSERT_NE(nullptr, entries[0].vertices);
    EXPECT_EQ(static_cast<uint8_t*>(entries[0].vertices) + 48, entries[1].vertices);
    EXPECT_EQ(nullptr, entries[0].indices);
    EXPECT_EQ(chunk.indices, entries[1].indices);

    device->EndGeometryJobFrame();
    const std::vector<RecordedCall> releases = device->CallsNamed("DynamicVBO::ReleaseChunk");
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ("2, 3", releases[0].arguments);
    EXPECT_EQ(2, static_cast<uint8_t*>(chunk.vertices)[48]);
}

// Eleven strides, 60 to 100 in steps of 4, have a common multiple above 2^32; the chunk is then counted
// in 4-byte units and holds the batch's bytes rounded up to 4, every request still starting at a
// multiple of its own stride and after the one before it.
TEST_F(GeometryJobsTest, UnrelatedStridesGetAChunkOfTheirOwnSize)
{
    DynamicVBOGeometryJobEntry entries[11] = {};
    uint64_t expectedBytes = 0;
    for (uint32_t i = 0; i < 11; ++i)
    {
        entries[i].stride = 60 + 4 * i;
        entries[i].vertexCount = 4;
        expectedBytes = (expectedBytes + entries[i].stride - 1) / entries[i].stride * entries[i].stride + 4ull * entries[i].stride;
    }
    EXPECT_GT(CommonVertexStride(entries, 11), uint64_t(UINT32_MAX)) << "the multiple itself is kept in 64 bits";

    DynamicVBOChunk chunk;
    device->ScheduleDynamicVBOGeometryJobs(FillEntryBytes, nullptr, entries, 11, kPrimitiveTriangles, chunk);
    const std::vector<RecordedCall> requests = device->CallsNamed("DynamicVBO::GetChunk");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("4, " + std::to_string((expectedBytes + 3) / 4) + ", 0, 0", requests[0].arguments);
    const uint8_t* base = static_cast<const uint8_t*>(chunk.vertices);
    ASSERT_NE(nullptr, base);
    size_t end = 0;
    for (uint32_t i = 0; i < 11; ++i)
    {
        const size_t offset = size_t(static_cast<const uint8_t*>(entries[i].vertices) - base);
        EXPECT_EQ(0u, offset % entries[i].stride) << "stride " << entries[i].stride;
        EXPECT_GE(offset, end);
        end = offset + 4 * entries[i].stride;
    }
    EXPECT_EQ(expectedBytes, end);
    device->EndGeometryJobFrame();
}

// A batch above the chunk limit asks for no chunk; its jobs still run, with no room, so that
// they can release what they hold.
TEST_F(GeometryJobsTest, ABatchAboveTheChunkLimitGetsNoRoom)
{
    DynamicVBOGeometryJobEntry entries[2] = {};
    entries[0].stride = 52;
    entries[0].vertexCount = 0x2000000u;   // 1.6 GiB
    entries[1].stride = 52;
    entries[1].vertexCount = 0x2000000u;
    DynamicVBOChunk chunk;
    device->ScheduleDynamicVBOGeometryJobs(FillEntryBytes, nullptr, entries, 2, kPrimitiveTriangles, chunk);
    EXPECT_EQ(0u, device->Count("DynamicVBO::GetChunk"));
    EXPECT_EQ(nullptr, entries[0].vertices);
    EXPECT_EQ(nullptr, entries[1].vertices);
    device->EndGeometryJobFrame();
}

void NoWork(void*, uint32_t) {}

TEST_F(GeometryJobsTest, FailedMapsHandTheJobNoRoom)
{
    GfxBufferDesc desc;
    desc.size = 256;
    GfxBuffer buffer(desc);
    GeometryJobOutput output;
    memset(&output, 0xFF, sizeof(output));
    GeometryJobInstruction job = {};
    job.jobId = 3;
    job.output = &output;
    job.vertexBuffer = &buffer;
    job.vertexSize = 128;
    job.indexBuffer = &buffer;
    job.indexSize = 64;
    JobFence fence = device->ScheduleGeometryJobs(NoWork, &job, 1);
    SyncJobFence(fence);
    EXPECT_EQ(nullptr, output.vertices);
    EXPECT_EQ(0u, output.vertexSize);
    EXPECT_EQ(nullptr, output.indices);
    EXPECT_EQ(0u, output.indexSize);
    device->EndGeometryJob(3);
    device->EndGeometryJob(99);   // never scheduled: nothing happens
    EXPECT_EQ(0u, device->Count("EndBufferWrite"));
}

TEST_F(GeometryJobsTest, MappedJobsAreFinishedWithTheirSizes)
{
    static uint8_t storage[256];
    device->answers.BeginBufferWrite = [](GfxBuffer*, size_t offset, size_t) -> void* { return storage + offset; };
    GfxBufferDesc desc;
    desc.size = 256;
    GfxBuffer buffer(desc);
    GeometryJobOutput output = {};
    GeometryJobInstruction job = {};
    job.jobId = 0x01000002;   // only the low 24 bits name the job
    job.output = &output;
    job.vertexBuffer = &buffer;
    job.vertexOffset = 16;
    job.vertexSize = 100;
    device->ScheduleGeometryJobs(NoWork, &job, 1);
    EXPECT_EQ(storage + 16, output.vertices);
    EXPECT_EQ(100u, output.vertexSize);
    device->EndGeometryJob(2);
    const std::vector<RecordedCall> ends = device->CallsNamed("EndBufferWrite");
    ASSERT_EQ(1u, ends.size());
    EXPECT_NE(std::string::npos, ends[0].arguments.find(", 100"));
    device->EndGeometryJob(2);
    EXPECT_EQ(1u, device->Count("EndBufferWrite"));
}

TEST_F(GeometryJobsTest, QuadBatchingWritesSixIndicesPerQuad)
{
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t quad[4] = {10, 11, 12, 13};
    DynamicBatchSource source = {reinterpret_cast<const uint8_t*>(positions) - 10 * 12, 12, -1, -1};
    Matrix4x4f move;
    move.SetTranslate(Vector3f(5, 0, 0));
    device->BeginFrameStats();
    device->BeginDynamicBatching(1, 12, 12, nullptr, 16, 8, kPrimitiveQuads);
    EXPECT_TRUE(device->GetDynamicBatchingState().active);
    EXPECT_EQ(12u, device->GetDynamicBatchingState().maxIndices);
    device->DynamicBatchMesh(source, move, 10, 4, quad, 4);
    device->EndDynamicBatching(0);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    const RecordedChunkDraw& draw = device->ChunkDraws()[0];
    ASSERT_EQ(6u, draw.indexCount);
    const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(0, memcmp(expected, draw.indices.data(), sizeof(expected)));
    float x;
    memcpy(&x, draw.vertices.data() + 12, sizeof(x));
    EXPECT_EQ(6.0f, x);
    EXPECT_EQ(2u, device->GetFrameStats().counters.triangles);
    EXPECT_EQ(1u, device->GetFrameStats().counters.batchedMeshes);
    EXPECT_FALSE(device->GetDynamicBatchingState().active);
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());
}
}

// A chunk of the open batch is only drawn once its jobs are done and it is released, and the end
// of the frame does not release it again.
TEST_F(GeometryJobsTest, DrawingAChunkOfTheOpenBatchFinishesTheBatchFirst)
{
    DynamicVBOGeometryJobEntry entries[1] = {{nullptr, nullptr, 4, 0, 12}};
    DynamicVBOChunk chunk;
    device->ScheduleDynamicVBOGeometryJobs(FillEntryBytes, nullptr, entries, 1, kPrimitiveTriangles, chunk);
    device->ClearCalls();
    device->GetDynamicVBO().DrawChunk(chunk, 1, 0, nullptr);
    device->EndGeometryJobFrame();
    std::string order;
    for (const RecordedCall& call : device->Calls())
        if (call.name == "DynamicVBO::ReleaseChunk" || call.name == "DrawBuffers")
            order += call.name + " ";
    EXPECT_EQ("DynamicVBO::ReleaseChunk DrawBuffers ", order);
    EXPECT_EQ(1, static_cast<uint8_t*>(chunk.vertices)[47]);
}

// A chunk opened while a batch is open (a blit's quad between the batch's scheduling and its draw)
// first finishes the batch: the buffer hands out one chunk at a time, and a chunk opened over the
// batch's would take its bytes and leave the batch's chunk never released.
TEST_F(GeometryJobsTest, OpeningAChunkWhileABatchIsOpenFinishesTheBatchFirst)
{
    DynamicVBOGeometryJobEntry entries[1] = {{nullptr, nullptr, 4, 0, 12}};
    DynamicVBOChunk batch;
    device->ScheduleDynamicVBOGeometryJobs(FillEntryBytes, nullptr, entries, 1, kPrimitiveTriangles, batch);
    device->ClearCalls();
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunk quad;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kDynamicVBOQuads, quad));
    memset(quad.vertices, 0x7F, 4 * 16);
    vbo.ReleaseChunk(quad, 4, 0);
    vbo.DrawChunk(quad, 1, 0, nullptr);
    vbo.DrawChunk(batch, 1, 0, nullptr);
    device->EndGeometryJobFrame();
    std::string order;
    for (const RecordedCall& call : device->Calls())
    {
        if (call.name == "DynamicVBO::GetChunk" || call.name == "DynamicVBO::ReleaseChunk")
            order += call.name + "(" + call.arguments + ") ";
        else if (call.name == "DrawBuffers")
            order += call.name + " ";
    }
    // The recording notes the quad's request before the buffer finishes the batch: the batch's
    // release comes next, then the quad's.
    EXPECT_EQ("DynamicVBO::GetChunk(16, 4, 0, 2) DynamicVBO::ReleaseChunk(4, 0) DynamicVBO::ReleaseChunk(4, 0) DrawBuffers DrawBuffers ", order);
    EXPECT_FALSE(vbo.IsChunkInUse());
    EXPECT_EQ(1, static_cast<uint8_t*>(batch.vertices)[47]);
}
