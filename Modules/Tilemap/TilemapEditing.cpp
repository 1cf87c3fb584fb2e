// Editing through tile assets: a cell's asset is stored, the asset's script is told through
// "RefreshTile", and a refresh asks "GetTileData", stores it, instantiates the cell's game object,
// calls "StartUp" and asks for an animation. Scripts run inside these calls and may edit the map:
// no record pointer or iterator is held across a script call; walks go over copies of the cells,
// and every record is found again after a call that can run a script.
#include "Modules/Tilemap/Tilemap.h"

#include <algorithm>
#include "Modules/Tilemap/Internal/TilemapInternal.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/Transform.h"

using tilemapinternal::CellInRange;
using tilemapinternal::ClampToInt32;
using tilemapinternal::CoordinateInRange;
using tilemapinternal::Resolves;

namespace
{
// Answers true when the cell was refused, so callers return on true.
bool RefuseCellOutOfRange(const Vector3Int& cell, InstanceID context)
{
    if (CellInRange(cell))
        return false;
    ErrorStringObjectFormat(context, "Cell (%d, %d, %d) is outside the range of tilemap cells: coordinates lie strictly between -%d and %d.",
        cell.x, cell.y, cell.z, kTilemapCellLimit, kTilemapCellLimit);
    return true;
}

// Widened before negating, because the magnitude of INT32_MIN does not fit int32.
int64_t Magnitude(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }
} // namespace

void Tilemap::SetTileAsset(const Vector3Int& cell, InstanceID asset)
{
    if (RefuseCellOutOfRange(cell, GetInstanceID()))
        return;
    SyncTileReaders();
    // An id that names no living asset, 0 included, asks for the cell to be emptied.
    const bool resolves = Resolves(asset);
    Tile* tile = nullptr;
    bool existed = true;
    if (resolves)
    {
        // One walk of the map finds the record or makes it. Edits mostly go along a row, so the
        // last record found is tried first: the same cell, or a new one next to it, is found or
        // made without a walk; any other cell costs a few comparisons more.
        const TileMap::iterator near = m_HasFoundTile ? m_FoundTile : m_Tiles.end();
        const size_t countBefore = m_Tiles.size();
        const TileMap::iterator it = m_Tiles.try_emplace(near, cell);
        m_FoundTile = it;
        m_HasFoundTile = true;
        tile = &it->second;
        existed = m_Tiles.size() == countBefore;
    }
    else if ((tile = FindTileMutable(cell)) == nullptr)
        return;
    const InstanceID previous = existed ? GetTileAsset(cell) : 0;
    if (existed)
    {
        // Setting the asset a cell already has runs no script and sends no message; RefreshTile is
        // the way to ask the asset again.
        if (previous == asset)
            return;
        // The old reference is given back before the index is overwritten; otherwise its count
        // would never reach zero and CompressBounds would keep the entry for good.
        m_AssetIndex.Release(m_TileAssetArray, tile->m_TileIndex);
    }
    const uint32_t slot = resolves ? AcquireAssetSlot(asset) : kNoTileIndex;
    if (slot != kNoTileIndex)
        tile->m_TileIndex = slot;
    else
    {
        // The asset's count was released above, so the index is dropped before ClearTileData
        // announces the change and listeners look at the cell. The record itself goes last,
        // because the messages and the destruction of the game object still need it.
        tile->m_TileIndex = kNoTileIndex;
        ClearTileData(cell);
        ForgetFoundTile();
        // Erased by key, since the calls above may have changed the map. The cell's animation is
        // dropped later, when RunTileRefreshScripts gets 0 as the next asset.
        m_Tiles.erase(cell);
    }
    const bool boundsAnnounced = GrowBoundsToInclude(cell);
    // The asset resolved above. With no previous asset and no announcement nothing has run since
    // that could have destroyed it, so it need not be looked up again before its script runs.
    const bool nextKnownLive = slot != kNoTileIndex && previous == 0 && !boundsAnnounced;
    RunTileRefreshScripts(cell, previous, slot != kNoTileIndex ? asset : 0, nextKnownLive);
}

void Tilemap::ExpandBoundsToInclude(const Vector3Int& cell) { (void)GrowBoundsToInclude(cell); }

// The box only grows here; CompressBounds shrinks it. One message covers the changes on all three
// axes and is sent after the last of them is stored.
bool Tilemap::GrowBoundsToInclude(const Vector3Int& cell)
{
    if (RefuseCellOutOfRange(cell, GetInstanceID()))
        return false;
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        int64_t origin = m_Origin[axis], size = m_Size[axis];
        const int64_t c = cell[axis];
        if (c < origin)
        {
            // Moving the origin down keeps the upper edge: origin 0 and size 3 with cell -2 become
            // origin -2 and size 5.
            size += origin - c;
            origin = c;
            changed = true;
        }
        if (origin + size < c + 1)
        {
            // The upper edge is exclusive: origin 0 and size 3 with cell 5 become size 6.
            size = c + 1 - origin;
            changed = true;
        }
        m_Origin[axis] = ClampToInt32(origin);
        m_Size[axis] = ClampToInt32(size);
    }
    if (changed)
        SendTilemapChanged(kTilemapBoundsChanged);
    return changed;
}

// Tells the asset that left the cell first, then the one that entered it. This does not fetch any
// tile data itself: that happens in RefreshTile, which the scripts may call for this cell or for
// others. Without a living next asset the cell's data and animation are cleared instead.
void Tilemap::RunTileRefreshScripts(const Vector3Int& cell, InstanceID previous, InstanceID next, bool nextKnownLive)
{
    ITileScriptHost& host = GetTileScriptHost();
    // The previous asset's script may destroy the next asset.
    bool previousRan = false;
    if (Resolves(previous))
    {
        (void)host.RefreshTile(cell, previous, *this);
        previousRan = true;
    }
    if ((nextKnownLive && !previousRan) || Resolves(next))
        (void)host.RefreshTile(cell, next, *this);
    else
    {
        ClearTileData(cell);
        ClearAnimation(cell);
    }
}

void Tilemap::RefreshTile(const Vector3Int& cell)
{
    if (m_DeferRefresh)
    {
        // Batches visit their cells mostly in cell order: the set's end is tried first, which
        // takes a cell past the last one without a walk down the tree.
        m_PendingRefreshes.insert(m_PendingRefreshes.end(), cell);
        return;
    }
    // A script that refreshes the cell it is asked about would recurse until the stack runs out.
    if (std::count(m_RefreshStack.begin(), m_RefreshStack.end(), cell) >= kTileRefreshNestingLimit)
    {
        if (!m_RefreshNestingReported)
            ErrorStringObjectFormat(GetInstanceID(),
                "RefreshTile of cell (%d, %d, %d) is nested more than %d deep: a tile script refreshes the cell it is asked about. The deeper refresh was skipped.",
                cell.x, cell.y, cell.z, kTileRefreshNestingLimit);
        // Stays set until the outermost refresh ends, so a runaway script logs one error and not
        // one for each refused call.
        m_RefreshNestingReported = true;
        return;
    }
    m_RefreshStack.push_back(cell);
    const bool hasRecord = FindTile(cell) != nullptr;
    const InstanceID asset = GetTileAsset(cell);
    // A failed refresh clears what the cell shows but keeps its record and asset, so a later
    // refresh can fill it again. Without a record only the animation is left to clear.
    if (!hasRecord || !RefreshTileData(cell, asset))
    {
        ClearTileData(cell);
        ClearAnimation(cell);
    }
    m_RefreshStack.pop_back();
    if (m_RefreshStack.empty())
        m_RefreshNestingReported = false;
}

// Answers whether the script supplied tile data; the animation does not affect the result.
// RefreshTile clears the cell on false, while RefreshAllTiles ignores the answer.
bool Tilemap::RefreshTileData(const Vector3Int& cell, InstanceID asset)
{
    if (!Resolves(asset))
        return false;
    ITileScriptHost& host = GetTileScriptHost();
    TileAssetData data;
    const bool gotData = host.GetTileData(cell, asset, *this, data);
    if (gotData)
    {
        ApplyTileData(cell, data);
        TileAnimationData animation;
        if (GetTileScriptHost().GetTileAnimationData(cell, asset, *this, animation))
        {
            SetTileAnimation(cell, animation);
            return true;
        }
    }
    // Reached when there is no data or no animation. Frames from an earlier refresh would
    // otherwise go on replacing the cell's sprite. Unlike ClearAnimation, this sends no messages.
    RemoveTileAnimation(cell);
    return gotData;
}

void Tilemap::ApplyTileData(const Vector3Int& cell, const TileAssetData& data)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr)
        return;
    // A record that was never initialised has no old state to announce.
    const bool initialised = tile->IsInitialised();
    if (initialised)
    {
        SendTilePreChange(cell, kTileDataChanged);
        tile = FindTileMutable(cell);
        if (tile != nullptr && tile->m_InstantiatedObject != data.gameObject)
        {
            DestroyInstantiatedObject(cell);
            tile = FindTileMutable(cell);
        }
    }
    if (tile != nullptr)
    {
        // A record filled for the first time takes matrix and colour whatever the flags say, since
        // it has none of its own yet.
        AssignTileData(data, *tile, !initialised);
        InstantiateTileObject(cell);
    }
    // Sent even if a script removed the record meanwhile, so that a pre-change message already
    // sent gets its counterpart.
    SendTileChanged(cell, kTileDataChanged);
}

void Tilemap::AssignTileData(const TileAssetData& data, Tile& tile, bool forced)
{
    m_SpriteIndex.Release(m_TileSpriteArray, tile.m_TileSpriteIndex);
    tile.m_TileSpriteIndex = Resolves(data.sprite) ? AcquireSpriteSlot(m_TileSpriteArray, data.sprite) : kNoTileIndex;
    // Without this flag a refresh leaves the matrix alone, so one set on the cell by hand
    // survives. The colour below follows the same rule with its own flag; sprite, collider type
    // and source object are replaced on each refresh.
    if (forced || (data.flags & kTileFlagTransformFromAsset) != 0)
    {
        m_MatrixIndex.Release(m_TileMatrixArray, tile.m_TileMatrixIndex);
        tile.m_TileMatrixIndex = AcquireMatrixSlot(data.transform);
    }
    if (forced || (data.flags & kTileFlagColorFromAsset) != 0)
    {
        m_ColorIndex.Release(m_TileColorArray, tile.m_TileColorIndex);
        tile.m_TileColorIndex = AcquireColorSlot(data.color);
    }
    tile.m_ObjectToInstantiate = data.gameObject;
    tile.m_TileFlags = data.flags & ~uint32_t(kTileFlagShowsAnimationFrame);
    tile.m_ColliderType = data.colliderType;
}

void Tilemap::InstantiateTileObject(const Vector3Int& cell)
{
    DestroyInstantiatedObject(cell);
    const Tile* tile = FindTile(cell);
    if (tile == nullptr)
        return;
    // Read before the copy is made: the scripts of the copy can change the cell, and StartUp must
    // go to the asset this object was made for.
    const InstanceID asset = GetTileAsset(cell);
    GameObject* instantiated = nullptr;
    Object* source = tile->m_ObjectToInstantiate != 0 ? DereferenceInstanceID(tile->m_ObjectToInstantiate) : nullptr;
    if (source != nullptr)
    {
        Transform* parent = GetTransformPtr();
        const Quaternionf identity(0, 0, 0, 1);
        Object* copy = parent != nullptr ? InstantiateSingleWithParent(*source, *parent, Vector3f(), identity)
                                         : InstantiateSingle(*source, Vector3f(), identity);
        // A source that is not a game object yields a copy that is neither recorded nor passed on;
        // StartUp is then called with null, as it is for a tile without a source object.
        if (copy != nullptr && copy->Is<GameObject>())
        {
            instantiated = static_cast<GameObject*>(copy);
            // The copy's own scripts woke up meanwhile and may have changed the map.
            if (Tile* again = FindTileMutable(cell))
                again->m_InstantiatedObject = copy->GetInstanceID();
            if (Transform* transform = instantiated->QueryComponent<Transform>())
                transform->SetLocalPositionWithoutNotification(CellToLocal(cell));
        }
    }
    (void)GetTileScriptHost().StartUp(cell, asset, *this, instantiated);
}

void Tilemap::DestroyInstantiatedObject(const Vector3Int& cell)
{
    Tile* tile = FindTileMutable(cell);
    if (tile == nullptr || tile->m_InstantiatedObject == 0)
        return;
    const InstanceID id = tile->m_InstantiatedObject;
    // Cleared before the destruction, which can run scripts: an edit of this cell from there finds
    // no object and does not destroy it a second time.
    tile->m_InstantiatedObject = 0;
    if (Object* object = DereferenceInstanceID(id))
        DestroyObjectChecked(object);
}

// Empties the data of a cell but leaves the record and its asset in place; the caller decides
// whether the record goes.
void Tilemap::ClearTileData(const Vector3Int& cell)
{
    if (FindTile(cell) == nullptr)
        return;
    SendTilePreChange(cell, kTileDataChanged);
    if (Tile* tile = FindTileMutable(cell))
    {
        // The asset's reference stays counted, because the record keeps its asset index or the
        // caller has already released it.
        ReleaseTileEntries(*tile, false);
        // With the indices gone, a later clear or assignment cannot release the same entries
        // again.
        tile->m_TileSpriteIndex = tile->m_TileMatrixIndex = tile->m_TileColorIndex = kNoTileIndex;
    }
    DestroyInstantiatedObject(cell);
    // Destroying the object may have run scripts, so the pointer from above is no longer used.
    if (Tile* tile = FindTileMutable(cell))
    {
        tile->m_ColliderType = 0;
        tile->m_TileFlags = 0;
    }
    SendTileChanged(cell, kTileDataChanged);
}

void Tilemap::ClearAnimation(const Vector3Int& cell)
{
    TileAnimationData none;
    // An animation without frames takes the removing branch of SetTileAnimation, which sends both
    // messages even if the cell had no animation.
    SetTileAnimation(cell, none);
}

void Tilemap::RemoveTileAnimation(const Vector3Int& cell)
{
    if (!m_AnimatedTiles.empty())
        m_AnimatedTiles.erase(cell);
}

void Tilemap::FlushPendingRefreshes()
{
    // Switched off first; otherwise RefreshTile would put each cell straight back into the set
    // instead of refreshing it.
    m_DeferRefresh = false;
    ServePendingRefreshes();
}

void Tilemap::ServePendingRefreshes()
{
    // A script may start a batch of its own while these are served.
    std::set<Vector3Int, TileCellLess> cells;
    // The swap leaves the member empty, so refreshes deferred meanwhile gather in a fresh set and
    // do not disturb this walk.
    cells.swap(m_PendingRefreshes);
    for (const Vector3Int& cell : cells)
        RefreshTile(cell);
}

void Tilemap::SetTileAssets(const Vector3Int* cells, size_t cellCount, const InstanceID* assets, size_t assetCount)
{
    // While this is set, the assets' scripts still run for each cell, but the refreshes they ask
    // for are collected. A cell requested by several neighbours is then refreshed once, after all
    // assets are in place.
    m_DeferRefresh = true;
    // Surplus cells or assets in the longer list are ignored.
    const size_t count = std::min(cellCount, assetCount);
    for (size_t i = 0; i < count; ++i)
        SetTileAsset(cells[i], assets[i]);
    FlushPendingRefreshes();
}

void Tilemap::SetTileAssetsBlock(const Vector3Int& p, const Vector3Int& s, const InstanceID* assets, size_t assetCount)
{
    const int64_t cellCount = Magnitude(s.x) * Magnitude(s.y) * Magnitude(s.z);
    if (cellCount > kTilemapMaxBlockCells)
    {
        ErrorStringObjectFormat(GetInstanceID(), "SetTileAssetsBlock refused a block of %lld cells: a block holds at most %lld.",
            (long long)cellCount, (long long)kTilemapMaxBlockCells);
        return;
    }
    if (int64_t(assetCount) < cellCount)
    {
        ErrorStringObject("Number of tiles passed in does not match block dimensions.", GetInstanceID());
        return;
    }
    // A negative size runs the block backwards from the start, and the assets are read in that
    // same order.
    const int64_t step[3] = {s.x > 0 ? 1 : -1, s.y > 0 ? 1 : -1, s.z > 0 ? 1 : -1};
    // The last cell on each axis, inclusive: start 5 with size -3 covers 5, 4 and 3, so the last
    // is 3, while the end the loop stops at is 2.
    const int64_t last[3] = {int64_t(p.x) + s.x - step[0], int64_t(p.y) + s.y - step[1], int64_t(p.z) + s.z - step[2]};
    // Both corners are checked before anything is stored, so a block is refused whole and never
    // written in part. An empty block has no last cell to check.
    if (cellCount > 0 && !(CellInRange(p) && CoordinateInRange(last[0]) && CoordinateInRange(last[1]) && CoordinateInRange(last[2])))
    {
        ErrorStringObject("SetTileAssetsBlock refused a block that reaches outside the range of tilemap cells.", GetInstanceID());
        return;
    }
    if (cellCount > 1)
    {
        // Taking in the two opposite corners first means at most two bounds messages; the single
        // cells then find themselves inside already.
        ExpandBoundsToInclude(p);
        ExpandBoundsToInclude(Vector3Int(int32_t(last[0]), int32_t(last[1]), int32_t(last[2])));
    }
    m_DeferRefresh = true;
    size_t i = 0;
    const int64_t endY = int64_t(p.y) + s.y, endX = int64_t(p.x) + s.x, endZ = int64_t(p.z) + s.z;
    // Assets are consumed with z fastest, then x, then y, the order in which GetTileAssetsBlock
    // returns them. The count is tested so that a block with a zero extent does not walk its rows
    // for nothing.
    for (int64_t y = p.y; cellCount > 0 && y != endY; y += step[1])
        for (int64_t x = p.x; x != endX; x += step[0])
            for (int64_t z = p.z; z != endZ; z += step[2])
                SetTileAsset(Vector3Int(int32_t(x), int32_t(y), int32_t(z)), assets[i++]);
    FlushPendingRefreshes();
}

// Spreads from the start cell to its four neighbours in the same z layer, and on through cells
// that hold the same asset as the start. Cells inside the rectangle that are not joined to the
// start in this way stay as they are.
void Tilemap::BoxFill(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    if (endY < startY || endX < startX || RefuseCellOutOfRange(start, GetInstanceID()))
        return;
    // The rectangle is clipped to the bounds below, so the start has to be inside them first.
    ExpandBoundsToInclude(start);
    m_DeferRefresh = true;
    const int64_t x0 = std::max<int64_t>(startX, m_Origin.x), y0 = std::max<int64_t>(startY, m_Origin.y);
    const int64_t x1 = std::min<int64_t>(endX, int64_t(m_Origin.x) + m_Size.x - 1);
    const int64_t y1 = std::min<int64_t>(endY, int64_t(m_Origin.y) + m_Size.y - 1);
    // A start outside the clipped rectangle fills nothing. The deferral is already on, so this
    // path too must reach the flush at the end.
    if (start.x >= x0 && start.x <= x1 && start.y >= y0 && start.y <= y1)
    {
        const int64_t width = x1 - x0 + 1, cellCount = width * (y1 - y0 + 1);
        if (cellCount > kTilemapMaxBlockCells)
            ErrorStringObjectFormat(GetInstanceID(), "BoxFill refused to fill a rectangle of %lld cells: a fill covers at most %lld.",
                (long long)cellCount, (long long)kTilemapMaxBlockCells);
        else
        {
            // Read before the first write, because the start cell is itself overwritten.
            const InstanceID target = GetTileAsset(start);
            const bool targetResolves = Resolves(target);
            // One bit per cell, rounded up to whole words: 33 cells take 2 words, and the largest
            // fill takes 8 MiB.
            dynamic_array<uint32_t> visited(size_t((cellCount + 31) / 32), 0u, kMemTempAlloc);
            dynamic_array<uint32_t> stack(kMemTempAlloc);
            auto isVisited = [&](uint32_t n) { return (visited[n >> 5] & (1u << (n & 31))) != 0; };
            // Cells are numbered row by row from the lower corner: with width 10, a start 2 across
            // and 3 up is number 32, which the loop decodes as 32 % 10 = 2 and 32 / 10 = 3.
            stack.push_back(uint32_t((start.y - y0) * width + (start.x - x0)));
            while (!stack.empty())
            {
                const uint32_t n = stack.back();
                stack.pop_back();
                // Several neighbours can push a cell before it is first taken off the stack.
                if (isVisited(n))
                    continue;
                const int64_t x = x0 + n % width, y = y0 + n / width;
                const Vector3Int cell(int32_t(x), int32_t(y), start.z);
                const InstanceID current = GetTileAsset(cell);
                // An empty cell matches a destroyed asset.
                if (current == target || (!targetResolves && !Resolves(current)))
                {
                    SetTileAsset(cell, asset);
                    const uint32_t neighbours[4] = {uint32_t(n - width), uint32_t(n + width), n - 1, n + 1};
                    // Decides which of the neighbour numbers count. At an edge, n - 1 or n + 1
                    // would name a cell in another row, and n - width would wrap around.
                    const bool exists[4] = {y > y0, y < y1, x > x0, x < x1};
                    for (int k = 0; k < 4; ++k)
                        if (exists[k] && !isVisited(neighbours[k]))
                            stack.push_back(neighbours[k]);
                }
                // Marked whether or not it matched, so each cell is examined once. This also ends
                // the fill when the new asset equals the old one and the cells go on matching.
                visited[n >> 5] |= 1u << (n & 31);
            }
        }
    }
    FlushPendingRefreshes();
}

void Tilemap::FloodFill(const Vector3Int& start, InstanceID asset)
{
    if (RefuseCellOutOfRange(start, GetInstanceID()))
        return;
    ExpandBoundsToInclude(start);
    // The limits are the whole bounds as they stand after the expansion, with inclusive ends:
    // origin -2 and size 5 end at 2. The cell limit of BoxFill therefore applies to the entire
    // box, not just to the cells that would change.
    BoxFill(start, asset, m_Origin.x, m_Origin.y, ClampToInt32(int64_t(m_Origin.x) + m_Size.x - 1), ClampToInt32(int64_t(m_Origin.y) + m_Size.y - 1));
}

void Tilemap::SwapTileAsset(InstanceID oldAsset, InstanceID newAsset)
{
    if (!Resolves(oldAsset))
    {
        ErrorStringObject("Target for SwapTileAsset is null.", GetInstanceID());
        return;
    }
    if (oldAsset == newAsset)
    {
        ErrorStringObject("Target for SwapTileAsset is the same as swapped asset.", GetInstanceID());
        return;
    }
    // g becomes the slot of the old asset and n that of the new one, if the map already has an
    // entry for it.
    uint32_t g = kNoTileIndex, n = kNoTileIndex;
    for (size_t i = 0; i < m_TileAssetArray.size(); ++i)
        if (m_TileAssetArray[i].m_Data.id == oldAsset)
            g = uint32_t(i);
    if (g == kNoTileIndex)
        return;
    for (size_t i = 0; i < m_TileAssetArray.size(); ++i)
        if (i != g && m_TileAssetArray[i].m_Data.id == newAsset)
            n = uint32_t(i);
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (auto& [cell, tile] : m_Tiles)
    {
        if (tile.m_TileIndex != g)
            continue;
        cells.push_back(cell);
        // When both assets have entries, the records move over to the new one, so that one asset
        // does not end up in two slots.
        if (n != kNoTileIndex)
            tile.m_TileIndex = n;
    }
    // Without an entry for the new asset the old one is renamed in place, and the records keep
    // their index and the entry its count.
    if (n == kNoTileIndex)
        m_TileAssetArray[g].m_Data.id = newAsset;
    else
    {
        // The counts follow the records: 3 users of the old asset and 2 of the new make 5. The
        // emptied entry is reset and stays as a gap until CompressBounds removes it.
        m_TileAssetArray[n].m_RefCount += m_TileAssetArray[g].m_RefCount;
        m_TileAssetArray[g] = TilemapRefCountedData<TileAssetReference>();
    }
    // Ids were changed directly in the array, so the lookup index no longer matches it.
    m_AssetIndex.Invalidate();
    // Scripts run only after the last record has changed, so one that looks at neighbouring cells
    // sees the new asset there too.
    for (const Vector3Int& cell : cells)
        RunTileRefreshScripts(cell, oldAsset, newAsset);
}

// Asks each asset for its data directly, without its RefreshTile script, and does so at once even
// while refreshes are deferred. Cells that a script removes during the walk are skipped, and cells
// it adds are not visited.
void Tilemap::RefreshAllTiles()
{
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (const auto& entry : m_Tiles)
        cells.push_back(entry.first);
    for (const Vector3Int& cell : cells)
        if (FindTile(cell) != nullptr)
            (void)RefreshTileData(cell, GetTileAsset(cell));
}

// Works from the source object stored in each record and does not ask the assets for data again.
// An object that a cell already has is destroyed and made anew, and StartUp is called for each
// cell still present.
void Tilemap::StartUpAllTiles()
{
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (const auto& entry : m_Tiles)
        cells.push_back(entry.first);
    for (const Vector3Int& cell : cells)
        if (FindTile(cell) != nullptr)
            InstantiateTileObject(cell);
}
