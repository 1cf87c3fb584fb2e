/*
 * Checks what edits do to a tilemap: the order of messages and script calls, growth of the bounds,
 * refusals, record order, reference counts, and scripts that edit the map while it is calling
 * them. Tiles are assets whose script functions sit in host.tiles, where a test replaces the one
 * it wants to observe or make misbehave. Messages and script calls are written to one event list,
 * which lets a test compare their order across both. Counts in the asset arrays serve as a second
 * check that cells and arrays still agree.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include <utility>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace tilemaptests
{
namespace
{
// Has to match the text the script host records letter by letter, as it is compared with whole
// events.
std::string RefreshText(const Vector3Int& cell, InstanceID asset) { return "RefreshTile " + CellText(cell) + " " + std::to_string(asset); }
} // namespace

TEST_F(TilemapTest, EmptyingAFilledCellFollowsTheProtocolExactly)
{
    // The DestroyRecorder component makes the end of the cell's object visible as a "destroyed"
    // event.
    GameObject& prefab = NewGameObject("Prefab", "DestroyRecorder");
    const InstanceID sprite = NewAsset();
    const InstanceID tile = NewAsset();
    const InstanceID prefabID = prefab.GetInstanceID();
    host.tiles[tile].getTileData = [sprite, prefabID](const Vector3Int&, Tilemap&, TileAssetData& data) {
        data.sprite = sprite;
        data.gameObject = prefabID;
        return true;
    };
    const Vector3Int cell(2, 1, 0);
    map->SetTileAsset(cell, tile);
    ASSERT_NE(map->GetInstantiatedObject(cell), 0);
    EXPECT_EQ(host.lastStartUpObject, map->GetInstantiatedObject(cell));

    // From here the asset's RefreshTile asks for nothing.
    host.tiles[tile].refreshTile = [](const Vector3Int&, Tilemap&) {};
    Events().clear();
    map->SetTileAsset(cell, 0);
    // The object is destroyed between the pre and post messages of the first change. The old
    // asset's RefreshTile runs after that, although the cell no longer holds it, and the second
    // pair follows the script.
    const std::vector<std::string> expected = {"pre (2, 1, 0) 0x10000", "destroyed", "post (2, 1, 0) 0x10000", RefreshText(cell, tile),
                                               "pre (2, 1, 0) 0x40000", "post (2, 1, 0) 0x40000"};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(map->FindTile(cell), nullptr);
    // The sprite's slot stays in the array with no users instead of being removed, so the indices
    // of other slots stay valid.
    EXPECT_EQ(map->GetTileSpriteArray()[0].m_RefCount, 0u);

    // The same null again, and the asset a cell already holds, change nothing and call no script.
    Events().clear();
    map->SetTileAsset(cell, 0);
    map->SetTileAsset(Vector3Int(9, 9, 0), 0);
    EXPECT_TRUE(Events().empty());
    // The filled cell had x = 2, hence size 3. Growing for the null at (9, 9, 0) would have made
    // it 10.
    EXPECT_EQ(map->GetSize().x, 3);
}

TEST_F(TilemapTest, EditsGrowTheBoundsFromTheNewMapBox)
{
    map->SetTileAsset(Vector3Int(-3, 2, 0), NewDataTile(0));
    // The new map's box has no width: it begins and ends at x = 0. Stretching its start to -3
    // gives x size 0 - (-3) = 3, while y has to cover 0 to 2, also 3.
    ExpectCell(map->GetOrigin(), Vector3Int(-3, 0, 0));
    ExpectCell(map->GetSize(), Vector3Int(3, 3, 1));
    map->SetTileAsset(Vector3Int(0, 0, 5), NewDataTile(0));
    // Cell x = 0 moves the end from 0 to 1, so the width is 1 - (-3) = 4, and z now covers 0 to 5.
    ExpectCell(map->GetSize(), Vector3Int(4, 3, 6));
}

TEST_F(TilemapTest, RefusalsAreLoggedInTheirOwnWords)
{
    const InstanceID a = NewDataTile(0), b = NewDataTile(0);
    map->SetTileAsset(Vector3Int(0, 0, 0), a);
    LogCapture log;
    map->SwapTileAsset(0, b);
    map->SwapTileAsset(a, a);
    const InstanceID two[2] = {a, b};
    // Three cells but two ids: the call is refused whole instead of filling the first two.
    map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(3, 1, 1), two, 2);
    // 2^20 * 2^20 = 2^40 cells, which does not fit 32 bits, so the product has to be formed in a
    // wider type. The id count is wrong as well, but the size limit is reported, so that check
    // comes first.
    map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(1 << 20, 1 << 20, 1), two, 2);
    // 1 << 30 is the smallest coordinate refused on the positive side, because the limit itself is
    // excluded.
    map->SetTileAsset(Vector3Int(1 << 30, 0, 0), a);
    ASSERT_EQ(log.Entries().size(), 5u) << log.All();
    EXPECT_EQ(log.Entries()[0].message, "Target for SwapTileAsset is null.");
    EXPECT_EQ(log.Entries()[1].message, "Target for SwapTileAsset is the same as swapped asset.");
    EXPECT_EQ(log.Entries()[2].message, "Number of tiles passed in does not match block dimensions.");
    EXPECT_EQ(log.Entries()[3].message, "SetTileAssetsBlock refused a block of 1099511627776 cells: a block holds at most 67108864.");
    EXPECT_EQ(log.Entries()[4].message, "Cell (1073741824, 0, 0) is outside the range of tilemap cells: coordinates lie strictly between -1073741824 and 1073741824.");
    EXPECT_EQ(map->GetTileCount(), 1u);
}

// Each edit is tried next to the last record found first: cells after it, before it, equal to it,
// far from it, in another row and an emptied one must all land in their own record, in row order.
TEST_F(TilemapTest, EditsInAnyOrderKeepOneRecordPerCellInRowOrder)
{
    const InstanceID a = NewDataTile(0), b = NewDataTile(0);
    struct Edit
    {
        Vector3Int cell;
        InstanceID asset;
    };
    const Edit edits[] = {
        {Vector3Int(5, 0, 0), a},  {Vector3Int(6, 0, 0), a},  {Vector3Int(6, 0, 0), b},  {Vector3Int(4, 0, 0), a},
        {Vector3Int(5, 0, 1), b},  {Vector3Int(5, 0, -1), a}, {Vector3Int(-7, 3, 0), b}, {Vector3Int(0, -2, 0), a},
        {Vector3Int(4, 0, 0), 0},  {Vector3Int(4, 0, 0), b},  {Vector3Int(9, 0, 0), b},  {Vector3Int(7, 0, 0), a},
    };
    for (const Edit& edit : edits)
        map->SetTileAsset(edit.cell, edit.asset);
    // Row order sorts by y, then x, then z: (5, 0, -1) comes before (5, 0, 0), and (-7, 3, 0)
    // comes last despite its small x. Twelve edits leave nine records, since (6, 0, 0) was set
    // twice and (4, 0, 0) three times.
    const std::vector<std::pair<Vector3Int, InstanceID>> expected = {
        {Vector3Int(0, -2, 0), a}, {Vector3Int(4, 0, 0), b}, {Vector3Int(5, 0, -1), a}, {Vector3Int(5, 0, 0), a},
        {Vector3Int(5, 0, 1), b},  {Vector3Int(6, 0, 0), b}, {Vector3Int(7, 0, 0), a},  {Vector3Int(9, 0, 0), b},
        {Vector3Int(-7, 3, 0), b},
    };
    // Must be an assertion that ends the test, because the loop below indexes expected by the
    // number of records.
    ASSERT_EQ(map->GetTileCount(), expected.size());
    size_t i = 0;
    for (const auto& [cell, tile] : map->GetTiles())
    {
        ExpectCell(cell, expected[i].first);
        EXPECT_EQ(map->GetTileAsset(cell), expected[i].second);
        ++i;
    }
    // Tile a has 4 users and b has 5. A replaced or emptied cell that kept its old reference would
    // push the sum above 9.
    EXPECT_EQ(map->GetTileAssetArray()[0].m_RefCount + map->GetTileAssetArray()[1].m_RefCount, expected.size());
}

// The bounds are announced between the asset's lookup and its script: a receiver that destroys
// the asset there leaves the cell without data, and the destroyed asset's script is not called.
TEST_F(TilemapTest, AnAssetDestroyedWhileTheBoundsAreAnnouncedRunsNoScript)
{
    const InstanceID tile = NewDataTile(NewAsset());
    // The test destroys the asset itself.
    Object* asset = created.back();
    ASSERT_EQ(asset->GetInstanceID(), tile);
    created.pop_back();
    // The exchange sets the pointer to null before the destruction starts, so a further
    // announcement cannot destroy the asset twice.
    TilemapMessageRecorder::s_OnChanged = [&asset](int32_t) {
        if (asset != nullptr)
            DestroyObjectChecked(std::exchange(asset, nullptr));
    };
    const Vector3Int cell(3, 0, 0);
    map->SetTileAsset(cell, tile);
    // Proves that the announcement took place; without it the checks below would not be testing
    // the case.
    EXPECT_EQ(asset, nullptr);
    // With position 0, rfind looks for the word at the start of the event only.
    for (const std::string& event : Events())
        EXPECT_EQ(event.rfind("RefreshTile", 0), std::string::npos) << event;
    EXPECT_EQ(host.getTileDataCalls, 0);
    EXPECT_EQ(map->GetSprite(cell), 0);
}

TEST_F(TilemapTest, BlocksVisitTheirCellsZFastestWithNegativeSteps)
{
    const InstanceID tile = NewDataTile(0);
    std::vector<std::string> order;
    host.tiles[tile].refreshTile = [&order](const Vector3Int& cell, Tilemap&) { order.push_back(CellText(cell)); };
    const InstanceID ids[4] = {tile, tile, tile, tile};
    // A size of -2 covers two cells going down from the start, z = 0 and -1, so the block has 2 *
    // 1 * 2 = 4 cells and needs four ids.
    map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(2, 1, -2), ids, 4);
    const std::vector<std::string> expected = {"(0, 0, 0)", "(0, 0, -1)", "(1, 0, 0)", "(1, 0, -1)"};
    EXPECT_EQ(order, expected);
}

TEST_F(TilemapTest, BatchedEditsRefreshEachCellOnceAfterAllAssetsAreSet)
{
    const InstanceID sprite = NewAsset();
    const InstanceID neighbour = NewDataTile(sprite, ColorRGBAf(1, 0, 0, 1));
    // Refreshes its cell and the four around it, as a neighbour-aware tile does.
    host.tiles[neighbour].refreshTile = [](const Vector3Int& c, Tilemap& tilemap) {
        tilemap.RefreshTile(c);
        tilemap.RefreshTile(Vector3Int(c.x - 1, c.y, c.z));
        tilemap.RefreshTile(Vector3Int(c.x + 1, c.y, c.z));
        tilemap.RefreshTile(Vector3Int(c.x, c.y - 1, c.z));
        tilemap.RefreshTile(Vector3Int(c.x, c.y + 1, c.z));
    };
    int tilesSetAtFirstData = -1;
    // Copied before the slot is replaced, so the wrapper can still call the original.
    auto data = host.tiles[neighbour].getTileData;
    host.tiles[neighbour].getTileData = [&, data](const Vector3Int& c, Tilemap& tilemap, TileAssetData& out) {
        if (tilesSetAtFirstData < 0)
            tilesSetAtFirstData = int(tilemap.GetTileCount());
        return data(c, tilemap, out);
    };
    const Vector3Int cells[3] = {Vector3Int(0, 0, 0), Vector3Int(1, 0, 0), Vector3Int(2, 0, 0)};
    const InstanceID assets[3] = {neighbour, neighbour, neighbour};
    map->SetTileAssets(cells, 3, assets, 3);
    // The three tiles ask for their own cells and for each other's, 2 + 3 + 2 = 7 requests for
    // filled cells, which are merged into one data call per cell.
    EXPECT_EQ(host.getTileDataCalls, 3);
    // The first data call already sees all three tiles, so a neighbour-aware script never decides
    // from a half-finished batch.
    EXPECT_EQ(tilesSetAtFirstData, 3);
    for (const Vector3Int& c : cells)
    {
        EXPECT_EQ(map->GetSprite(c), sprite);
        EXPECT_EQ(map->GetTileColor(c).g, 0.0f);
    }
}

TEST_F(TilemapTest, BoxFillOnACheckerboardFillsTheStartCellOnly)
{
    const InstanceID a = NewDataTile(0), b = NewDataTile(0), fill = NewDataTile(0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            map->SetTileAsset(Vector3Int(x, y, 0), (x + y) % 2 == 0 ? a : b);
    // The centre holds a, its four side neighbours hold b, and the other a tiles touch it only at
    // corners. The fill spreads across sides, so it ends where it starts.
    map->BoxFill(Vector3Int(1, 1, 0), fill, 0, 0, 2, 2);
    int filled = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            filled += map->GetTileAsset(Vector3Int(x, y, 0)) == fill;
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(map->GetTileAsset(Vector3Int(1, 1, 0)), fill);

    // A flood fill from outside grows the bounds first, then fills what is connected.
    map->FloodFill(Vector3Int(4, 0, 0), fill);
    // Growing to x = 4 adds two empty columns, x = 3 and 4. The fill runs through these empty
    // cells as far as (3, 2, 0) and stops at the tiles of the board.
    EXPECT_EQ(map->GetTileAsset(Vector3Int(4, 0, 0)), fill);
    EXPECT_EQ(map->GetTileAsset(Vector3Int(3, 2, 0)), fill);
    EXPECT_EQ(map->GetTileAsset(Vector3Int(2, 2, 0)), a);
}

TEST_F(TilemapTest, SwappingIntoAnExistingEntryMovesEveryCell)
{
    const InstanceID a = NewDataTile(0), b = NewDataTile(0);
    map->SetTileAsset(Vector3Int(0, 0, 0), a);
    map->SetTileAsset(Vector3Int(1, 0, 0), a);
    map->SetTileAsset(Vector3Int(2, 0, 0), b);
    map->SwapTileAsset(a, b);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(map->GetTileAsset(Vector3Int(x, 0, 0)), b);
    const TileAssetArray& assets = map->GetTileAssetArray();
    // The slot of a is emptied but kept, so b stays at index 1, where its single user and the two
    // cells of a add up to 3.
    EXPECT_EQ(assets[0].m_RefCount, 0u);
    EXPECT_EQ(assets[0].m_Data.id, 0);
    EXPECT_EQ(assets[1].m_RefCount, 3u);
}

TEST_F(TilemapTest, ATileThatRefreshesItsOwnCellStopsAtDepthSixteen)
{
    const InstanceID tile = NewAsset();
    // Each refresh asks for data, which refreshes again, so only the nesting limit ends the
    // recursion. The refresh beyond it logs one error and makes no data call, which leaves exactly
    // as many calls as the limit.
    host.tiles[tile].getTileData = [](const Vector3Int& c, Tilemap& tilemap, TileAssetData&) {
        tilemap.RefreshTile(c);
        return true;
    };
    LogCapture log;
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    EXPECT_EQ(host.getTileDataCalls, kTileRefreshNestingLimit);
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_EQ(log.Count("RefreshTile of cell (0, 0, 0) is nested more than 16 deep: a tile script refreshes the cell it is asked about. The deeper refresh was skipped."), 1u);
    // The player goes on: the next edit works.
    map->SetTileAsset(Vector3Int(1, 0, 0), NewDataTile(0));
    EXPECT_EQ(map->GetTileCount(), 2u);
}

TEST_F(TilemapTest, ScriptsThatEditTheMapDuringTheirCallsLeaveItConsistent)
{
    const InstanceID plain = NewDataTile(0);
    const InstanceID vanishing = NewAsset();
    // Empties its own cell and a neighbour while its data is asked for.
    host.tiles[vanishing].getTileData = [](const Vector3Int& c, Tilemap& tilemap, TileAssetData&) {
        tilemap.SetTileAsset(c, 0);
        tilemap.SetTileAsset(Vector3Int(c.x + 1, c.y, c.z), 0);
        return true;
    };
    for (int x = 0; x < 4; ++x)
        map->SetTileAsset(Vector3Int(x, 0, 0), plain);
    // These calls walk over the tiles while the script removes the current one and the next, so
    // the walk must not rely on records staying where they were.
    map->SwapTileAsset(plain, vanishing);
    map->RefreshAllTiles();
    map->StartUpAllTiles();
    EXPECT_EQ(map->GetTileCount(), 0u);
    // Each removal made inside a script must give its reference back exactly once; a missed or
    // doubled release would leave a count other than 0.
    for (const auto& entry : map->GetTileAssetArray())
        EXPECT_EQ(entry.m_RefCount, 0u);
}
} // namespace tilemaptests
