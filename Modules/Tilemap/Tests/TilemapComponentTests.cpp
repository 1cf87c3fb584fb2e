/*
 * Checks where a tilemap takes its cell layout from, which setters announce a change, and how the
 * bounds are shrunk or used to cut tiles away. The fixture supplies a map below a grid and a
 * shared event list that receives the change messages and the destruction of recorded objects.
 * Tests clear that list just before the step they examine, because the setup adds entries of its
 * own.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace tilemaptests
{
namespace
{
void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Relies on a GameObject having a Transform even when only other components were named at its
// creation; the result is not checked for null.
Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }
} // namespace

TEST_F(TilemapTest, WithoutAGridTheLayoutIsTheDefaultAndSettersWarn)
{
    GameObject& lone = NewGameObject("Lone", "Tilemap");
    Tilemap& tilemap = *lone.QueryComponent<Tilemap>();
    TransformOf(lone).SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(tilemap.GetGrid(), nullptr);
    ExpectVector(tilemap.GetCellSize(), Vector3f(1, 1, 1));
    // Without a grid the cell adds nothing: cell (7, -2, 3) lands on the object's own position.
    ExpectVector(tilemap.CellToWorld(Vector3Int(7, -2, 3)), Vector3f(4, 5, 6));
    LogCapture log;
    tilemap.SetCellSize(Vector3f(2, 2, 2));
    tilemap.SetCellSwizzle(3);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "SetCellSize failed on Tilemap as it is not attached to a Grid.");
    EXPECT_EQ(log.Entries()[0].instanceId, tilemap.GetInstanceID());
    EXPECT_EQ(log.Entries()[1].message, "SetCellSwizzle failed on Tilemap as it is not attached to a Grid.");
}

TEST_F(TilemapTest, TheLayoutComesFromTheNearestEnabledGrid)
{
    EXPECT_EQ(map->GetGrid(), grid);
    grid->SetCellSize(Vector3f(2, 1, 1));
    // Cell size times cell: 3 * 2 = 6 and 1 * 1 = 1, with no gap yet.
    ExpectVector(map->CellToLocal(Vector3Int(3, 1, 0)), Vector3f(6, 1, 0));
    map->SetCellGap(Vector3f(1, 0, 0));  // the tilemap's setters change its grid
    ExpectVector(grid->GetCellGap(), Vector3f(1, 0, 0));

    // A disabled grid in between is skipped.
    GameObject& middle = NewGameObject("Middle", "Grid");
    TransformOf(middle).SetParent(&TransformOf(*gridObject));
    Events().clear();
    TransformOf(*mapObject).SetParent(&TransformOf(middle));
    EXPECT_EQ(map->GetGrid(), middle.QueryComponent<Grid>());
    // Reparenting may announce other changes too, so the list is searched instead of compared as a
    // whole.
    EXPECT_NE(std::find(Events().begin(), Events().end(), "changed 4"), Events().end());
    middle.QueryComponent<Grid>()->SetEnabled(false);
    EXPECT_EQ(map->GetGrid(), grid);
    TransformOf(*mapObject).SetParent(&TransformOf(*gridObject));
}

TEST_F(TilemapTest, SettingsAnnounceOnlyRealChanges)
{
    // The z value is off the default 0 by 5e-7, which is below the tolerance for a change. The
    // colour and origin that follow are exactly the defaults.
    map->SetTileAnchor(Vector3f(0.5f, 0.5f, 0.0000005f));
    map->SetColor(ColorRGBAf(1, 1, 1, 1));
    map->SetOrigin(Vector3Int(0, 0, 0));
    EXPECT_TRUE(Events().empty());
    map->SetOrientation(9);
    EXPECT_EQ(Events(), std::vector<std::string>{"changed 6"});
    EXPECT_EQ(map->GetOrientation(), 9);
    Matrix4x4f custom;
    custom.SetIdentity();
    custom.Get(0, 3) = 5.0f;
    map->SetOrientationMatrix(custom);
    EXPECT_EQ(map->GetOrientationMatrix().Get(0, 3), 5.0f);
    // Stored silently while a fixed orientation is in use.
    map->SetOrientation(kTileOrientationXZ);
    Events().clear();
    custom.Get(1, 3) = 1.0f;
    map->SetOrientationMatrix(custom);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(map->GetOrientationMatrix().Get(2, 1), 1.0f);  // XZ: the y axis goes to z
    // The z axis goes to minus y, which keeps the matrix a pure rotation. The custom matrix set
    // above has 0 here, so the getter evidently returns the fixed orientation's matrix.
    EXPECT_EQ(map->GetOrientationMatrix().Get(1, 2), -1.0f);
}

TEST_F(TilemapTest, CompressBoundsShrinksToTheTilesAndCompactsTheArrays)
{
    const InstanceID tile = NewDataTile(NewAsset());
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    map->SetTileAsset(Vector3Int(2, 2, 0), tile);
    map->SetTileAsset(Vector3Int(4, 3, 0), tile);
    map->SetTileColor(Vector3Int(2, 2, 0), ColorRGBAf(1, 0, 0, 1));
    map->SetTileColor(Vector3Int(4, 3, 0), ColorRGBAf(0, 1, 0, 1));
    // Emptying the corner cell leaves the bounds as they are; only CompressBounds pulls them in.
    map->SetTileAsset(Vector3Int(0, 0, 0), 0);
    Events().clear();
    map->CompressBounds();
    ExpectCell(map->GetOrigin(), Vector3Int(2, 2, 0));
    // The tiles left are at (2, 2) and (4, 3), so the size is 4 - 2 + 1 = 3 by 3 - 2 + 1 = 2.
    ExpectCell(map->GetSize(), Vector3Int(3, 2, 1));
    EXPECT_EQ(Events(), (std::vector<std::string>{"changed 1", "changed 1"}));
    ASSERT_EQ(map->GetTileColorArray().size(), 2u);
    // Compacting may move colours to other indices. Reading them through their cells shows that
    // the tiles' indices were moved along.
    EXPECT_EQ(map->GetTileColor(Vector3Int(2, 2, 0)).r, 1.0f);
    EXPECT_EQ(map->GetTileColor(Vector3Int(4, 3, 0)).g, 1.0f);
}

TEST_F(TilemapTest, ResizeBoundsCutsAwayTheTilesOutside)
{
    GameObject& prefab = NewGameObject("Prefab", "DestroyRecorder");
    const InstanceID tile = NewDataTile(NewAsset());
    const InstanceID prefabID = prefab.GetInstanceID();
    // The wrapper needs its own copy of the old function, since the slot it came from is
    // overwritten; a reference to the slot would make it call itself. The wrapped function must
    // leave gameObject alone, as it runs after the id is set.
    auto data = host.tiles[tile].getTileData;
    host.tiles[tile].getTileData = [data, prefabID](const Vector3Int& c, Tilemap& t, TileAssetData& out) {
        out.gameObject = prefabID;
        return data(c, t, out);
    };
    for (int x = 0; x < 3; ++x)
        map->SetTileAsset(Vector3Int(x, 0, 0), tile);
    // Setting the size alone removes no tile. The cut happens in ResizeBounds, so the events
    // cleared in between show the two destroyed objects followed by one change message.
    map->SetSize(Vector3Int(1, 1, 1));
    Events().clear();
    map->ResizeBounds();
    EXPECT_EQ(map->GetTileCount(), 1u);
    EXPECT_NE(map->FindTile(Vector3Int(0, 0, 0)), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroyed", "destroyed", "changed 6"}));
    EXPECT_EQ(map->GetTileAssetArray()[0].m_RefCount, 1u);
}
} // namespace tilemaptests
