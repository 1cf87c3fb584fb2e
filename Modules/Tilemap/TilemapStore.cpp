// The tile store: reads of single cells and blocks, the single-cell writes that run no script,
// the shared-array primitives and clearing.
#include "Modules/Tilemap/Tilemap.h"

#include "Modules/Tilemap/Internal/TilemapInternal.h"
#include "Runtime/Core/Logging/LogAssert.h"

using tilemapinternal::Resolves;

namespace
{
// Fallback for cells without a stored matrix, so a read of an empty cell yields a neutral
// transform.
Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// kNoTileIndex is the largest uint32_t, so this one comparison turns away both "none" and an index
// past the end of the array.
template<class Array>
bool Names(const Array& array, uint32_t index) { return index < array.size(); }
} // namespace

// Keeps the position of the last cell found, so repeated calls for one cell skip the map search. A
// miss leaves that position as it was. Code that erases from m_Tiles must call ForgetFoundTile, or
// the kept iterator would point at a removed node.
Tile* Tilemap::FindTileMutable(const Vector3Int& cell)
{
    if (m_HasFoundTile && m_FoundTile->first == cell)
        return &m_FoundTile->second;
    auto it = m_Tiles.find(cell);
    if (it == m_Tiles.end())
        return nullptr;
    m_FoundTile = it;
    m_HasFoundTile = true;
    return &it->second;
}

// The cast lets const reads share the same lookup, which means that they too can move the
// remembered position.
const Tile* Tilemap::FindTile(const Vector3Int& cell) const { return const_cast<Tilemap*>(this)->FindTileMutable(cell); }

// Gives 0 both for an empty cell and for a tile whose asset index names no entry.
InstanceID Tilemap::GetTileAsset(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr && Names(m_TileAssetArray, tile->m_TileIndex) ? m_TileAssetArray[tile->m_TileIndex].m_Data.id : 0;
}

InstanceID Tilemap::GetSprite(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr && Names(m_TileSpriteArray, tile->m_TileSpriteIndex) ? m_TileSpriteArray[tile->m_TileSpriteIndex].m_Data.id : 0;
}

Matrix4x4f Tilemap::GetTransformMatrix(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr && Names(m_TileMatrixArray, tile->m_TileMatrixIndex) ? m_TileMatrixArray[tile->m_TileMatrixIndex].m_Data : IdentityMatrix();
}

// Opaque white is the fallback, the counterpart of the identity matrix for transforms.
ColorRGBAf Tilemap::GetTileColor(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr && Names(m_TileColorArray, tile->m_TileColorIndex) ? m_TileColorArray[tile->m_TileColorIndex].m_Data : ColorRGBAf(1, 1, 1, 1);
}

uint32_t Tilemap::GetTileFlags(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr ? tile->m_TileFlags : 0;
}

int32_t Tilemap::GetColliderType(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr ? tile->m_ColliderType : 0;
}

InstanceID Tilemap::GetInstantiatedObject(const Vector3Int& cell) const
{
    const Tile* tile = FindTile(cell);
    return tile != nullptr ? tile->m_InstantiatedObject : 0;
}

// Scans the shared entries instead of the cells, so the cost follows the number of entries, not
// the number of tiles.
bool Tilemap::ContainsTileAsset(InstanceID asset) const
{
    if (!Resolves(asset))
        return false;
    // The count is tested as well as the id because a freed entry stays in the array as a hole and
    // stands for no tile.
    for (const auto& entry : m_TileAssetArray)
        if (entry.m_RefCount != 0 && entry.m_Data.id == asset)
            return true;
    return false;
}

// Returns one id per cell of the box that starts at p with extent s, ordered by z first, then x,
// then y. The result is empty when an extent is zero or negative, and also when the block is
// refused for its size.
dynamic_array<InstanceID> Tilemap::GetTileAssetsBlock(const Vector3Int& p, const Vector3Int& s) const
{
    dynamic_array<InstanceID> result(kMemDynamicArray);
    if (s.x <= 0 || s.y <= 0 || s.z <= 0)
        return result;
    const int64_t count = int64_t(s.x) * int64_t(s.y) * int64_t(s.z);
    if (count > kTilemapMaxBlockCells)
    {
        ErrorStringObjectFormat(GetInstanceID(), "GetTileAssetsBlock refused a block of %lld cells: a block holds at most %lld.",
            (long long)count, (long long)kTilemapMaxBlockCells);
        return result;
    }
    // Every slot starts at 0, so the scan below only has to write the cells that hold a tile.
    result.resize_initialized(size_t(count), 0);
    // The ends are exclusive and held in 64 bits, since a start plus an extent can exceed the
    // int32_t range.
    const int64_t endX = int64_t(p.x) + s.x, endY = int64_t(p.y) + s.y, endZ = int64_t(p.z) + s.z;
    for (int64_t y = p.y; y < endY; ++y)
    {
        // Each row is one search followed by a walk in map order, which ends at the next row or at
        // endX. Sparse rows therefore cost little however wide the block is.
        for (auto it = m_Tiles.lower_bound(Vector3Int(p.x, int32_t(y), p.z)); it != m_Tiles.end() && it->first.y == y && it->first.x < endX; ++it)
        {
            const Vector3Int& c = it->first;
            // The order places all z of one x together, so cells outside the depth range turn up
            // in the middle of a row and must be skipped, not end the walk.
            if (c.z < p.z || c.z >= endZ)
                continue;
            // With p = (2, 5, 0) and s = (3, 2, 2), cell (3, 6, 1) gives 1 + 1 * 2 + 1 * 2 * 3 =
            // 9, out of 12 slots.
            const int64_t index = (c.z - int64_t(p.z)) + (c.x - int64_t(p.x)) * s.z + (y - p.y) * int64_t(s.z) * s.x;
            result[size_t(index)] = GetTileAsset(c);
        }
    }
    return result;
}

// ---- Single-cell writes -----------------------------------------------------------------------

void Tilemap::SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix)
{
    Tile* tile = FindTileMutable(cell);
    // A transform that belongs to the asset is left alone without any message; the flag has to be
    // removed before a caller's matrix is accepted.
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagTransformFromAsset) != 0)
        return;
    SendTilePreChange(cell, kTileTransformChanged);
    m_MatrixIndex.Release(m_TileMatrixArray, tile->m_TileMatrixIndex);
    tile->m_TileMatrixIndex = AcquireMatrixSlot(matrix);
    SendTileChanged(cell, kTileTransformChanged);
}

void Tilemap::SetTileColor(const Vector3Int& cell, const ColorRGBAf& color)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagColorFromAsset) != 0)
        return;
    SendTilePreChange(cell, kTileColorChanged);
    m_ColorIndex.Release(m_TileColorArray, tile->m_TileColorIndex);
    tile->m_TileColorIndex = AcquireColorSlot(color);
    SendTileChanged(cell, kTileColorChanged);
}

void Tilemap::SetTileFlags(const Vector3Int& cell, uint32_t flags)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || flags == tile->m_TileFlags)
        return;
    SendTilePreChange(cell, kTileFlagsChanged);
    // The animation bit is internal, so it is stripped from the caller's value: passing 9 stores
    // 1.
    tile->m_TileFlags = flags & ~uint32_t(kTileFlagShowsAnimationFrame);
    SendTileChanged(cell, kTileFlagsChanged);
}

void Tilemap::AddTileFlags(const Vector3Int& cell, uint32_t flags)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || (tile->m_TileFlags & flags) == flags)
        return;
    SendTilePreChange(cell, kTileFlagsChanged);
    tile->m_TileFlags |= flags & ~uint32_t(kTileFlagShowsAnimationFrame);
    SendTileChanged(cell, kTileFlagsChanged);
}

void Tilemap::RemoveTileFlags(const Vector3Int& cell, uint32_t flags)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || (tile->m_TileFlags & flags) == 0)
        return;
    SendTilePreChange(cell, kTileFlagsChanged);
    // The inner mask protects the animation bit: removing 9 from 11 clears only bit 1 and leaves
    // 10.
    tile->m_TileFlags &= ~(flags & ~uint32_t(kTileFlagShowsAnimationFrame));
    SendTileChanged(cell, kTileFlagsChanged);
}

void Tilemap::SetColliderType(const Vector3Int& cell, int32_t type)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || type == tile->m_ColliderType)
        return;
    SendTilePreChange(cell, kTileColliderTypeChanged);
    tile->m_ColliderType = type;
    SendTileChanged(cell, kTileColliderTypeChanged);
}

// Empties the cells together with the arrays they index, since neither is meaningful without the
// other. A single message for the whole tilemap goes out last, when the store is already empty, in
// place of one per cell.
void Tilemap::ClearAllTiles()
{
    SyncTileReaders();
    m_Origin = Vector3Int(0, 0, 0);
    m_Size = Vector3Int(0, 0, 1);
    m_Tiles.clear();
    ForgetFoundTile();
    m_AnimatedTiles.clear();
    m_TileAssetArray.clear_dealloc();
    m_TileSpriteArray.clear_dealloc();
    m_TileMatrixArray.clear_dealloc();
    m_TileColorArray.clear_dealloc();
    m_AnimationSpriteArray.clear_dealloc();
    m_AnimationAreas.clear_dealloc();
    // The lookups describe the contents of the arrays, which have just been emptied.
    InvalidateSharedIndices();
    SendTilemapChanged(kTilemapTilesCleared);
}

// ---- Shared arrays ----------------------------------------------------------------------------

uint32_t Tilemap::AcquireAssetSlot(InstanceID asset)
{
    SyncTileReaders();
    return m_AssetIndex.Acquire(m_TileAssetArray, TileAssetReference{asset});
}

uint32_t Tilemap::AcquireSpriteSlot(TileSpriteArray& array, InstanceID sprite)
{
    SyncTileReaders();
    // Tile sprites and animation sprites live in separate arrays with a lookup each, and the
    // array's address picks the matching one. Any array other than m_AnimationSpriteArray is
    // paired with m_SpriteIndex.
    SharedValueIndex<SpriteReference>& index = &array == &m_AnimationSpriteArray ? m_AnimationSpriteIndex : m_SpriteIndex;
    return index.Acquire(array, SpriteReference{sprite});
}

uint32_t Tilemap::AcquireMatrixSlot(const Matrix4x4f& matrix)
{
    SyncTileReaders();
    return m_MatrixIndex.Acquire(m_TileMatrixArray, matrix);
}

uint32_t Tilemap::AcquireColorSlot(const ColorRGBAf& color)
{
    SyncTileReaders();
    return m_ColorIndex.Acquire(m_TileColorArray, color);
}

// Gives up the tile's share in each array. With includingAsset false the asset entry keeps its
// count, for a cell that goes on using the same asset.
void Tilemap::ReleaseTileEntries(Tile& tile, bool includingAsset)
{
    SyncTileReaders();
    if (includingAsset)
        m_AssetIndex.Release(m_TileAssetArray, tile.m_TileIndex);
    m_SpriteIndex.Release(m_TileSpriteArray, tile.m_TileSpriteIndex);
    m_MatrixIndex.Release(m_TileMatrixArray, tile.m_TileMatrixIndex);
    m_ColorIndex.Release(m_TileColorArray, tile.m_TileColorIndex);
}

void Tilemap::InvalidateSharedIndices()
{
    m_AssetIndex.Invalidate();
    m_SpriteIndex.Invalidate();
    m_MatrixIndex.Invalidate();
    m_ColorIndex.Invalidate();
    m_AnimationSpriteIndex.Invalidate();
}

namespace
{
// Indices that name nothing become none; the counts come from the records; free entries hold zero.
template<class Array>
size_t RecountEntries(Array& array, Tilemap::TileMap& tiles, uint32_t Tile::* member)
{
    // For an array of 3 entries and tiles with indices 0, 0, 2 and 7, the 7 becomes none, the
    // counts become 2, 0, 1, and entry 1 is reset.
    size_t repaired = 0;
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(array.size(), 0);
    for (auto& [cell, tile] : tiles)
    {
        uint32_t& index = tile.*member;
        if (index == kNoTileIndex)
            continue;
        if (index >= array.size())
        {
            index = kNoTileIndex;
            ++repaired;
            continue;
        }
        ++counts[index];
    }
    for (size_t i = 0; i < array.size(); ++i)
    {
        // Adds one for each entry whose stored count disagrees with the records.
        repaired += array[i].m_RefCount != counts[i];
        array[i].m_RefCount = counts[i];
        if (counts[i] == 0)
            array[i].m_Data = typename Array::value_type().m_Data;
    }
    return repaired;
}
} // namespace

// Treats the tile records as the truth and rebuilds the counts from them.
void Tilemap::RepairLoadedStore()
{
    size_t repaired = 0;
    for (auto it = m_Tiles.begin(); it != m_Tiles.end();)
    {
        // A cell without a valid asset is dropped entirely, and kNoTileIndex fails this test too.
        // Bad sprite, matrix or colour indices only become none, and the cell stays.
        if (it->second.m_TileIndex >= m_TileAssetArray.size())
        {
            ForgetFoundTile();
            it = m_Tiles.erase(it);
            ++repaired;
        }
        else
            ++it;
    }
    // Counting follows the removal above, so dropped cells no longer hold references to any of the
    // four arrays.
    repaired += RecountEntries(m_TileAssetArray, m_Tiles, &Tile::m_TileIndex);
    repaired += RecountEntries(m_TileSpriteArray, m_Tiles, &Tile::m_TileSpriteIndex);
    repaired += RecountEntries(m_TileMatrixArray, m_Tiles, &Tile::m_TileMatrixIndex);
    repaired += RecountEntries(m_TileColorArray, m_Tiles, &Tile::m_TileColorIndex);
    InvalidateSharedIndices();
    if (repaired != 0)
        ErrorStringObjectFormat(GetInstanceID(),
            "Tilemap data was damaged: %zu tile indices or reference counts did not match the stored arrays; the tiles were repaired from their records.",
            repaired);
}
