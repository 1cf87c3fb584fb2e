/*
 * Manages the shared records that hold chunk geometry, and the hash table that finds chunks by
 * coordinate. A rebuild reuses a chunk's record when the chunk is its sole holder, keeping the old
 * meshes as spares, and otherwise switches to a fresh record. Holders give their reference back
 * through ReleaseTilemapChunkData, and the last one frees the meshes and the record. The table
 * stores plain chunk pointers, so whoever erases an entry must also release and delete the chunk,
 * as EvictChunks and ReleaseAll do.
 */
#include "Modules/Tilemap/Rendering/TilemapChunks.h"

#include <algorithm>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

// Integer division cuts toward zero, so an inexact quotient with differing signs is lowered by
// one. For a size of 32, -1 gives 0 and then -1, while -32 divides exactly and stays -1.
int32_t FloorDivide(int64_t value, int32_t size)
{
    int64_t q = value / size;
    if ((value % size != 0) && ((value < 0) != (size < 0)))
        --q;
    return int32_t(q);
}

TilemapChunkCoord ChunkOf(const Vector3Int& cell, const Vector3Int& chunkSize)
{
    return TilemapChunkCoord{FloorDivide(cell.x, chunkSize.x), FloorDivide(cell.y, chunkSize.y)};
}

// ---- Chunk data ---------------------------------------------------------------------------------

TilemapChunkData::TilemapChunkData() : subMeshes(kMemTilemap), spareMeshes(kMemTilemap) {}

TilemapChunkData* CreateTilemapChunkData()
{
    return TOVAN_NEW(TilemapChunkData, kMemTilemap)();
}

TilemapChunkData* AcquireTilemapChunkData(TilemapChunkData* data)
{
    // Relaxed is enough, because the caller already reaches the record through an existing
    // reference and reads nothing on the strength of this count.
    data->refCount.fetch_add(1, std::memory_order_relaxed);
    return data;
}

void ReleaseChunkSubMeshMeshes(TilemapChunkData& data)
{
    for (TilemapChunkSubMesh& sub : data.subMeshes)
    {
        if (sub.mesh != nullptr)
            ReleaseSharedMeshData(sub.mesh);
        sub.mesh = nullptr;
    }
}

void SetChunkSubMeshMeshesAside(TilemapChunkData& data)
{
    ReleaseSpareChunkMeshes(data);
    // One slot per old sub-mesh, null where no mesh was kept, so that an index still names the
    // same sub-mesh in TakeSpareChunkMesh.
    data.spareMeshes.resize_initialized(data.subMeshes.size(), nullptr);
    for (size_t i = 0; i < data.subMeshes.size(); ++i)
    {
        SharedMeshData*& mesh = data.subMeshes[i].mesh;
        if (mesh == nullptr)
            continue;
        // Only the chunk's own build fills these meshes, and nothing but the record holds one
        // unless somebody acquired it since: such a mesh is left to them.
        if (mesh->refCount.load(std::memory_order_acquire) == 1 && mesh->m_SubMeshes.size() == 1)
            data.spareMeshes[i] = mesh;
        else
            ReleaseSharedMeshData(mesh);
        mesh = nullptr;
    }
}

SharedMeshData* TakeSpareChunkMesh(TilemapChunkData& data, size_t subMesh)
{
    if (subMesh >= data.spareMeshes.size())
        return nullptr;
    SharedMeshData* mesh = data.spareMeshes[subMesh];
    // The reference passes to the caller. Emptying the slot keeps ReleaseSpareChunkMeshes from
    // dropping it a second time.
    data.spareMeshes[subMesh] = nullptr;
    return mesh;
}

void ReleaseSpareChunkMeshes(TilemapChunkData& data)
{
    for (SharedMeshData* mesh : data.spareMeshes)
        if (mesh != nullptr)
            ReleaseSharedMeshData(mesh);
    data.spareMeshes.clear();
}

void ReleaseTilemapChunkData(TilemapChunkData* data)
{
    if (data == nullptr)
        return;
    // Acquire-release: the last holder sees every write the build job made.
    if (data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseChunkSubMeshMeshes(*data);
    ReleaseSpareChunkMeshes(*data);
    TOVAN_DELETE(data, kMemTilemap);
}

// ---- Chunks ---------------------------------------------------------------------------------------

TilemapChunk::TilemapChunk() : data(CreateTilemapChunkData()) {}

bool TilemapChunk::ForgetFinishedBuild()
{
    if (data->buildFence.IsEmpty())
        return true;
    // Alone with the record, its last build job has dropped its reference and written all it
    // will. The fence is dropped unread: the job group it names may belong to a job system that
    // has been destroyed since (and its memory handed out again).
    if (data->refCount.load(std::memory_order_acquire) != 1)
        return false;
    ClearJobFence(data->buildFence);
    return true;
}

TilemapChunkData* TilemapChunk::AcquireData()
{
    // A node waits on the fence it finds in the record: a finished build's must not be there.
    ForgetFinishedBuild();
    return AcquireTilemapChunkData(data);
}

// The returned record has a count of 2, one for the chunk and one for the build job. After a
// switch to a new record there are no old meshes, so the build starts without spares.
TilemapChunkData* TilemapChunk::AcquireDataForRebuild()
{
    if (data->refCount.load(std::memory_order_acquire) != 1)
    {
        // A render node or a running build still reads the old record; it lives on with them.
        ReleaseTilemapChunkData(data);
        data = CreateTilemapChunkData();
    }
    ForgetFinishedBuild();
    SetChunkSubMeshMeshesAside(*data);
    return AcquireTilemapChunkData(data);
}

void TilemapChunk::Release()
{
    if (data == nullptr)
        return;
    // A build still running holds its own reference and finishes into a record nobody draws, so
    // nothing has to wait here; and a render node waiting on the fence must not see it cleared.
    ReleaseTilemapChunkData(data);
    data = nullptr;
}

// ---- Table ----------------------------------------------------------------------------------------

namespace
{
// The allocation is raw memory. Every bucket must be marked empty before use, since a search ends
// at an empty bucket.
TilemapChunkTable::Bucket* AllocateBuckets(uint32_t count)
{
    auto* buckets = static_cast<TilemapChunkTable::Bucket*>(TOVAN_MALLOC(kMemTilemap, sizeof(TilemapChunkTable::Bucket) * count));
    for (uint32_t i = 0; i < count; ++i)
        buckets[i] = TilemapChunkTable::Bucket{kChunkEmptyKey, kChunkEmptyKey, nullptr};
    return buckets;
}
} // namespace

TilemapChunkTable::TilemapChunkTable()
    : m_Buckets(AllocateBuckets(kMinBuckets)), m_BucketCount(kMinBuckets), m_StoredCount(0), m_DeletedCount(0), m_ShrinkPending(false)
{
}

// Frees only the bucket array. Chunks still in the table are not released here; ReleaseAll has to
// come first.
TilemapChunkTable::~TilemapChunkTable()
{
    TOVAN_FREE(kMemTilemap, m_Buckets);
}

uint64_t TilemapChunkTable::Hash(int32_t x, int32_t y)
{
    const uint64_t ux = uint64_t(int64_t(x));
    const uint64_t uy = uint64_t(int64_t(y));
    const uint64_t a = ux * 4097u + 0x7ED55D16u;
    const uint64_t b = 33u * (uy ^ 0xC761C23Cu ^ a ^ (a >> 19));
    return (b + 0xE9F8CC1Du) ^ ((b + 0x165667B1u) << 9);
}

// The step grows by one each time, which visits every bucket once when the count is a power of
// two: from 5 the search goes to 6, 8, 11 and 15. A deleted bucket does not end it, because the
// wanted chunk may have been placed further along.
int64_t TilemapChunkTable::FindBucket(const TilemapChunkCoord& c) const
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t i = FirstBucket(c);
    for (uint32_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        const Bucket& b = m_Buckets[i];
        if (b.x == c.x && b.y == c.y)
            return i;
        if (b.x == kChunkEmptyKey && b.y == kChunkEmptyKey)
            return -1;
        i = (i + probe) & mask;
    }
    return -1;
}

TilemapChunk* TilemapChunkTable::Find(const TilemapChunkCoord& c) const
{
    // The marker coordinates would match an empty or deleted bucket, so they are turned away
    // before the search.
    if (!IsStorableChunkCoord(c))
        return nullptr;
    const int64_t i = FindBucket(c);
    return i >= 0 ? m_Buckets[i].chunk : nullptr;
}

uint32_t TilemapChunkTable::SizeFor(uint32_t live) const
{
    uint32_t size = kMinBuckets;
    // With 14 live chunks 15 is below 16 and 32 buckets do; with 15 the test holds and the size
    // becomes 64.
    while (uint64_t(live) + 1 >= size / 2)
        size *= 2;
    return size;
}

void TilemapChunkTable::Rebuild(uint32_t bucketCount)
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets = AllocateBuckets(bucketCount);
    m_BucketCount = bucketCount;
    // The counts restart because Insert counts the live chunks again. Deleted markers are not
    // carried over, and the new size leaves enough room that these inserts do not rebuild in turn.
    m_StoredCount = 0;
    m_DeletedCount = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
        if (IsLive(old[i]))
            Insert(TilemapChunkCoord{old[i].x, old[i].y}, old[i].chunk);
    TOVAN_FREE(kMemTilemap, old);
}

void TilemapChunkTable::Insert(const TilemapChunkCoord& c, TilemapChunk* chunk)
{
    if (m_ShrinkPending)
    {
        // Cleared before the rebuild, which calls Insert itself. Shrinking waits for an insert, so
        // a run of erases costs one rebuild at most: 256 buckets shrink below 51 live chunks, and
        // 50 of them fit in 128.
        m_ShrinkPending = false;
        if (GetLiveCount() < uint32_t(0.2 * m_BucketCount) && m_BucketCount > kMinBuckets)
            Rebuild(SizeFor(GetLiveCount()));
    }
    // Deleted buckets count as stored, so at least half of the buckets stay empty and the
    // open-ended loop below is sure to end. The new size follows the live count alone, so a table
    // full of markers may be rebuilt no larger.
    if (m_StoredCount + 1 > m_BucketCount / 2)
        Rebuild(SizeFor(GetLiveCount()));
    const uint32_t mask = m_BucketCount - 1;
    uint32_t i = FirstBucket(c);
    for (uint32_t probe = 1;; ++probe)
    {
        Bucket& b = m_Buckets[i];
        const bool empty = b.x == kChunkEmptyKey && b.y == kChunkEmptyKey;
        const bool deleted = b.x == kChunkDeletedKey && b.y == kChunkDeletedKey;
        if (empty || deleted)
        {
            // A reused bucket is already in the stored count. Lowering the deleted count is what
            // raises the live count by one.
            if (deleted)
                --m_DeletedCount;
            else
                ++m_StoredCount;
            b = Bucket{c.x, c.y, chunk};
            return;
        }
        i = (i + probe) & mask;
    }
}

bool TilemapChunkTable::Erase(const TilemapChunkCoord& c)
{
    const int64_t i = IsStorableChunkCoord(c) ? FindBucket(c) : -1;
    if (i < 0)
        return false;
    // Marked deleted rather than empty, or searches that once stepped over this bucket would stop
    // here and miss chunks behind it. The stored count stays as it is.
    m_Buckets[i] = Bucket{kChunkDeletedKey, kChunkDeletedKey, nullptr};
    ++m_DeletedCount;
    m_ShrinkPending = true;
    return true;
}

void TilemapChunkTable::ReleaseAll()
{
    for (uint32_t i = 0; i < m_BucketCount; ++i)
    {
        if (!IsLive(m_Buckets[i]))
            continue;
        // Deleting a chunk does not drop its reference to the record, so Release must come first.
        m_Buckets[i].chunk->Release();
        TOVAN_DELETE(m_Buckets[i].chunk, kMemTilemap);
    }
    TOVAN_FREE(kMemTilemap, m_Buckets);
    m_Buckets = AllocateBuckets(kMinBuckets);
    m_BucketCount = kMinBuckets;
    m_StoredCount = 0;
    m_DeletedCount = 0;
    m_ShrinkPending = false;
}

bool ForgetFinishedBuilds(TilemapChunkTable& table)
{
    bool allForgotten = true;
    for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
    {
        const TilemapChunkTable::Bucket& b = table.GetBucket(i);
        // Goes on after a failure, so that other chunks still get their finished fences cleared.
        if (TilemapChunkTable::IsLive(b) && !b.chunk->ForgetFinishedBuild())
            allForgotten = false;
    }
    return allForgotten;
}

// ---- Eviction -------------------------------------------------------------------------------------

uint32_t EvictChunks(TilemapChunkTable& table, uint32_t maxCount, uint32_t maxAge, int32_t frame)
{
    uint32_t count = table.GetLiveCount();
    if (count <= maxCount)
        return 0;
    struct Use
    {
        TilemapChunkCoord coord;
        int32_t lastUsed;
    };
    dynamic_array<Use> uses(kMemTempAlloc);
    uses.reserve(count);
    for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
    {
        const TilemapChunkTable::Bucket& b = table.GetBucket(i);
        if (TilemapChunkTable::IsLive(b))
            uses.push_back(Use{TilemapChunkCoord{b.x, b.y}, b.chunk->lastUsedFrame});
    }
    // Newest first, so the loop below walks from the back, oldest first. Once a chunk is too young
    // to go, those before it are no older and the loop can stop. With a maximum age of 10 at frame
    // 100, a chunk last used at 89 goes and one used at 90 stays.
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.lastUsed > b.lastUsed; });
    uint32_t evicted = 0;
    for (size_t k = uses.size(); k-- > 0 && count > maxCount;)
    {
        // Unsigned, as stored: a never-used chunk's -1 wraps to age - 1.
        if (uint32_t(uses[k].lastUsed) + maxAge >= uint32_t(frame))
            break;
        TilemapChunk* chunk = table.Find(uses[k].coord);
        chunk->Release();
        TOVAN_DELETE(chunk, kMemTilemap);
        table.Erase(uses[k].coord);
        --count;
        ++evicted;
    }
    return evicted;
}
