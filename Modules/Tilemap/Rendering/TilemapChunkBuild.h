#pragma once
// Rebuilding chunks: the per-pass snapshot of the tilemap's sprites, the collect step that gathers
// one chunk's tiles into groups (one texture and one sprite-mesh layout each, within the limits
// of one 16-bit draw) in drawing order, and the build step that turns each group into one mesh of
// the chunk. A pass schedules one collect job per chunk and, after all of them, one build job per
// chunk into that chunk's data fence.
//
// Threads: the sprite cache is made on the main thread and only read by the jobs; each collect job
// writes only its own build record, each build job only its own chunk data and the meshes it makes.
#include <atomic>
#include <cstdint>
#include "Modules/Tilemap/Rendering/TilemapChunks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"

class Tilemap;
class Material;

// The most one group (one mesh of a chunk) may hold: a batch draws up to 65534 vertices with
// 16-bit indices.
const uint32_t kChunkGroupMaxVertices = 65534;
const uint32_t kChunkGroupMaxIndices = 3999;
// The channels a material pass may ask the tiles to fill: normal, colour, tangent.
const uint32_t kTilemapFillableChannels = 0x86;

// Where a mesh's vertices are for the transformed copy: its positions, the offsets of its normal
// and tangent from them (-1: none), its stride, and its run of colour and texture coordinates.
struct MeshCopyLayout
{
    const uint8_t* positions = nullptr;
    const uint8_t* extra = nullptr;
    int32_t normalOffset = -1;
    int32_t tangentOffset = -1;
    int32_t stride = 0;
    int32_t extraBytes = 0;
};
MeshCopyLayout GetMeshCopyLayout(const SharedMeshData& mesh);

struct TilemapSpriteCacheEntry
{
    int32_t textureId = 0;
    Vector4f texelSize = Vector4f(0, 0, 0, 0);
    // Null: the sprite draws nothing (missing, not loaded, or a mesh no group can hold).
    SharedMeshData* mesh = nullptr;
    // Worked out once per pass: every tile of the sprite copies the same way.
    MeshCopyLayout layout;
};

struct TilemapSpriteCache
{
    std::atomic<int32_t> refCount{1};
    dynamic_array<TilemapSpriteCacheEntry> entries;
    // Entries from the tilemap's tile sprites; the animation sprites follow them.
    uint32_t regularCount = 0;
    // The vertex channels the material's passes need of every tile (colour always).
    uint32_t channelMask = 0;

    TilemapSpriteCache();
};

// One sprite cache per pass. Sprites whose meshes exceed one group are left out with one warning
// each, remembered in `warned` (ids).
TilemapSpriteCache* BuildTilemapSpriteCache(const Tilemap& tilemap, Material* material, dynamic_array<int32_t>& warned);
TilemapSpriteCache* AcquireSpriteCache(TilemapSpriteCache* cache);
void ReleaseSpriteCache(TilemapSpriteCache* cache);

struct ChunkTileInstance
{
    uint32_t sprite;
    Matrix4x4f matrix;
    ColorRGBAf color;
};

struct ChunkTileGroup
{
    dynamic_array<ChunkTileInstance> tiles;
    // The sprite meshes' own channels; the mesh has these and the cache's channels.
    uint32_t spriteChannels = 0;
    uint32_t channelMask = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    ColorRGBAf color;
    int32_t textureId = 0;
    Vector4f texelSize;
    TilemapSpriteCache* spriteCache = nullptr;
    uint32_t rowStart = 0;

    ChunkTileGroup();
};

struct ChunkBuildJobData
{
    TilemapChunkCoord coord;
    dynamic_array<ChunkTileGroup> groups;
    // One reference for the jobs.
    TilemapChunkData* chunkData = nullptr;

    ChunkBuildJobData();
};

// Gathers the tiles of chunk J.coord into J's groups, in the sort order's drawing order.
void CollectChunkTiles(const Tilemap& tilemap, const Vector3Int& chunkSize, int32_t sortOrder, TilemapSpriteCache& cache, ChunkBuildJobData& J);
// Copies a mesh's vertices (every channel in the default format, one stream) into an interleaved
// destination through the matrix, filling the channels the flags name (BatchVertexFlags, with 0x20
// for the negative normal and tangent sign) and the colour word where the flags ask for colour.
void CopyTransformedVertices(uint8_t* destination, const Matrix4x4f& matrix, const MeshCopyLayout& source, uint32_t vertexCount, uint32_t flags,
                             uint32_t colorWord);
void CopyTransformedSpriteVertices(uint8_t* destination, const Matrix4x4f& matrix, const SharedMeshData& source, uint32_t vertexCount, uint32_t flags,
                                   uint32_t colorWord);
// The copy's flags that fill the missing normal, colour and tangent channels: the normal opposite
// to the matrix's third axis, the colour word, the tangent along its first axis with w -1.
uint32_t TilemapFillFlags(uint32_t missingChannels);
// Builds one mesh per group into J's chunk data, then frees J and drops its references.
void BuildChunkMesh(ChunkBuildJobData* J);

// A rebuild pass: its chunks' build records, collected in jobs and then built in jobs, the build
// of each chunk into its data's fence. Answers the collect fence (the tilemap's readers), which
// waits for `previousReaders` too.
JobFence ScheduleChunkRebuildJobs(const Tilemap& tilemap, const Vector3Int& chunkSize, int32_t sortOrder, TilemapSpriteCache* cache,
                                  dynamic_array<ChunkBuildJobData*>& records, const JobFence& previousReaders);
