// Shrinking the box of cells to the occupied ones (compacting the shared arrays on the way) and
// cutting away the tiles outside it.
#include "Modules/Tilemap/Tilemap.h"

#include <algorithm>

namespace
{
// Moves the used entries down over the free ones and answers each old index's new one (none for
// a free entry).
template<class Array>
void CompactSharedArray(Array& array, dynamic_array<uint32_t>& newIndices)
{
    newIndices.resize_initialized(array.size(), kNoTileIndex);
    size_t kept = 0;
    for (size_t i = 0; i < array.size(); ++i)
    {
        if (array[i].m_RefCount == 0)
            continue;
        newIndices[i] = uint32_t(kept);
        // The write position never passes the read position, so no entry is overwritten before it
        // was moved. Reference counts 2, 0, 1 give the new indices 0, none, 1.
        array[kept++] = array[i];
    }
    array.resize_initialized(kept);
}

void Renumber(uint32_t& index, const dynamic_array<uint32_t>& newIndices)
{
    if (index != kNoTileIndex)
        index = index < newIndices.size() ? newIndices[index] : kNoTileIndex;
}

// The upper edge is exclusive and is summed in 64 bits, since origin plus size can pass int32. An
// axis with size 0 has every cell outside.
bool Outside(const Vector3Int& c, const Vector3Int& origin, const Vector3Int& size)
{
    for (int axis = 0; axis < 3; ++axis)
        if (c[axis] < origin[axis] || int64_t(c[axis]) >= int64_t(origin[axis]) + size[axis])
            return true;
    return false;
}
} // namespace

void Tilemap::CompressBounds()
{
    // Worker jobs may be reading the shared arrays and the records' indices, and both are
    // rewritten below.
    SyncTileReaders();
    dynamic_array<uint32_t> assets(kMemTempAlloc), sprites(kMemTempAlloc), matrices(kMemTempAlloc), colors(kMemTempAlloc);
    CompactSharedArray(m_TileAssetArray, assets);
    CompactSharedArray(m_TileSpriteArray, sprites);
    CompactSharedArray(m_TileMatrixArray, matrices);
    CompactSharedArray(m_TileColorArray, colors);
    // The lookup indices still describe the old positions of the entries.
    InvalidateSharedIndices();

    Vector3Int low(INT32_MAX, INT32_MAX, INT32_MAX), high(INT32_MIN, INT32_MIN, INT32_MIN);
    for (auto& [cell, tile] : m_Tiles)
    {
        Renumber(tile.m_TileIndex, assets);
        Renumber(tile.m_TileSpriteIndex, sprites);
        Renumber(tile.m_TileMatrixIndex, matrices);
        Renumber(tile.m_TileColorIndex, colors);
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], cell[axis]);
            high[axis] = std::max(high[axis], cell[axis]);
        }
    }
    // Without tiles the box returns to the values a new tilemap starts with.
    Vector3Int origin(0, 0, 0), size(0, 0, 1);
    if (!m_Tiles.empty())
    {
        origin = low;
        // Both ends are occupied cells, hence the added one: -2 to 3 makes a size of 6.
        for (int axis = 0; axis < 3; ++axis)
            size[axis] = int32_t(std::min<int64_t>(int64_t(high[axis]) - low[axis] + 1, INT32_MAX));
    }
    SetOrigin(origin);
    SetSize(size);
}

void Tilemap::ResizeBounds()
{
    SyncTileReaders();
    // Destroying a cell's game object below can change the map, so the walk goes over a copy of
    // the cells.
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (const auto& entry : m_Tiles)
        cells.push_back(entry.first);
    bool removed = false;
    for (const Vector3Int& cell : cells)
    {
        if (!Outside(cell, m_Origin, m_Size))
            continue;
        Tile* tile = FindTileMutable(cell);
        if (tile == nullptr)
            continue;
        ReleaseTileEntries(*tile, true);
        DestroyInstantiatedObject(cell);
        // The lookups above left this record in the found-record cache, which must not outlive the
        // node.
        ForgetFoundTile();
        m_Tiles.erase(cell);
        m_AnimatedTiles.erase(cell);
        removed = true;
    }
    // The whole cut is announced once, after the last removal.
    if (removed)
        SendTilemapChanged(kTilemapLayoutAndAppearanceChanged);
}
