// The chunk table of tilemap renderers: chunk coordinates of cells, the hash and its probing,
// growth, eviction by least-recent use, and chunk data that outlives its chunk while a node holds
// it.
#include <gtest/gtest.h>
#include "Modules/Tilemap/Rendering/TilemapChunks.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct ChunkOfCase
{
    Vector3Int cell;
    TilemapChunkCoord chunk;
};

TilemapChunk* Add(TilemapChunkTable& table, int32_t x, int32_t y, int32_t lastUsed = -1)
{
    TilemapChunk* chunk = TOVAN_NEW(TilemapChunk, kMemTilemap)();
    chunk->lastUsedFrame = lastUsed;
    table.Insert(TilemapChunkCoord{x, y}, chunk);
    return chunk;
}
} // namespace

TEST(TilemapChunkTable, ChunkOfFloorsNegativeCellsAndStaysExactBeyondFloatPrecision)
{
    const Vector3Int size(32, 32, 32);
    const ChunkOfCase cases[] = {
        {Vector3Int(-1, -1, 0), {-1, -1}}, {Vector3Int(0, 0, 0), {0, 0}},   {Vector3Int(31, 31, 7), {0, 0}},
        {Vector3Int(32, -33, 0), {1, -2}}, {Vector3Int(-32, -64, 0), {-1, -2}},
        // A float division puts this cell in chunk 2^20.
        {Vector3Int((1 << 25) - 1, 0, 0), {(1 << 20) - 1, 0}},
    };
    for (const ChunkOfCase& c : cases)
    {
        const TilemapChunkCoord got = ChunkOf(c.cell, size);
        EXPECT_EQ(got.x, c.chunk.x) << c.cell.x << ", " << c.cell.y;
        EXPECT_EQ(got.y, c.chunk.y) << c.cell.x << ", " << c.cell.y;
    }
}

TEST(TilemapChunkTable, FirstProbesGrowthAndProbingPastDeletedBuckets)
{
    TilemapChunkTable table;
    ASSERT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.FirstBucket({0, 0}), 13u);
    EXPECT_EQ(table.FirstBucket({1, 0}), 14u);
    EXPECT_EQ(table.FirstBucket({0, 1}), 14u);
    EXPECT_EQ(table.FirstBucket({-1, -1}), 9u);

    // (1, 0) and (0, 1) share a bucket; erasing the first leaves the second reachable.
    TilemapChunk* a = Add(table, 1, 0);
    TilemapChunk* b = Add(table, 0, 1);
    EXPECT_EQ(table.Find({1, 0}), a);
    EXPECT_EQ(table.Find({0, 1}), b);
    ASSERT_TRUE(table.Erase({1, 0}));
    EXPECT_EQ(table.Find({1, 0}), nullptr);
    EXPECT_EQ(table.Find({0, 1}), b);
    a->Release();
    TOVAN_DELETE(a, kMemTilemap);
    // The markers never stand for a chunk.
    EXPECT_EQ(table.Find({kChunkEmptyKey, kChunkEmptyKey}), nullptr);
    EXPECT_EQ(table.Find({kChunkDeletedKey, kChunkDeletedKey}), nullptr);

    table.ReleaseAll();
    for (int i = 0; i < 16; ++i)
        Add(table, i, -i);
    EXPECT_EQ(table.GetBucketCount(), 32u);
    Add(table, 100, 100);
    EXPECT_EQ(table.GetBucketCount(), 64u);
    EXPECT_EQ(table.GetLiveCount(), 17u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(table.Find({i, -i}), nullptr) << i;
    table.ReleaseAll();
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.GetLiveCount(), 0u);
}

TEST(TilemapChunkTable, EvictionKeepsTheCountAndSparesRecentChunks)
{
    struct Case
    {
        const char* name;
        int chunks;
        int old;
        int32_t oldFrame;
        uint32_t maxCount;
        uint32_t expectedEvicted;
    };
    const int32_t frame = 100;
    const Case cases[] = {
        {"six of twenty are 30 frames old: the count stops at 16", 20, 6, frame - 30, 16, 4},
        {"all used this frame", 20, 0, frame, 16, 0},
        {"exactly 16 frames old stays", 17, 1, frame - 16, 16, 0},
        {"17 frames old goes", 17, 1, frame - 17, 16, 1},
        {"a limit of 0 evicts every old chunk", 5, 3, frame - 20, 0, 3},
        {"never used chunks are old once the frame passes age - 1", 18, 2, -1, 16, 2},
    };
    for (const Case& c : cases)
    {
        TilemapChunkTable table;
        for (int i = 0; i < c.chunks; ++i)
            Add(table, i, 0, i < c.old ? c.oldFrame : frame);
        EXPECT_EQ(EvictChunks(table, c.maxCount, 16, frame), c.expectedEvicted) << c.name;
        EXPECT_EQ(table.GetLiveCount(), uint32_t(c.chunks) - c.expectedEvicted) << c.name;
        for (int i = c.old; i < c.chunks; ++i)
            EXPECT_NE(table.Find({i, 0}), nullptr) << c.name << " chunk " << i;
        table.ReleaseAll();
    }
}

TEST(TilemapChunkTable, DataHeldByANodeOutlivesItsEvictedChunk)
{
    TilemapChunkTable table;
    for (int i = 0; i < 3; ++i)
        Add(table, i, 0, 0);
    TilemapChunk* held = table.Find({0, 0});
    held->data->subMeshes.push_back(TilemapChunkSubMesh{CreateSharedMeshData(kMemVertexData), 7, Vector4f(1, 1, 1, 1)});
    TilemapChunkData* node = held->AcquireData();
    EXPECT_EQ(EvictChunks(table, 0, 16, 50), 3u);
    // The node still draws the record; it goes with the node's release (the sanitizer build sees
    // a use after free or a leak otherwise).
    ASSERT_EQ(node->refCount.load(), 1);
    ASSERT_EQ(node->subMeshes.size(), 1u);
    EXPECT_EQ(node->subMeshes[0].textureId, 7);
    EXPECT_NE(node->subMeshes[0].mesh, nullptr);
    ReleaseTilemapChunkData(node);
}

TEST(TilemapChunkTable, ARebuildOfSharedDataGivesTheChunkANewRecord)
{
    TilemapChunk chunk;
    TilemapChunkData* first = chunk.data;
    first->subMeshes.push_back(TilemapChunkSubMesh{CreateSharedMeshData(kMemVertexData), 1, Vector4f()});
    TilemapChunkData* node = chunk.AcquireData();
    TilemapChunkData* build = chunk.AcquireDataForRebuild();
    EXPECT_NE(build, first);
    EXPECT_EQ(chunk.data, build);
    EXPECT_NE(node->subMeshes[0].mesh, nullptr);
    ReleaseTilemapChunkData(node);
    // Alone with its record, the chunk keeps it and sets its meshes aside for the build to refill.
    build->subMeshes.push_back(TilemapChunkSubMesh{CreateSharedMeshData(kMemVertexData), 2, Vector4f()});
    ReleaseTilemapChunkData(build);
    TilemapChunkData* again = chunk.AcquireDataForRebuild();
    EXPECT_EQ(again, build);
    ASSERT_EQ(again->subMeshes.size(), 1u);
    EXPECT_EQ(again->subMeshes[0].mesh, nullptr);
    ASSERT_EQ(again->spareMeshes.size(), 1u);
    EXPECT_NE(again->spareMeshes[0], nullptr);
    ReleaseTilemapChunkData(again);
    chunk.Release();
}

// A finished build's fence can outlive the job system that made it (a restart with another worker
// count): its group is freed, and waiting on it read freed memory. Here no job system runs, so a
// wait is the logged error instead; a chunk alone with its record must drop such a fence unread,
// whether the record is rebuilt, drawn, or the renderer's next update sweeps the table, while a
// record a node still holds keeps its fence.
TEST(TilemapChunkTable, AFinishedBuildsFenceIsForgottenUnreadOnceTheChunkHoldsItsRecordAlone)
{
    ASSERT_FALSE(JobSystemExists());
    const JobFence gone{reinterpret_cast<JobGroup*>(uintptr_t(0x1000)), 7};
    enum class Use { Rebuild, Draw, Sweep };
    for (Use use : {Use::Rebuild, Use::Draw, Use::Sweep})
    {
        SCOPED_TRACE(int(use));
        LogCapture log;
        TilemapChunkTable table;
        TilemapChunk* chunk = Add(table, 0, 0);
        chunk->data->buildFence = gone;
        TilemapChunkData* held = nullptr;
        if (use == Use::Rebuild)
            held = chunk->AcquireDataForRebuild();
        else if (use == Use::Draw)
            held = chunk->AcquireData();
        else
            EXPECT_TRUE(ForgetFinishedBuilds(table));
        EXPECT_EQ(chunk->data->buildFence.group, nullptr);
        EXPECT_FALSE(log.Contains("A job fence was waited for without a job system")) << log.All();
        ReleaseTilemapChunkData(held);
        table.ReleaseAll();
    }
    // A build still holding the record keeps its fence, and the sweep says so.
    TilemapChunkTable table;
    TilemapChunk* chunk = Add(table, 0, 0);
    chunk->data->buildFence = gone;
    TilemapChunkData* build = AcquireTilemapChunkData(chunk->data);
    EXPECT_FALSE(ForgetFinishedBuilds(table));
    EXPECT_EQ(build->buildFence.group, gone.group);
    build->buildFence = JobFence();
    ReleaseTilemapChunkData(build);
    table.ReleaseAll();
}
