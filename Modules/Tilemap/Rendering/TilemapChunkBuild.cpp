#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BatchGeometry.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"

namespace
{
// A group never holds more tiles than this many triangles' worth of indices allow, so reserving
// a whole chunk of tiles (the common one-texture case) is capped there.
const uint32_t kMaxReservedTiles = kChunkGroupMaxIndices / 3 + 1;
const StreamMasks kSingleStream = {kChannelMaskAll, 0, 0, 0};

bool IsDefaultFormat(const ChannelInfo& info, int channel)
{
    const ChannelFormat& d = GetDefaultChannelFormats()[channel];
    return info.format == d.format && info.dimension == d.dimension;
}

// The copy writes every channel in the default format, one interleaved stream, with the colour and
// texture coordinates copied as one run: a sprite mesh stored otherwise cannot be copied.
bool CanCopySpriteMesh(const VertexData& v)
{
    if (!v.HasChannel(kShaderChannelVertex) || v.GetData() == nullptr)
        return false;
    const int stream = v.GetChannel(kShaderChannelVertex).stream;
    int32_t nextExtraOffset = -1;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!v.HasChannel(c))
            continue;
        const ChannelInfo& info = v.GetChannel(c);
        if (info.stream != stream || !IsDefaultFormat(info, c))
            return false;
        if (c >= kShaderChannelColor && c < kShaderChannelTangent)
        {
            if (nextExtraOffset >= 0 && info.offset != nextExtraOffset)
                return false;
            nextExtraOffset = info.offset + int32_t(GetVertexFormatSize(info.format)) * info.dimension;
        }
    }
    return true;
}

void WarnOversizedSprite(InstanceID sprite, dynamic_array<int32_t>& warned)
{
    if (std::find(warned.begin(), warned.end(), sprite) != warned.end())
        return;
    warned.push_back(sprite);
    WarningStringObject("The sprite's mesh has more vertices or indices than one tilemap chunk mesh holds; its tiles are not drawn.", sprite);
}

TilemapSpriteCacheEntry MakeEntry(InstanceID spriteID, dynamic_array<int32_t>& warned)
{
    TilemapSpriteCacheEntry entry;
    Sprite* sprite = spriteID != 0 ? static_cast<Sprite*>(PPtr<Sprite>::FromInstanceID(spriteID)) : nullptr;
    if (sprite == nullptr)
        return entry;
    // The chunk meshes copy the sprite's texture coordinates: they must be current. The device
    // buffers are the sprite renderer's business, not the chunks'.
    (void)sprite->PrepareRenderData(false);
    const SpriteRenderData& rd = sprite->GetRenderData();
    if (Texture2D* texture = rd.texture)
    {
        const Vector2f texel = texture->GetTexelSize();
        entry.textureId = texture->GetTextureID();
        entry.texelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    SharedMeshData* mesh = rd.AcquireSharedData();
    if (mesh == nullptr)
        return entry;
    if (mesh->m_VertexData.GetVertexCount() > kChunkGroupMaxVertices || mesh->GetIndexCount() > kChunkGroupMaxIndices)
    {
        WarnOversizedSprite(spriteID, warned);
        ReleaseSharedMeshData(mesh);
        return entry;
    }
    if (!CanCopySpriteMesh(mesh->m_VertexData))
    {
        ReleaseSharedMeshData(mesh);
        return entry;
    }
    entry.mesh = mesh;
    entry.layout = GetMeshCopyLayout(*mesh);
    return entry;
}

void AddEntries(TilemapSpriteCache& cache, const TileSpriteArray& sprites, dynamic_array<int32_t>& warned)
{
    for (const TilemapRefCountedData<SpriteReference>& s : sprites)
        cache.entries.push_back(MakeEntry(s.m_Data.id, warned));
}

uint32_t MaterialChannels(Material* material)
{
    uint32_t mask = kChannelMaskColor;
    if (material == nullptr)
        return mask;
    const int32_t passes = material->GetPassCount();
    for (int32_t i = 0; i < passes; ++i)
    {
        const int32_t channels = material->SetPass(i, GetDefaultPassContext(), 0, false);
        if (channels != -1)
            mask |= uint32_t(channels) & kTilemapFillableChannels;
    }
    return mask;
}

template<class T>
const T* SharedEntry(const dynamic_array<TilemapRefCountedData<T>>& array, uint32_t index)
{
    return index < array.size() ? &array[index].m_Data : nullptr;
}
} // namespace

// ---- Sprite cache ---------------------------------------------------------------------------------

TilemapSpriteCache::TilemapSpriteCache() : entries(kMemTempJobAlloc) {}

TilemapSpriteCache* BuildTilemapSpriteCache(const Tilemap& tilemap, Material* material, dynamic_array<int32_t>& warned)
{
    TilemapSpriteCache* cache = TOVAN_NEW(TilemapSpriteCache, kMemTempJobAlloc)();
    cache->entries.reserve(tilemap.GetTileSpriteArray().size() + tilemap.GetAnimationSpriteArray().size());
    AddEntries(*cache, tilemap.GetTileSpriteArray(), warned);
    cache->regularCount = uint32_t(cache->entries.size());
    AddEntries(*cache, tilemap.GetAnimationSpriteArray(), warned);
    cache->channelMask = MaterialChannels(material);
    return cache;
}

TilemapSpriteCache* AcquireSpriteCache(TilemapSpriteCache* cache)
{
    cache->refCount.fetch_add(1, std::memory_order_relaxed);
    return cache;
}

void ReleaseSpriteCache(TilemapSpriteCache* cache)
{
    if (cache == nullptr || cache->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (TilemapSpriteCacheEntry& entry : cache->entries)
        if (entry.mesh != nullptr)
            ReleaseSharedMeshData(entry.mesh);
    TOVAN_DELETE(cache, kMemTempJobAlloc);
}

// ---- Collect --------------------------------------------------------------------------------------

ChunkTileGroup::ChunkTileGroup() : tiles(kMemTempJobAlloc) {}
ChunkBuildJobData::ChunkBuildJobData() : groups(kMemTempJobAlloc) {}

namespace
{
ChunkTileGroup& GroupFor(ChunkBuildJobData& J, const TilemapSpriteCache& cache, const TilemapSpriteCacheEntry& entry, const Tilemap& tilemap,
                         uint32_t reserve)
{
    const uint32_t K = entry.mesh->m_VertexData.GetVertexCount();
    const uint32_t P = entry.mesh->GetIndexCount();
    const uint32_t channels = entry.mesh->m_VertexData.GetChannelMask();
    // One group per texture and sprite-mesh layout: a group's mesh has one vertex layout.
    for (ChunkTileGroup& g : J.groups)
        if (g.textureId == entry.textureId && g.spriteChannels == channels && g.vertexCount + K <= kChunkGroupMaxVertices &&
            g.indexCount + P <= kChunkGroupMaxIndices)
            return g;
    ChunkTileGroup& g = J.groups.emplace_back();
    g.tiles.reserve(reserve);
    g.color = tilemap.GetColor();
    g.textureId = entry.textureId;
    g.texelSize = entry.texelSize;
    g.spriteCache = AcquireSpriteCache(const_cast<TilemapSpriteCache*>(&cache));
    g.spriteChannels = channels;
    g.channelMask = channels | cache.channelMask;
    return g;
}

void ReverseTileInstances(ChunkTileInstance* first, ChunkTileInstance* last)
{
    std::reverse(first, last);
}
} // namespace

void CollectChunkTiles(const Tilemap& tilemap, const Vector3Int& chunkSize, int32_t sortOrder, TilemapSpriteCache& cache, ChunkBuildJobData& J)
{
    const int64_t w = chunkSize.x, h = chunkSize.y;
    const int64_t firstX = int64_t(J.coord.x) * w, endX = firstX + w;
    const int64_t firstY = int64_t(J.coord.y) * h;
    const bool downward = SortsRowsDownward(sortOrder);
    const bool leftward = SortsCellsLeftward(sortOrder);
    const uint32_t reserve = uint32_t(std::min<uint64_t>(uint64_t(w) * uint64_t(h), kMaxReservedTiles));
    const Vector3f anchor = tilemap.CellToLocalInterpolated(tilemap.GetTileAnchorInCells());
    // The grid is looked up once: every tile's placement goes through it.
    const Grid* grid = tilemap.GetGrid();
    uint32_t placementIndex = kNoTileIndex - 1;
    Matrix4x4f placement;
    const Matrix4x4f& orientation = tilemap.GetOrientationMatrix();
    const Tilemap::TileMap& tiles = tilemap.GetTiles();
    const TileSpriteArray& animationSprites = tilemap.GetAnimationSpriteArray();
    for (int64_t step = 0; step < h; ++step)
    {
        const int64_t row = downward ? firstY + h - 1 - step : firstY + step;
        if (row < INT32_MIN || row > INT32_MAX || firstX > INT32_MAX)
            continue;
        auto it = tiles.lower_bound(Vector3Int(int32_t(std::max<int64_t>(firstX, INT32_MIN)), int32_t(row), INT32_MIN));
        for (; it != tiles.end() && it->first.y == row && it->first.x < endX; ++it)
        {
            const Vector3Int& cell = it->first;
            const Tile& tile = it->second;
            uint32_t index = tile.m_TileSpriteIndex;
            if (tile.m_TileFlags & kTileFlagShowsAnimationFrame)
            {
                index = tile.m_AnimationSpriteIndex;
                if (index < animationSprites.size())
                    index += cache.regularCount;
            }
            if (index >= cache.entries.size() || cache.entries[index].mesh == nullptr)
                continue;
            const TilemapSpriteCacheEntry& entry = cache.entries[index];
            const Matrix4x4f* tileMatrix = SharedEntry(tilemap.GetTileMatrixArray(), tile.m_TileMatrixIndex);
            const ColorRGBAf* tileColor = SharedEntry(tilemap.GetTileColorArray(), tile.m_TileColorIndex);
            ChunkTileGroup& g = GroupFor(J, cache, entry, tilemap, reserve);
            g.vertexCount += entry.mesh->m_VertexData.GetVertexCount();
            g.indexCount += entry.mesh->GetIndexCount();
            // Most tiles share a handful of matrices: the product with the orientation is kept.
            if (tile.m_TileMatrixIndex != placementIndex)
            {
                placementIndex = tile.m_TileMatrixIndex;
                placement = orientation;
                if (tileMatrix != nullptr)
                    placement *= *tileMatrix;
            }
            // Every field is written below: the reserved room is taken as it is, not zeroed first.
            ChunkTileInstance& t = g.tiles.size() < g.tiles.capacity() ? g.tiles.push_back_within_capacity() : g.tiles.emplace_back();
            t.sprite = index;
            t.matrix = placement;
            const Vector3f offset = (grid != nullptr ? grid->CellToLocal(cell) : Vector3f()) + anchor;
            t.matrix.Get(0, 3) += offset.x;
            t.matrix.Get(1, 3) += offset.y;
            t.matrix.Get(2, 3) += offset.z;
            t.color = tileColor != nullptr ? *tileColor : ColorRGBAf(1, 1, 1, 1);
        }
        for (ChunkTileGroup& g : J.groups)
        {
            if (leftward && g.tiles.size() > g.rowStart)
                ReverseTileInstances(g.tiles.data() + g.rowStart, g.tiles.data() + g.tiles.size());
            g.rowStart = uint32_t(g.tiles.size());
        }
    }
}

// ---- Build ----------------------------------------------------------------------------------------

namespace
{
} // namespace

uint32_t TilemapFillFlags(uint32_t missing)
{
    uint32_t flags = 0x20;
    if (missing & kChannelMaskNormal)
        flags |= kBatchDefaultNormal;
    if (missing & kChannelMaskColor)
        flags |= kBatchDefaultColor;
    if (missing & kChannelMaskTangent)
        flags |= kBatchDefaultTangent;
    return flags;
}

namespace
{
// Offsets of a vertex's normal and tangent from its position, -1 when absent.
int32_t OffsetFromPosition(const VertexData& v, int channel)
{
    return v.HasChannel(channel) ? int32_t(v.GetChannel(channel).offset) - int32_t(v.GetChannel(kShaderChannelVertex).offset) : -1;
}

// The colour and texture-coordinate run of a vertex: its first byte and its size.
void ExtraRun(const VertexData& v, const uint8_t*& start, int32_t& bytes)
{
    start = nullptr;
    bytes = 0;
    for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c)
    {
        if (!v.HasChannel(c))
            continue;
        if (start == nullptr)
            start = v.GetChannelPointer(c);
        bytes += int32_t(GetVertexFormatSize(v.GetChannel(c).format)) * v.GetChannel(c).dimension;
    }
}
} // namespace

MeshCopyLayout GetMeshCopyLayout(const SharedMeshData& mesh)
{
    const VertexData& v = mesh.m_VertexData;
    MeshCopyLayout layout;
    layout.positions = v.GetChannelPointer(kShaderChannelVertex);
    layout.normalOffset = OffsetFromPosition(v, kShaderChannelNormal);
    layout.tangentOffset = OffsetFromPosition(v, kShaderChannelTangent);
    layout.stride = int32_t(v.GetChannelStride(kShaderChannelVertex));
    ExtraRun(v, layout.extra, layout.extraBytes);
    return layout;
}

namespace
{
// The common tile vertex: the position through the matrix, the tile's colour word, two float
// texture coordinates copied (a sprite mesh without colours or normals, nothing else filled in).
// The general copy prepares its matrices for every call, which for a four-vertex tile costs as
// much as the vertices; this one takes the columns as they are. Each lane sums in the order of
// the scalar rows (x, y, z, then the translation), so the positions are the same bits; the
// colour rides in the fourth lane and goes out with them in one store.
bool IsPlainColoredCopy(const MeshCopyLayout& source, uint32_t flags)
{
    // Bit 5 only turns the filled-in normal and tangent around: without them it changes nothing.
    const uint32_t kNegateFilledDefaults = 0x20;
    return source.normalOffset < 0 && source.tangentOffset < 0 && source.extra != nullptr && source.extraBytes == 8 &&
           (flags & ~kNegateFilledDefaults) == kBatchDefaultColor;
}

void CopyPlainColoredVertices(uint8_t* out, const Matrix4x4f& m, const MeshCopyLayout& source, uint32_t count, uint32_t colorWord)
{
    const __m128 column0 = _mm_loadu_ps(m.m_Data + 0), column1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 column2 = _mm_loadu_ps(m.m_Data + 8), column3 = _mm_loadu_ps(m.m_Data + 12);
    const __m128 colorLane = _mm_castsi128_ps(_mm_set1_epi32(int32_t(colorWord)));
    const uint8_t* position = source.positions;
    const uint8_t* texCoords = source.extra;
    for (uint32_t v = 0; v < count; ++v, out += 24, position += source.stride, texCoords += source.stride)
    {
        const float* xyz = reinterpret_cast<const float*>(position);
        __m128 sum = _mm_add_ps(_mm_mul_ps(column0, _mm_load1_ps(xyz)), _mm_mul_ps(column1, _mm_load1_ps(xyz + 1)));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(column2, _mm_load1_ps(xyz + 2))), column3);
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_movelh_ps(sum, _mm_unpackhi_ps(sum, colorLane)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texCoords)));
    }
}

// The plain coloured copy into a chunk mesh, which nothing reads until its build is over: two
// vertices (48 bytes) go out as three aligned streaming stores, so the lines are written without
// being read first. The same sums as CopyPlainColoredVertices, so the same bits. The caller ends
// the build with a store fence. An unaligned start or an odd last vertex takes the plain copy.
void StreamPlainColoredVertices(uint8_t* out, const Matrix4x4f& m, const MeshCopyLayout& source, uint32_t count, uint32_t colorWord)
{
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0)
    {
        CopyPlainColoredVertices(out, m, source, count, colorWord);
        return;
    }
    const __m128 column0 = _mm_loadu_ps(m.m_Data + 0), column1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 column2 = _mm_loadu_ps(m.m_Data + 8), column3 = _mm_loadu_ps(m.m_Data + 12);
    const __m128 colorLane = _mm_castsi128_ps(_mm_set1_epi32(int32_t(colorWord)));
    auto positionAndColor = [&](const uint8_t* position) {
        const float* xyz = reinterpret_cast<const float*>(position);
        __m128 sum = _mm_add_ps(_mm_mul_ps(column0, _mm_load1_ps(xyz)), _mm_mul_ps(column1, _mm_load1_ps(xyz + 1)));
        sum = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(column2, _mm_load1_ps(xyz + 2))), column3);
        return _mm_movelh_ps(sum, _mm_unpackhi_ps(sum, colorLane));
    };
    auto texCoordsAt = [](const uint8_t* texCoords) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texCoords))); };
    const uint8_t* position = source.positions;
    const uint8_t* texCoords = source.extra;
    const size_t stride = size_t(source.stride);
    uint32_t v = 0;
    for (; v + 2 <= count; v += 2, out += 48, position += 2 * stride, texCoords += 2 * stride)
    {
        const __m128 first = positionAndColor(position);
        const __m128 second = positionAndColor(position + stride);
        const __m128 firstUV = texCoordsAt(texCoords);
        const __m128 secondUV = texCoordsAt(texCoords + stride);
        float* o = reinterpret_cast<float*>(out);
        _mm_stream_ps(o, first);
        _mm_stream_ps(o + 4, _mm_movelh_ps(firstUV, second));
        _mm_stream_ps(o + 8, _mm_shuffle_ps(second, secondUV, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    if (v < count)
    {
        MeshCopyLayout rest = source;
        rest.positions = position;
        rest.extra = texCoords;
        CopyPlainColoredVertices(out, m, rest, count - v, colorWord);
    }
}
} // namespace

void CopyTransformedVertices(uint8_t* destination, const Matrix4x4f& matrix, const MeshCopyLayout& source, uint32_t vertexCount, uint32_t flags,
                             uint32_t colorWord)
{
    if (IsPlainColoredCopy(source, flags))
    {
        CopyPlainColoredVertices(destination, matrix, source, vertexCount, colorWord);
        return;
    }
    TransformVerticesStrided(reinterpret_cast<float*>(destination), matrix, int32_t(vertexCount), source.positions, source.normalOffset,
                             source.tangentOffset, source.stride, source.extra, source.stride, source.extraBytes, int32_t(flags), colorWord);
}

void CopyTransformedSpriteVertices(uint8_t* destination, const Matrix4x4f& matrix, const SharedMeshData& source, uint32_t vertexCount, uint32_t flags,
                                   uint32_t colorWord)
{
    CopyTransformedVertices(destination, matrix, GetMeshCopyLayout(source), vertexCount, flags, colorWord);
}

namespace
{
// Gives the mesh's vertex data the group's layout and a block as a new mesh's would be: zeroed, or
// with the vertices left for the copy to write when it writes all of them. The block a refilled
// mesh already has is kept when its size is the same. True when the plain coloured copy writes
// every vertex byte.
bool PrepareVertexBlock(VertexData& vertices, const ChunkTileGroup& g, uint32_t flags)
{
    uint8_t* const oldBlock = vertices.GetData();
    const uint64_t oldSize = vertices.GetDataSize();
    // Every channel is named anew: the refilled mesh keeps none of its old layout.
    vertices.UpdateLayout(g.vertexCount, g.channelMask, ~0u, kSingleStream, GetDefaultChannelFormats());
    if (g.vertexCount == 0)
    {
        vertices.Deallocate();
        return false;
    }
    const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
    // The group's tiles share one sprite layout; when the common copy writes all of the 24-byte
    // vertex, every byte of the vertices is written later and zeroing them first would only
    // double the writes.
    const bool fullWrite = !g.tiles.empty() && stride == 24 && IsPlainColoredCopy(g.spriteCache->entries[g.tiles[0].sprite].layout, flags);
    if (oldBlock != nullptr && vertices.GetDataSize() == oldSize)
    {
        const size_t end = size_t(oldSize) + kVertexBlockPadding;
        const size_t written = fullWrite ? size_t(g.vertexCount) * stride : 0;
        std::memset(oldBlock + written, 0, end - written);
        return fullWrite;
    }
    vertices.Deallocate();
    if (fullWrite)
        vertices.AllocateBlockForFullWrite();
    else
        vertices.AllocateBlock();
    return fullWrite;
}
} // namespace

void BuildChunkMesh(ChunkBuildJobData* J)
{
    TilemapChunkData& data = *J->chunkData;
    data.subMeshes.resize(J->groups.size());
    for (size_t gi = 0; gi < J->groups.size(); ++gi)
    {
        ChunkTileGroup& g = J->groups[gi];
        // The previous build's mesh of this group is refilled when there is one.
        SharedMeshData* M = TakeSpareChunkMesh(data, gi);
        if (M == nullptr)
            M = CreateSharedMeshData(kMemVertexData);
        data.subMeshes[gi] = TilemapChunkSubMesh{M, g.textureId, g.texelSize};
        const uint32_t flags = TilemapFillFlags(g.channelMask & ~g.spriteChannels);
        VertexData& vertices = M->m_VertexData;
        const bool streamed = PrepareVertexBlock(vertices, g, flags) && vertices.GetData() != nullptr;
        const uint32_t stride = g.vertexCount > 0 ? vertices.GetChannelStride(kShaderChannelVertex) : 0;
        M->m_IndexBuffer.resize_uninitialized(size_t(g.indexCount) * 2);
        SubMesh& sub = M->m_SubMeshes[0];
        sub = SubMesh();
        sub.indexCount = g.indexCount;
        sub.vertexCount = g.vertexCount;
        uint8_t* vertexWrite = vertices.GetData();
        uint16_t* indexWrite = reinterpret_cast<uint16_t*>(M->m_IndexBuffer.data());
        uint32_t vertexBase = 0;
        // Neighbouring tiles mostly share a colour: its conversion is kept.
        ColorRGBAf lastColor(-1, -1, -1, -1);
        uint32_t colorWord = 0;
        for (const ChunkTileInstance& t : g.tiles)
        {
            const TilemapSpriteCacheEntry& entry = g.spriteCache->entries[t.sprite];
            const SharedMeshData& S = *entry.mesh;
            const uint32_t K = S.m_VertexData.GetVertexCount();
            const uint32_t P = S.GetIndexCount();
            const ColorRGBAf color(t.color.r * g.color.r, t.color.g * g.color.g, t.color.b * g.color.b, t.color.a * g.color.a);
            if (!(color == lastColor))
            {
                lastColor = color;
                colorWord = ConvertColorToDeviceColor32(color).GetUInt32();
            }
            if (streamed)
                StreamPlainColoredVertices(vertexWrite, t.matrix, entry.layout, K, colorWord);
            else
                CopyTransformedVertices(vertexWrite, t.matrix, entry.layout, K, flags, colorWord);
            AppendBatchIndices(indexWrite, S.GetIndices(), P, 0, vertexBase, false);
            vertexWrite += size_t(K) * stride;
            indexWrite += P;
            vertexBase += K;
        }
        ReleaseSpriteCache(g.spriteCache);
        g.spriteCache = nullptr;
    }
    // The streamed vertices are in memory before the record is handed on.
    _mm_sfence();
    ReleaseSpareChunkMeshes(data);
    ReleaseTilemapChunkData(J->chunkData);
    TOVAN_DELETE(J, kMemTempJobAlloc);
}

// ---- Scheduling -----------------------------------------------------------------------------------

namespace
{
struct TilemapRebuildBatch
{
    const Tilemap* tilemap;
    Vector3Int chunkSize;
    int32_t sortOrder;
    TilemapSpriteCache* cache;
    dynamic_array<ChunkBuildJobData*> records{kMemTempJobAlloc};
};

void CollectChunkTilesJob(void* userData, uint32_t k)
{
    TilemapRebuildBatch& batch = *static_cast<TilemapRebuildBatch*>(userData);
    CollectChunkTiles(*batch.tilemap, batch.chunkSize, batch.sortOrder, *batch.cache, *batch.records[k]);
}

void ReleaseRebuildBatch(void* userData)
{
    TilemapRebuildBatch* batch = static_cast<TilemapRebuildBatch*>(userData);
    ReleaseSpriteCache(batch->cache);
    TOVAN_DELETE(batch, kMemTempJobAlloc);
}

void BuildChunkMeshJob(void* userData)
{
    BuildChunkMesh(static_cast<ChunkBuildJobData*>(userData));
}
} // namespace

JobFence ScheduleChunkRebuildJobs(const Tilemap& tilemap, const Vector3Int& chunkSize, int32_t sortOrder, TilemapSpriteCache* cache,
                                  dynamic_array<ChunkBuildJobData*>& records, const JobFence& previousReaders)
{
    TilemapRebuildBatch* batch = TOVAN_NEW(TilemapRebuildBatch, kMemTempJobAlloc)();
    batch->tilemap = &tilemap;
    batch->chunkSize = chunkSize;
    batch->sortOrder = sortOrder;
    batch->cache = cache;
    batch->records = records;
    JobFence collect;
    // After the previous pass's collect jobs, so that one fence stands for every reader.
    ScheduleJobForEachAfterFence(collect, &CollectChunkTilesJob, batch, uint32_t(records.size()), previousReaders, &ReleaseRebuildBatch);
    if (collect.IsEmpty())
    {
        // Without a job system the pass runs here.
        for (uint32_t k = 0; k < records.size(); ++k)
            CollectChunkTilesJob(batch, k);
        ReleaseRebuildBatch(batch);
        for (ChunkBuildJobData* record : records)
            BuildChunkMesh(record);
        return collect;
    }
    for (ChunkBuildJobData* record : records)
    {
        TilemapChunkData* data = record->chunkData;
        ScheduleJobAfterFence(data->buildFence, &BuildChunkMeshJob, record, collect);
    }
    return collect;
}
