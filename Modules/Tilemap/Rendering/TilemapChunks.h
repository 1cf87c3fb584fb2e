#pragma once
// The built geometry of a tilemap renderer, kept per chunk: a chunk covers chunkSize.x by
// chunkSize.y cells (every z layer of them) and owns the meshes of its tiles in a reference-counted
// record that the chunk, the build job filling it and the render nodes drawing it share. The table
// maps chunk coordinates to chunks with open addressing and is trimmed by least-recent use.
//
// Threads: the table and the chunk records are created, changed and erased on the main thread
// only. Render-node fills on workers read the table and stamp last-used frames while no eviction
// can run. TilemapChunkData crosses threads: its count is atomic, a build job is the only writer
// of its sub-meshes while its fence is pending, and every reader waits on that fence first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Vector3Int.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4f.h"

struct SharedMeshData;

struct TilemapChunkCoord
{
    int32_t x;
    int32_t y;
    bool operator==(const TilemapChunkCoord& o) const { return x == o.x && y == o.y; }
};

// The table's markers: no chunk ever gets these coordinates (see IsStorableChunkCoord).
const int32_t kChunkEmptyKey = 2147483647;
const int32_t kChunkDeletedKey = 2147483646;
inline bool IsStorableChunkCoord(const TilemapChunkCoord& c) { return c.x < kChunkDeletedKey && c.y < kChunkDeletedKey; }

// floor(value / size) in integers, exact for every int32 cell (a float division is not beyond
// 2^24). size must be at least 1.
int32_t FloorDivide(int64_t value, int32_t size);
// The chunk of a cell; x and y of the size must be at least 1.
TilemapChunkCoord ChunkOf(const Vector3Int& cell, const Vector3Int& chunkSize);

struct TilemapChunkSubMesh
{
    SharedMeshData* mesh = nullptr;
    int32_t textureId = 0;
    Vector4f texelSize = Vector4f(0, 0, 0, 0);
};

struct TilemapChunkData
{
    std::atomic<int32_t> refCount{1};
    // The build job currently filling the record; empty when none is pending.
    JobFence buildFence;
    dynamic_array<TilemapChunkSubMesh> subMeshes;
    // The previous build's meshes, held by this record alone, set aside for the next build to
    // refill: a rebuild then writes into blocks it already has instead of freeing every mesh on
    // the main thread and allocating (and faulting in) the same bytes again in the jobs. Only
    // whoever owns the record privately (the main thread with no build pending, or its build job)
    // touches them.
    dynamic_array<SharedMeshData*> spareMeshes;

    TilemapChunkData();
};

// A record with count 1, no sub-meshes and no fence.
TilemapChunkData* CreateTilemapChunkData();
TilemapChunkData* AcquireTilemapChunkData(TilemapChunkData* data);
// Drops one reference; the last drops every sub-mesh's mesh and frees the record. Any thread.
void ReleaseTilemapChunkData(TilemapChunkData* data);
// Drops the sub-meshes' mesh references and clears the pointers, keeping the list's size.
void ReleaseChunkSubMeshMeshes(TilemapChunkData& data);
// As ReleaseChunkSubMeshMeshes, but a mesh no one else holds goes to the spare meshes instead.
void SetChunkSubMeshMeshesAside(TilemapChunkData& data);
// The spare mesh that was sub-mesh `subMesh` of the previous build (count 1, held by nobody else),
// taken out of the spares; null when there is none. Same index, same group: mostly the same size.
SharedMeshData* TakeSpareChunkMesh(TilemapChunkData& data, size_t subMesh);
// Drops the spare meshes that the build did not take, and empties the list.
void ReleaseSpareChunkMeshes(TilemapChunkData& data);

struct TilemapChunk
{
    // The renderer's change stamp at the last rebuild; -1 when new or made stale by a tile change.
    int32_t buildStamp = -1;
    // The rendered frame the chunk was last placed in a render node; -1 when never.
    int32_t lastUsedFrame = -1;
    TilemapChunkData* data;

    TilemapChunk();
    // Clears the fence of a build that is over (only the chunk holds the record); false while a
    // build or a render node still holds it. Main thread.
    bool ForgetFinishedBuild();
    // One more reference for a render node.
    TilemapChunkData* AcquireData();
    // Private, empty data for a new build (a record still shared with a node or a running job is
    // left to them), returned with one more reference for the build job. A kept record keeps its
    // old meshes as spares for the build.
    TilemapChunkData* AcquireDataForRebuild();
    // Waits for a pending build and drops the chunk's reference. The caller frees the chunk.
    void Release();
};

class TilemapChunkTable
{
public:
    static const uint32_t kMinBuckets = 32;

    struct Bucket
    {
        int32_t x;
        int32_t y;
        TilemapChunk* chunk;
    };
    static_assert(sizeof(Bucket) == 16, "16-byte buckets");

    TilemapChunkTable();
    ~TilemapChunkTable();
    TilemapChunkTable(const TilemapChunkTable&) = delete;
    TilemapChunkTable& operator=(const TilemapChunkTable&) = delete;

    static uint64_t Hash(int32_t x, int32_t y);
    uint32_t FirstBucket(const TilemapChunkCoord& c) const { return uint32_t(Hash(c.x, c.y) & (m_BucketCount - 1)); }

    TilemapChunk* Find(const TilemapChunkCoord& c) const;
    // Stores a chunk under a coordinate the table does not hold; grows or shrinks first.
    void Insert(const TilemapChunkCoord& c, TilemapChunk* chunk);
    // Marks the coordinate's bucket deleted; false when absent. The caller frees the chunk.
    bool Erase(const TilemapChunkCoord& c);
    // Releases and frees every chunk, then the table is as new.
    void ReleaseAll();

    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetLiveCount() const { return m_StoredCount - m_DeletedCount; }
    const Bucket& GetBucket(uint32_t i) const { return m_Buckets[i]; }
    static bool IsLive(const Bucket& b) { return b.x != kChunkEmptyKey && !(b.x == kChunkDeletedKey && b.y == kChunkDeletedKey); }

private:
    void Rebuild(uint32_t bucketCount);
    // The smallest power of two, at least 32, that keeps live + 1 below half of it.
    uint32_t SizeFor(uint32_t live) const;
    int64_t FindBucket(const TilemapChunkCoord& c) const;

    Bucket* m_Buckets;
    uint32_t m_BucketCount;
    uint32_t m_StoredCount;
    uint32_t m_DeletedCount;
    bool m_ShrinkPending;
};

// Forgets the fences of every chunk's finished build; false while some build or node still holds
// a record with a fence. Main thread.
bool ForgetFinishedBuilds(TilemapChunkTable& table);

// While more than maxCount chunks are live, releases the least recently used ones that have not
// been drawn for more than maxAge rendered frames. Main thread. Returns how many went.
uint32_t EvictChunks(TilemapChunkTable& table, uint32_t maxCount, uint32_t maxAge, int32_t frame);
