/*
 * Checks how tile colliders follow edits of a tilemap, on their own fixtures and through a
 * composite. Tiles are rows in a script host's table, and editing the tilemap makes the collider
 * queue change records. A late update pass applies them, after which the tests read fixtures, cell
 * ranges or composite paths. The script host and the outline tracer are global hooks, so the
 * fixture class installs them before any object is made and puts them back once the world and the
 * assets are gone. Edits are not visible in the shapes until LateUpdateFrame or RecreateShapes has
 * run.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <map>
#include <set>
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Tests/PolygonShapeArea2D.h"
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Testing/Physics2D/TableTileScriptHost.h"
#include "Runtime/Sprites/Sprite.h"

namespace physics2dtests
{
namespace
{
using namespace Physics2DKit;

// The tracer hook is a plain function pointer without context, so its call count has to live at
// file scope. SetUp resets it for each test.
int s_TraceCalls = 0;
// Gives every sprite the same unit square around its pivot, so expected positions do not depend on
// image data.
void CountingTracer(const Sprite&, TileOutlinePaths& out)
{
    ++s_TraceCalls;
    TileOutlinePath& square = out.emplace_back();
    square.push_back(Vector2f(-0.5f, -0.5f));
    square.push_back(Vector2f(0.5f, -0.5f));
    square.push_back(Vector2f(0.5f, 0.5f));
    square.push_back(Vector2f(-0.5f, 0.5f));
}

Matrix4x4f Scaled(float sx, float sy)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    return m;
}

// Keeps one current map: mapObject and map always name the result of the latest MakeMap call, and
// the helpers work on those.
class TilemapCollider2DTest : public Physics2DWorld
{
protected:
    void SetUp() override
    {
        Physics2DWorld::SetUp();
        SetTileScriptHost(&host);
        s_TraceCalls = 0;
        SetTileSpriteOutlineTracer(&CountingTracer);
        gridObject = &Make("Grid", Vector3f(), {Grid::GetTypeStatic()});
        grid = Get<Grid>(*gridObject);
    }
    // The world comes down before the assets its tiles refer to, and the hooks go last. Passing
    // null to the tracer setter brings back the default tracer rather than leaving none.
    void TearDown() override
    {
        Physics2DWorld::TearDown();
        for (Object* object : assets)
            DestroySingleObject(object);
        SetTileSpriteOutlineTracer(nullptr);
        SetTileScriptHost(nullptr);
    }
    // The tilemap under the grid, optionally on a static body with a composite its collider feeds.
    TilemapCollider2D& MakeMap(bool composite)
    {
        if (composite)
            mapObject = &Make("Map", Vector3f(), {Tilemap::GetTypeStatic(), Rigidbody2D::GetTypeStatic(), CompositeCollider2D::GetTypeStatic(), TilemapCollider2D::GetTypeStatic()}, &TransformOf(*gridObject));
        else
            mapObject = &Make("Map", Vector3f(), {Tilemap::GetTypeStatic(), TilemapCollider2D::GetTypeStatic()}, &TransformOf(*gridObject));
        // Overwritten by every call, so a test that makes several maps edits only the newest one
        // through these members.
        map = Get<Tilemap>(*mapObject);
        TilemapCollider2D& collider = *Get<TilemapCollider2D>(*mapObject);
        if (composite)
        {
            Get<Rigidbody2D>(*mapObject)->SetBodyType(kRigidbodyStatic);
            collider.SetUsedByComposite(true);
        }
        return collider;
    }
    // A tile asset; without a sprite of its own it shows a plain one (a cell without a sprite has
    // no old state for the store to announce).
    InstanceID NewTile(int32_t colliderType, InstanceID sprite = 0, const Matrix4x4f& matrix = Scaled(1.0f, 1.0f))
    {
        // A tile with sprite 0 would take the store's other announcement path, so the default is a
        // fresh sprite without a physics shape, which ends up at the counting tracer.
        if (sprite == 0)
            sprite = NewSprite();
        // Only the instance ID of this object counts, as the key under which the host finds the
        // tile data. Its type plays no part.
        Object* asset = NewObject<PhysicsMaterial2D>();
        assets.push_back(asset);
        TileAssetData data;
        data.colliderType = colliderType;
        data.sprite = sprite;
        data.transform = matrix;
        host.tiles[asset->GetInstanceID()] = data;
        return asset->GetInstanceID();
    }
    // A tile asset without a sprite: the store never initialises its cells, so it announces
    // their changes without a pre-change.
    InstanceID NewSpritelessTile(int32_t colliderType, const Matrix4x4f& matrix = Scaled(1.0f, 1.0f))
    {
        // NewTile replaces a zero sprite with a new one, so the sprite has to be cleared in the
        // table afterwards.
        const InstanceID tile = NewTile(colliderType, 0, matrix);
        host.tiles[tile].sprite = 0;
        return tile;
    }
    // A sprite whose physics shape is a w x h rectangle around its pivot (none: traced).
    InstanceID NewSprite(float w = 0.0f, float h = 0.0f)
    {
        Sprite* sprite = NewObject<Sprite>();
        assets.push_back(sprite);
        // With no width the physics shape stays empty, which is what sends BuildTilePaths to the
        // tracer.
        if (w > 0.0f)
        {
            TileOutlinePath& path = sprite->GetPhysicsShape().emplace_back();
            path.push_back(Vector2f(-w * 0.5f, -h * 0.5f));
            path.push_back(Vector2f(w * 0.5f, -h * 0.5f));
            path.push_back(Vector2f(w * 0.5f, h * 0.5f));
            path.push_back(Vector2f(-w * 0.5f, h * 0.5f));
        }
        return sprite->GetInstanceID();
    }
    // Sets the cells one by one, row by row, so each cell announces its own change as in a
    // script's loop.
    void FillGrid(InstanceID tile, int32_t width, int32_t height)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                map->SetTileAsset(Vector3Int(x, y, 0), tile);
    }
    // Runs the late update behaviours once. The collider registers itself there, so this is the
    // point where queued records or a pending full rebuild take effect.
    static void LateUpdateFrame() { GetLateUpdateBehaviourManager()->Update(); }
    // Collects fixture pointers rather than indices: indices shift when a cell is rebuilt, while a
    // fixture that was left alone keeps its address.
    std::set<b2Fixture*> Fixtures(const Collider2D& collider) const
    {
        std::set<b2Fixture*> out;
        for (int32_t i = 0; i < collider.GetShapeCount(); ++i)
            out.insert(collider.GetFixture(i));
        return out;
    }
    // Needs MakeMap(true) as the latest call, because the component is dereferenced without a
    // check.
    CompositeCollider2D& Composite() { return *Get<CompositeCollider2D>(*mapObject); }

    TableTileScriptHost host;
    GameObject* gridObject = nullptr;
    GameObject* mapObject = nullptr;
    Grid* grid = nullptr;
    Tilemap* map = nullptr;
    std::vector<Object*> assets;
};
} // namespace

TEST_F(TilemapCollider2DTest, AGridTileFollowsTheCellSizeAndGap)
{
    grid->SetCellSize(Vector3f(2.0f, 1.0f, 1.0f));
    grid->SetCellGap(Vector3f(1.0f, 0.0f, 0.0f));
    TilemapCollider2D& collider = MakeMap(false);
    TileOutlinePaths paths(kMemTempAlloc);
    ASSERT_TRUE(collider.BuildTilePaths(paths, Vector3Int(1, 0, 0), 0, Scaled(1, 1), kTileColliderGrid));
    ASSERT_EQ(paths.size(), 1u);
    // Cells are spaced by size plus gap, 2 + 1 = 3 in x, so cell 1 starts at 3. The tile covers
    // only the cell's size and ends at 5, leaving the gap open.
    const Vector2f expected[4] = {Vector2f(3, 0), Vector2f(3, 1), Vector2f(5, 1), Vector2f(5, 0)};
    ASSERT_EQ(paths[0].size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(paths[0][i], expected[i]);

    // None contributes nothing; an unknown type contributes nothing but answers true.
    EXPECT_FALSE(collider.BuildTilePaths(paths, Vector3Int(0, 0, 0), 0, Scaled(1, 1), kTileColliderNone));
    EXPECT_TRUE(collider.BuildTilePaths(paths, Vector3Int(0, 0, 0), 0, Scaled(1, 1), 7));
    EXPECT_EQ(paths.size(), 1u);
}

TEST_F(TilemapCollider2DTest, SpriteTilesTraceAnOutlineOncePerSpriteAndAnimatedTilesKeepTheirOwn)
{
    TilemapCollider2D& collider = MakeMap(false);
    const InstanceID traced = NewSprite();
    const InstanceID tile = NewTile(kTileColliderSprite, traced);
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    map->SetTileAsset(Vector3Int(3, 0, 0), tile);
    collider.RecreateShapes(nullptr);
    // Two cells share the sprite, so there are two shapes but a single trace and a single cached
    // outline.
    EXPECT_EQ(s_TraceCalls, 1);
    EXPECT_EQ(collider.GetCachedOutlineCount(), 1);
    EXPECT_EQ(collider.GetShapeCount(), 2);
    // Placed about the cell's centre by the default anchor.
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(3.5f, 0.5f)));
    EXPECT_FALSE(collider.OverlapPoint(Vector2f(2.5f, 0.5f)));

    // A tile showing an animation frame still collides with its own sprite in a full build.
    Tile shown = map->GetTiles().begin()->second;
    // Works on a copy of the stored tile, so the flag and the bad index below never reach the
    // tilemap.
    shown.m_TileFlags |= kTileFlagShowsAnimationFrame;
    TileOutlinePaths paths(kMemTempAlloc);
    EXPECT_TRUE(collider.BuildStoredTilePaths(Vector3Int(0, 0, 0), shown, paths));
    // Indices past the shared arrays contribute nothing.
    shown.m_TileMatrixIndex = 1000;
    EXPECT_FALSE(collider.BuildStoredTilePaths(Vector3Int(0, 0, 0), shown, paths));
}

TEST_F(TilemapCollider2DTest, OneCellEditRebuildsOnlyThatCellsFixtures)
{
    TilemapCollider2D& collider = MakeMap(false);
    FillGrid(NewTile(kTileColliderGrid), 10, 10);
    collider.RecreateShapes(nullptr);
    ASSERT_EQ(collider.GetCellFixtureRanges().size(), 100u);
    ASSERT_EQ(collider.GetShapeCount(), 100);
    const TilemapCollider2D::CellFixtureRange edited = collider.GetCellFixtureRanges().at(Vector3Int(4, 5, 0));
    // Everything except the edited cell's fixture must survive, so that one is taken out of the
    // set to be compared.
    std::set<b2Fixture*> before = Fixtures(collider);
    before.erase(collider.GetFixture(edited.first));

    map->SetTransformMatrix(Vector3Int(4, 5, 0), Scaled(0.5f, 0.5f));
    // The full rebuild above dropped the records queued by FillGrid, so these two belong to this
    // edit: the old shape's removal and the new shape's addition.
    ASSERT_EQ(collider.GetPendingTileChanges().size(), 2u);
    LateUpdateFrame();
    EXPECT_TRUE(collider.GetPendingTileChanges().empty());
    std::set<b2Fixture*> after = Fixtures(collider);
    EXPECT_EQ(after.size(), 100u);
    for (b2Fixture* kept : before)
        EXPECT_EQ(after.count(kept), 1u);
    // The ranges still name each cell's own fixture.
    const TilemapCollider2D::CellFixtureRange moved = collider.GetCellFixtureRanges().at(Vector3Int(4, 5, 0));
    // The old fixture is removed first and every later index drops by one. The new fixture is then
    // appended to the remaining 99, at index 99.
    EXPECT_EQ(moved.first, 99);
    // Scaled by 0.5 in both directions, the unit cell has an area of 0.25.
    EXPECT_NEAR(PolygonShapeArea(*static_cast<const b2PolygonShape*>(collider.GetFixture(99)->GetShape())), 0.25f, 1e-5f);
    const TilemapCollider2D::CellFixtureRange next = collider.GetCellFixtureRanges().at(Vector3Int(5, 5, 0));
    // Cell (5, 5) came right after the edited one, so it slides into the freed index. A range that
    // was not shifted would name a neighbour's fixture.
    EXPECT_EQ(next.first, edited.first);
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(5.5f, 5.5f)));
}

TEST_F(TilemapCollider2DTest, ChangesWithinOneFrameCoalesce)
{
    TilemapCollider2D& collider = MakeMap(false);
    const InstanceID a = NewTile(kTileColliderGrid);
    const InstanceID b = NewTile(kTileColliderGrid, 0, Scaled(0.5f, 0.5f));
    map->SetTileAsset(Vector3Int(0, 0, 0), a);
    LateUpdateFrame();
    ASSERT_EQ(collider.GetShapeCount(), 1);

    map->SetTileAsset(Vector3Int(0, 0, 0), b);
    // The first edit queues the removal of a and the addition of b. Here the removal of b cancels
    // that addition, and a is added again, which leaves two records instead of four.
    map->SetTileAsset(Vector3Int(0, 0, 0), a);
    // A reference to the collider's live list, so the checks after the next late update see its
    // current content.
    const dynamic_array<TilemapCollider2D::TileChangeRecord>& pending = collider.GetPendingTileChanges();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].kind, TilemapCollider2D::kRemoveShape);
    EXPECT_EQ(pending[1].kind, TilemapCollider2D::kAddShape);
    EXPECT_EQ(pending[1].matrix.Get(0, 0), 1.0f);
    LateUpdateFrame();
    ASSERT_EQ(collider.GetShapeCount(), 1);
    EXPECT_NEAR(PolygonShapeArea(*static_cast<const b2PolygonShape*>(collider.GetFixture(0)->GetShape())), 1.0f, 1e-5f);

    // A colour change concerns no collider; a layout change asks for one full rebuild.
    map->SetTileColor(Vector3Int(0, 0, 0), ColorRGBAf(1, 0, 0, 1));
    // The list was emptied by the late update, and the colour change must not put anything into
    // it.
    EXPECT_TRUE(pending.empty());
    map->SetTileAnchor(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(collider.IsFullRebuildPending());
    LateUpdateFrame();
    EXPECT_FALSE(collider.IsFullRebuildPending());
    EXPECT_EQ(collider.GetShapeCount(), 1);
}

// A cell without a sprite changes its asset with no pre-change: its old shapes still go, whether
// the new tile has no collider or a smaller one, on fixtures and on a composite.
TEST_F(TilemapCollider2DTest, ASpritelessCellDropsItsOldShapesWhenItsAssetChanges)
{
    const struct
    {
        bool composite;
        int32_t newType;
        bool centreInside;
    } cases[] = {
        {false, kTileColliderNone, false},
        {false, kTileColliderGrid, true},
        {true, kTileColliderNone, false},
        {true, kTileColliderGrid, true},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new map under the same grid while the earlier ones stay, so the checks
        // ask this map's collider rather than the world.
        TilemapCollider2D& collider = MakeMap(c.composite);
        // Polygons, so that a point inside the composite's area overlaps it.
        if (c.composite)
            Composite().SetGeometryType(CompositeCollider2D::kPolygons);
        // With a composite the tile collider has no shapes of its own, so the point tests have to
        // go to the composite.
        Collider2D& shapes = c.composite ? static_cast<Collider2D&>(Composite()) : collider;
        map->SetTileAsset(Vector3Int(0, 0, 0), NewSpritelessTile(kTileColliderGrid));
        LateUpdateFrame();
        ASSERT_TRUE(shapes.OverlapPoint(Vector2f(0.9f, 0.9f))) << c.composite;

        // At half scale the new tile no longer reaches (0.9, 0.9) but still covers (0.5, 0.5). The
        // first point therefore reveals a leftover old shape and the second a missing new one.
        map->SetTileAsset(Vector3Int(0, 0, 0), NewSpritelessTile(c.newType, Scaled(0.5f, 0.5f)));
        LateUpdateFrame();
        EXPECT_FALSE(shapes.OverlapPoint(Vector2f(0.9f, 0.9f))) << c.composite << " " << c.newType;
        EXPECT_EQ(shapes.OverlapPoint(Vector2f(0.5f, 0.5f)), c.centreInside) << c.composite << " " << c.newType;
        if (!c.composite)
        {
            EXPECT_EQ(collider.GetShapeCount(), c.centreInside ? 1 : 0) << c.newType;
        }
    }
}

TEST_F(TilemapCollider2DTest, ACompositeRowMergesAndSplitsWhenItsMiddleGoes)
{
    TilemapCollider2D& collider = MakeMap(true);
    const InstanceID tile = NewTile(kTileColliderGrid);
    FillGrid(tile, 3, 1);
    LateUpdateFrame();
    EXPECT_EQ(collider.GetShapeCount(), 0);
    EXPECT_TRUE(collider.GetCellFixtureRanges().empty());
    // Three unit cells in a row unite to one 3 x 1 rectangle: one path with only its four corners.
    EXPECT_EQ(Composite().GetPathCount(), 1);
    EXPECT_EQ(Composite().GetPointCount(), 4);

    // Asset 0 empties the cell. The two remaining squares do not touch, so they give two paths of
    // four points each.
    map->SetTileAsset(Vector3Int(1, 0, 0), 0);
    LateUpdateFrame();
    EXPECT_EQ(Composite().GetPathCount(), 2);
    EXPECT_EQ(Composite().GetPointCount(), 8);
}

// Taking one of two overlapping tiles away leaves the other's whole outline.
TEST_F(TilemapCollider2DTest, RemovingATileKeepsTheAreaAnotherTileCovers)
{
    MakeMap(true);
    // A 1.6 wide shape about a cell centre at 0.5 spans -0.3 to 1.3, and its neighbour spans 0.7
    // to 2.3, so the two overlap between 0.7 and 1.3.
    const InstanceID wide = NewTile(kTileColliderSprite, NewSprite(1.6f, 1.0f));
    map->SetTileAsset(Vector3Int(0, 0, 0), wide);
    map->SetTileAsset(Vector3Int(1, 0, 0), wide);
    LateUpdateFrame();
    ASSERT_EQ(Composite().GetPathCount(), 1);
    map->SetTileAsset(Vector3Int(1, 0, 0), 0);
    LateUpdateFrame();
    ASSERT_EQ(Composite().GetPathCount(), 1);
    EXPECT_EQ(Composite().GetPointCount(), 4);
    float minX = 1e9f, maxX = -1e9f;
    for (const Vector2f& p : Composite().GetCompositePolygon().GetPath(0))
    {
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
    }
    EXPECT_NEAR(minX, -0.3f, 1e-5f);
    // Cutting the removed tile's outline out of the union would have ended this one at 0.7.
    // Reaching 1.3 shows that the remaining tile was united afresh.
    EXPECT_NEAR(maxX, 1.3f, 1e-5f);
}

TEST_F(TilemapCollider2DTest, AHugeTileMatrixLeavesOutOnlyThatTile)
{
    MakeMap(true);
    FillGrid(NewTile(kTileColliderGrid), 2, 1);
    // Scaled by 1e30, the tile lies far beyond the point limit for tile outlines. The two ordinary
    // cells must still merge into one four-point path.
    map->SetTileAsset(Vector3Int(5, 0, 0), NewTile(kTileColliderGrid, 0, Scaled(1e30f, 1e30f)));
    LateUpdateFrame();
    EXPECT_EQ(Composite().GetPathCount(), 1);
    EXPECT_EQ(Composite().GetPointCount(), 4);
    // Now one of the merged cells becomes too large. Its neighbour stays, again as one path with
    // four points.
    map->SetTransformMatrix(Vector3Int(0, 0, 0), Scaled(1e30f, 1.0f));
    LateUpdateFrame();
    EXPECT_EQ(Composite().GetPathCount(), 1);
    EXPECT_EQ(Composite().GetPointCount(), 4);
}

TEST_F(TilemapCollider2DTest, EditsWithoutTheirCompositeKeepThePendingListBounded)
{
    TilemapCollider2D& collider = MakeMap(false);
    FillGrid(NewTile(kTileColliderGrid), 10, 10);
    // The object has no CompositeCollider2D, so from here on the records cannot be applied and
    // would pile up.
    collider.SetUsedByComposite(true);
    LateUpdateFrame();
    ASSERT_EQ(collider.GetComposite(), nullptr);
    size_t largest = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        for (int edit = 0; edit < 100; ++edit)
        {
            const Vector3Int cell(edit % 10, edit / 10, 0);
            // The parity of edit and frame swaps the scale between 0.5 and 1 from one frame to the
            // next, so edits do not cancel out as repeats of the same matrix.
            map->SetTransformMatrix(cell, Scaled(edit % 2 == frame % 2 ? 0.5f : 1.0f, 1.0f));
            // Sampled after every edit, because a late update may empty the list again before the
            // frame ends.
            largest = collider.GetPendingTileChanges().size() > largest ? collider.GetPendingTileChanges().size() : largest;
        }
        LateUpdateFrame();
    }
    // 100 frames of 100 edits with two records each could queue about 20,000. With 100 tiles the
    // bound is its minimum, 1024.
    EXPECT_LE(largest, 1024u);
    // Guards against passing for the wrong reason: records really were queued.
    EXPECT_GT(largest, 0u);
}
} // namespace physics2dtests
