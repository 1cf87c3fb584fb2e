/*
 * Exercises the runtime navmesh builder from source geometry to queries on the live navmesh. Most
 * tests update a data object through the fixture, then check its tile coordinates, the addresses
 * of its tile buffers, or points sampled from the manager once the data is added to it. Separate
 * tests cover the derivation of voxel settings and the progress value without building anything.
 * The asynchronous tests start operations, let the queue integrate or discard their results, and
 * release each operation when they have finished with it.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/Tests/NavMeshBuilderTestScene.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Tovan;

namespace
{
using Tiles = std::vector<std::pair<int, int>>;
// With default settings a tile is 256 cells of 1/6 unit, about 42.67 units wide. A 10-unit floor
// centred on the origin spans -5 to 5, so it touches tiles -1 and 0 on both axes. The list is in
// sorted order to match what TileCoordinates returns.
const Tiles kFourTilesAroundOrigin = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};

// Height is left out because the probes stand slightly above the surface they sample: 0.6 against
// a floor top of 0.5.
float DistanceXZ(const Vector3f& a, const Vector3f& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Returns buffer addresses, not contents. A tile that an update keeps also keeps its buffer, so
// equal addresses mean nothing was rebuilt. After a later update the old pointers may dangle:
// compare them, but don't read through them.
std::vector<const uint8_t*> TileBytes(const NavMeshData& data)
{
    std::vector<const uint8_t*> bytes;
    for (const NavMeshTileData& tile : data.m_NavMeshTiles)
        bytes.push_back(tile.m_MeshData.data());
    return bytes;
}

TEST_F(NavMeshBuilderTest, BoxFloorBuildsFourErodedTilesAndRebuildsNothingUnchanged)
{
    NavMeshData* data = NewData();
    // The unit cube scaled to 10 x 1 x 10 has its top at y = 0.5, the height the samples below
    // expect.
    const std::vector<NavMeshBuildSource> floor = {CubeMeshSource(Vector3f(0, 0, 0), Vector3f(10, 1, 10))};
    EXPECT_TRUE(Update(*data, floor));
    EXPECT_EQ(TileCoordinates(*data), kFourTilesAroundOrigin);
    EXPECT_NE(manager->AddNavMeshData(data, data->m_Position, data->m_Rotation), 0);
    EXPECT_EQ(LiveTiles(), 4);

    NavMeshQueryHit hit;
    ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(0, 3, 0), filter, 5.0f));
    EXPECT_NEAR(hit.position.y, 0.5f, 0.1f);
    // The agent's radius keeps it half a unit from the edge.
    ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(4.9f, 0.5f, 0), filter, 1.0f));
    // The floor ends at x = 5 and the radius takes off 0.5, giving 4.5. The tolerance is about one
    // cell of 1/6 unit, since erosion works in whole cells.
    EXPECT_NEAR(hit.position.x, 4.5f, 0.17f);

    // Same inputs, wider request: no tile changes and the data keeps its recorded bounds.
    const std::vector<const uint8_t*> before = TileBytes(*data);
    EXPECT_TRUE(Update(*data, floor, Bounds(25.0f)));
    EXPECT_EQ(TileBytes(*data), before);
    EXPECT_EQ(data->m_SourceBounds.m_Extent.x, 20.0f);

    // An update without sources empties the data, and the live navmesh follows without the data
    // being removed or added again.
    EXPECT_TRUE(Update(*data, {}));
    EXPECT_TRUE(data->m_NavMeshTiles.empty());
    EXPECT_EQ(LiveTiles(), 0);
}

TEST_F(NavMeshBuilderTest, OnlyTilesWhoseSourcesChangedAreRebuilt)
{
    NavMeshData* data = NewData();
    const NavMeshBuildSource floor = Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    EXPECT_TRUE(Update(*data, {floor}));
    const std::vector<const uint8_t*> before = TileBytes(*data);
    // A box outside the requested bounds touches no tile's hash.
    EXPECT_TRUE(Update(*data, {floor, Box(Vector3f(30, 0, 0), Vector3f(1, 1, 1))}));
    EXPECT_EQ(TileBytes(*data), before);
    // A box within the floor's height on tile (0, 0) alone (borders included) rebuilds that tile
    // and keeps the other three; one that raised the build's top would change every tile's bounds.
    EXPECT_TRUE(Update(*data, {floor, Box(Vector3f(3, 0, 3), Vector3f(1, 1, 1))}));
    ASSERT_EQ(TileCoordinates(*data), kFourTilesAroundOrigin);
    int kept = 0;
    for (const uint8_t* bytes : TileBytes(*data))
        kept += std::count(before.begin(), before.end(), bytes) != 0;
    EXPECT_EQ(kept, 3);
}

TEST_F(NavMeshBuilderTest, PrimitiveBoxAndCubeMeshBuildTheSameTiles)
{
    NavMeshData* fromMesh = NewData();
    NavMeshData* fromBox = NewData();
    EXPECT_TRUE(Update(*fromMesh, {CubeMeshSource(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    EXPECT_TRUE(Update(*fromBox, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    ASSERT_EQ(TileCoordinates(*fromBox), kFourTilesAroundOrigin);
    // Tiles are paired by index, which relies on both builds storing them in the same order. Only
    // polygon counts and lower bounds are compared, so the two need not match byte for byte.
    for (size_t i = 0; i < 4; ++i)
    {
        const NavMeshHeader* a = reinterpret_cast<const NavMeshHeader*>(fromMesh->m_NavMeshTiles[i].m_MeshData.data());
        const NavMeshHeader* b = reinterpret_cast<const NavMeshHeader*>(fromBox->m_NavMeshTiles[i].m_MeshData.data());
        EXPECT_EQ(a->polyCount, b->polyCount);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a->bmin[k], b->bmin[k], 1e-4f);
    }
}

// Where the walkable surface nearest to a probe above the floor's centre lies, for floors
// carrying another source.
// A modifier box at the origin whose transform scales x and z by 4.
NavMeshBuildSource ScaledModifier(const Vector3f& size, int area)
{
    NavMeshBuildSource source = {};
    source.transform.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 1, 4));
    source.size = size;
    source.shape = kBuildSourceModifierBox;
    source.area = area;
    return source;
}

// One floor-plus-extra-source scenario. When error is set, that message must be logged exactly
// once; when it is null, messages are not checked.
struct AreaCase
{
    const char* name;
    NavMeshBuildSource extra;
    float probeX;       // the probe stands at (probeX, 0.6, 0)
    float minDistance;  // of the nearest walkable point from the probe, in x-z
    float maxDistance;
    int32_t mask;       // of the hit; 0: not checked
    const char* error = nullptr;
};

TEST_F(NavMeshBuilderTest, AreaRulesOfGeometryAndModifierVolumes)
{
    // The distances follow from the geometry: a blocked square of 2 units ends 1 unit from the
    // centre, and the agent radius of 0.5 pushes the nearest walkable point to about 1.5, hence
    // 1.3 to 1.7. Where the centre stays walkable the distance is near 0. A hit's mask has one bit
    // per area, so area 3 gives 8 and the plain floor, area 0, gives 1.
    const AreaCase cases[] = {
        {"not-walkable modifier 2x2x2", Box(Vector3f(0, 0, 0), Vector3f(2, 2, 2), 1, kBuildSourceModifierBox), 0, 1.3f, 1.7f, 0},
        {"not-walkable slab lying on the floor", Box(Vector3f(0, 0.52f, 0), Vector3f(2, 0.04f, 2), 1), 0, 1.3f, 1.8f, 0},
        {"area 3 modifier", Box(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 3, kBuildSourceModifierBox), 0, 0.0f, 0.05f, 1 << 3},
        // A 1-unit box scaled by 4 covers 4 units, as a box source of that transform would.
        {"scaled area 3 modifier", ScaledModifier(Vector3f(1, 4, 1), 3), 1.5f, 0.0f, 0.05f, 1 << 3},
        {"no extra source", Box(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, 99), 0, 0.0f, 0.05f, 1 << 0},
        {"area 31 modifier", Box(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 31, kBuildSourceModifierBox), 0, 0.0f, 0.05f, int32_t(1u << 31)},
        // Areas outside 0 to 31 are refused, not folded onto another area (40 would be 8).
        {"area 40 modifier", Box(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 40, kBuildSourceModifierBox), 0, 0.0f, 0.05f, 1 << 0,
            "RuntimeNavMeshBuilder. Source area 40 out of range (0 to 31) at index: 1"},
        {"area -1 modifier", Box(Vector3f(0, 0, 0), Vector3f(4, 4, 4), -1, kBuildSourceModifierBox), 0, 0.0f, 0.05f, 1 << 0,
            "RuntimeNavMeshBuilder. Source area -1 out of range (0 to 31) at index: 1"},
        {"area 33 slab lying on the floor", Box(Vector3f(0, 0.52f, 0), Vector3f(2, 0.04f, 2), 33), 0, 0.0f, 0.05f, 1 << 0,
            "RuntimeNavMeshBuilder. Source area 33 out of range (0 to 31) at index: 1"},
    };
    for (const AreaCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;  // unknown shapes and refused areas are reported
        NavMeshData* data = NewData();
        // The floor is source 0 and the extra one source 1, which is why the expected messages
        // speak of index 1.
        EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10)), c.extra}));
        const int32_t surface = manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
        NavMeshQueryHit hit;
        const Vector3f probe(c.probeX, 0.6f, 0);
        ASSERT_TRUE(manager->SamplePosition(&hit, probe, filter, 3.0f));
        const float distance = DistanceXZ(hit.position, probe);
        EXPECT_GE(distance, c.minDistance);
        EXPECT_LE(distance, c.maxDistance);
        if (c.mask != 0)
        {
            EXPECT_EQ(hit.mask, c.mask);
        }
        if (c.error != nullptr)
        {
            EXPECT_EQ(log.Count(c.error), 1u) << log.All();
        }
        // Without this, the next case's sample could land on this case's surface, as the floors
        // share one place.
        manager->RemoveNavMeshData(surface);
    }
}

TEST_F(NavMeshBuilderTest, MirroredFloorStaysWalkable)
{
    NavMeshData* data = NewData();
    // A negative scale on one axis reverses the winding of the triangles. If the builder didn't
    // allow for that, the top would count as facing down and the sample would find no floor at y =
    // 0.5.
    EXPECT_TRUE(Update(*data, {CubeMeshSource(Vector3f(0, 0, 0), Vector3f(-10, 1, 10))}));
    manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
    NavMeshQueryHit hit;
    ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(0, 3, 0), filter, 5.0f));
    EXPECT_NEAR(hit.position.y, 0.5f, 0.1f);
}

// The voxels round the ground up to their tops (a whole voxel up for a floor on a voxel boundary,
// as the bottom of the build bounds always is); the built surface stands for the middle of the
// top voxel and its detail vertices are not lifted above the polygons.
TEST_F(NavMeshBuilderTest, BuiltSurfaceLiesWithinHalfAVoxelOfFlatGroundAndAVoxelOfASlope)
{
    // Voxels are half as high as a cell is wide: 1/6 / 2, about 0.083. Flat ground may then be off
    // by about 0.042 and the slope by 0.083.
    const float voxelHeight = settings.cellSize * 0.5f;
    const float tilt = 20.0f * float(M_PI) / 180.0f;
    NavMeshBuildSource ramp = Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    // A quaternion holds the sine and cosine of half the angle; with only z and w set, this turns
    // the box 20 degrees about the z axis.
    ramp.transform.SetTR(Vector3f(0, 0, 0), Quaternionf(0, 0, std::sin(tilt / 2), std::cos(tilt / 2)));
    struct Case
    {
        const char* name;
        NavMeshBuildSource source;
        float tolerance;
        // A plain function pointer, so the lambdas below can't capture anything. That is why the
        // ramp's lambda works out the angle again instead of using tilt.
        float (*ground)(float x);
    };
    const Case cases[] = {
        {"floor on a voxel boundary", Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10)), 0.5f * voxelHeight + 1e-5f, [](float) { return 0.5f; }},
        {"floor above a raised base", Box(Vector3f(0, 0.73f, 0), Vector3f(10, 1, 10)), 0.5f * voxelHeight + 1e-5f, [](float) { return 1.23f; }},
        {"ramp of 20 degrees", ramp, voxelHeight,
            [](float x) { const float a = 20.0f * float(M_PI) / 180.0f; return (0.5f + std::sin(a) * x) / std::cos(a); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshData* data = NewData();
        ASSERT_TRUE(Update(*data, {c.source}));
        const int32_t surface = manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
        ASSERT_NE(surface, 0);
        // The probes stay within 3.3 units of the centre, clear of the strip along the edges that
        // the agent radius removes.
        for (float x : {-3.1f, -1.7f, 0.05f, 0.9f, 2.6f})
            for (float z : {-2.9f, 0.3f, 3.3f})
            {
                NavMeshQueryHit hit;
                const float ground = c.ground(x);
                ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(x, ground + 0.5f, z), filter, 1.0f));
                EXPECT_NEAR(hit.position.y, ground, c.tolerance) << "at " << x << ", " << z;
            }
        manager->RemoveNavMeshData(surface);
    }
}

TEST_F(NavMeshBuilderTest, TileTouchedOnlyByAModifierIsHeaderOnly)
{
    NavMeshData* data = NewData();
    // The modifier sits in tile (1, 0), away from the floor's tiles.
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10)), Box(Vector3f(60, 0, 2), Vector3f(2, 2, 2), 3, kBuildSourceModifierBox)},
        Bounds(80.0f)));
    const NavMeshTileData* modifierTile = nullptr;
    for (const NavMeshTileData& tile : data->m_NavMeshTiles)
        if (reinterpret_cast<const NavMeshHeader*>(tile.m_MeshData.data())->x == 1)
            modifierTile = &tile;
    ASSERT_NE(modifierTile, nullptr);
    // 72 bytes is the header alone: the tile exists, but carries no polygons or other data after
    // it.
    ASSERT_EQ(modifierTile->m_MeshData.size(), 72u);
    const NavMeshHeader* header = reinterpret_cast<const NavMeshHeader*>(modifierTile->m_MeshData.data());
    EXPECT_EQ(header->magic, 0x444E4156);
    EXPECT_EQ(header->version, 16);
    EXPECT_EQ(header->polyCount, 0);
}

// ---- Configuration ----

struct ConfigCase
{
    const char* name;
    float cellSize, agentHeight, agentClimb, agentSlope;
    float cs, ch, slope;
    int walkableClimbAtMost;
};

TEST(NavMeshBuildConfig, DerivesCellsFromSettings)
{
    // Cell height is normally half the cell size, as in 0.2 giving 0.1. It grows when agent height
    // plus climb would need more than 255 cells: at cell size 0.01 the half is 0.005, but (2.0 +
    // 0.4) / 255 is about 0.0094, so the larger value wins.
    const ConfigCase cases[] = {
        {"cell size 0 becomes 0.01", 0.0f, 2.0f, 0.4f, 45.0f, 0.01f, 2.4f / 255.0f, 45.0f, 1 << 30},
        {"height 2 and climb 0.4 in 0.01 cells", 0.01f, 2.0f, 0.4f, 45.0f, 0.01f, 2.4f / 255.0f, 45.0f, 1 << 30},
        {"slope 0 becomes 0.1", 0.2f, 2.0f, 0.4f, 0.0f, 0.2f, 0.1f, 0.1f, 1 << 30},
        {"slope 120 becomes 90", 0.2f, 2.0f, 0.4f, 120.0f, 0.2f, 0.1f, 90.0f, 1 << 30},
    };
    for (const ConfigCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshBuildSettings s;
        s.cellSize = c.cellSize;
        s.agentHeight = c.agentHeight;
        s.agentClimb = c.agentClimb;
        s.agentSlope = c.agentSlope;
        RecastConfig config;
        ComputeBuildConfig(config, s, MinMaxAABB(Vector3f(-1, 0, -1), Vector3f(1, 1, 1)));
        EXPECT_FLOAT_EQ(config.cs, c.cs);
        EXPECT_FLOAT_EQ(config.ch, c.ch);
        EXPECT_FLOAT_EQ(config.walkableSlopeAngle, c.slope);
        EXPECT_LT(config.walkableClimb, config.walkableHeight);
    }
}

TEST(NavMeshBuildConfig, ClimbAtLeastHeightStaysBelowIt)
{
    NavMeshBuildSettings s;
    s.agentHeight = 1.0f;
    s.agentClimb = 3.0f;
    RecastConfig config;
    ComputeBuildConfig(config, s, MinMaxAABB(Vector3f(-1, 0, -1), Vector3f(1, 1, 1)));
    // A climb of 3 against a height of 1 is cut to exactly one cell below the height, keeping the
    // rule that climb is strictly smaller.
    EXPECT_EQ(config.walkableClimb, config.walkableHeight - 1);
}

TEST(NavMeshBuildConfig, TallBuildsGetCellsTallEnoughForSpanHeights)
{
    NavMeshBuildSettings s;
    RecastConfig config;
    // At the usual cell height of about 0.083, 5000 units would take some 60000 cells. To stay
    // within 8191, each cell has to be at least about 0.61 high.
    ComputeBuildConfig(config, s, MinMaxAABB(Vector3f(-1, 0, -1), Vector3f(1, 5000, 1)));
    EXPECT_LE(std::ceil((config.bmax[1] - config.bmin[1]) / config.ch), 8191.0f);
}

TEST_F(NavMeshBuilderTest, TilesAreAnchoredAtTheLocalOrigin)
{
    // Eight-unit tiles: a build from -1 to 1 spans tiles -1 and 0 on each axis.
    settings.manualCellSize = 1;
    settings.cellSize = 0.5f;
    settings.manualTileSize = 1;
    settings.tileSize = 16;
    NavMeshData* data = NewData();
    // The requested area is only 2 units wide and would fit in one 8-unit tile if the grid began
    // at the corner of the bounds. Getting four tiles shows that the grid lines pass through the
    // origin instead.
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}, AABB(Vector3f(0, 0, 0), Vector3f(1, 5, 1))));
    EXPECT_EQ(TileCoordinates(*data), kFourTilesAroundOrigin);
}

struct MessageCase
{
    const char* name;
    int shape;
    int geometry;  // 0 none, 1 a readable cube, 2 an unreadable cube, 3 a material
    const char* message;
};

TEST_F(NavMeshBuilderTest, SourceProblemsAreReportedAndTheRestBuilds)
{
    // Hands the new material to the fixture's list, so it is destroyed with the other objects at
    // teardown.
    auto NewMaterial = [this] {
        Material* material = NewObject<Material>();
        objects.push_back(material);
        return material;
    };
    const MessageCase cases[] = {
        {"unknown shape", 7, 0, "RuntimeNavMeshBuilder. Unknown source type: 7\n"},
        {"no mesh", kBuildSourceMesh, 0, "RuntimeNavMeshBuilder. Source Mesh missing at index: 0"},
        {"a material", kBuildSourceMesh, 3, "RuntimeNavMeshBuilder. Source Mesh missing at index: 0"},
        {"unreadable mesh", kBuildSourceMesh, 2, "RuntimeNavMeshBuilder: Source mesh Cube is skipped because it does not allow read access"},
    };
    for (const MessageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshBuildSource broken = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, c.shape);
        // An ID of 0 stands for no geometry. The objects are made before the log capture starts,
        // so the capture sees messages from the update alone.
        broken.geometryId = c.geometry == 1 || c.geometry == 2 ? NewCubeMesh(c.geometry == 1)->GetInstanceID()
                            : c.geometry == 3                ? NewMaterial()->GetInstanceID()
                                                             : 0;
        NavMeshData* data = NewData();
        LogCapture log;
        // The broken source comes first, so index 0 appears in the messages, and the floor after
        // it must still be built. A skipped source doesn't make the update return false.
        EXPECT_TRUE(Update(*data, {broken, Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
        EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        EXPECT_EQ(TileCoordinates(*data), kFourTilesAroundOrigin);
    }
}

TEST_F(NavMeshBuilderTest, NonFiniteBoundsOrHugeGridsAreRefusedWithOneError)
{
    // A refused update still returns true, so the test relies on two other signs: one logged error
    // and tile buffers at the same addresses as before.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AABB refused[] = {
        AABB(Vector3f(0, 0, 0), Vector3f(nan, 20, 20)),
        AABB(Vector3f(0, 0, 0), Vector3f(20, 20, std::numeric_limits<float>::infinity())),
    };
    NavMeshData* data = NewData();
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    const std::vector<const uint8_t*> before = TileBytes(*data);
    for (const AABB& bounds : refused)
    {
        LogCapture log;
        EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}, bounds));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_EQ(TileBytes(*data), before);
    }
    // A floor of 1e7 units in 0.01 cells and 16-cell tiles needs far more than 2^20 tiles.
    settings.manualCellSize = 1;
    // A tile is now 16 * 0.01 = 0.16 units wide, so the floor alone spans about 6.25e7 tiles on
    // each axis.
    settings.cellSize = 0.01f;
    settings.manualTileSize = 1;
    settings.tileSize = 16;
    LogCapture log;
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(1e7f, 1, 1e7f))}, AABB(Vector3f(0, 0, 0), Vector3f(1e7f, 10, 1e7f))));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_EQ(TileBytes(*data), before);
    // An agent radius of a billion cells: a tile border no cell count can hold.
    settings.agentRadius = 1e7f;
    log.Clear();
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_EQ(TileBytes(*data), before);
}

// ---- Asynchronous builds ----

int CountThreads()
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error); !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

TEST_F(NavMeshBuilderTest, OnlyTheFirstAsynchronousUpdateStartsTheBuilderThread)
{
    NavMeshData* data = NewData();
    const std::vector<NavMeshBuildSource> floor = {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))};
    // Taken after the fixture has started its workers, so they are in both counts and a difference
    // points to a thread the update started.
    const int before = CountThreads();
    EXPECT_TRUE(Update(*data, floor));
    EXPECT_EQ(CountThreads(), before);
    NavMeshBuildOperation* first = UpdateNavMeshDataAsync(*data, settings, floor.data(), 1, Bounds());
    EXPECT_EQ(CountThreads(), before + 1);
    WaitFor(*first);
    NavMeshBuildOperation* second = UpdateNavMeshDataAsync(*data, settings, floor.data(), 1, Bounds());
    // The second operation reuses the thread of the first, so the count doesn't rise again.
    EXPECT_EQ(CountThreads(), before + 1);
    WaitFor(*second);
    // The test holds a reference to each operation it started and gives it up only after its last
    // use.
    first->Release();
    second->Release();
}

TEST_F(NavMeshBuilderTest, SecondAsynchronousUpdateSupersedesTheFirst)
{
    NavMeshData* data = NewData();
    // The data is added while still empty, so live tiles counted later must have come in through
    // integration.
    manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
    const NavMeshBuildSource nearOrigin = Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    const NavMeshBuildSource farAway = Box(Vector3f(100, 0, 100), Vector3f(10, 1, 10));
    NavMeshBuildOperation* first = UpdateNavMeshDataAsync(*data, settings, &nearOrigin, 1, Bounds(200.0f));
    NavMeshBuildOperation* second = UpdateNavMeshDataAsync(*data, settings, &farAway, 1, Bounds(200.0f));
    WaitFor(*second);
    // The superseded operation must also end, with full progress, or its waiters would hang. Its
    // inputs must not land: if they did, the four tiles around the origin would appear next to
    // tile (2, 2).
    WaitFor(*first);
    EXPECT_FLOAT_EQ(first->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(second->GetProgress(), 1.0f);
    // The far box lies in tiles 2 of 42.67 units.
    EXPECT_EQ(TileCoordinates(*data), (Tiles{{2, 2}}));
    EXPECT_EQ(LiveTiles(), 1);
    first->Release();
    second->Release();
}

TEST_F(NavMeshBuilderTest, SynchronousUpdateSupersedesAnAsynchronousOneInFlight)
{
    NavMeshData* data = NewData();
    manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
    const NavMeshBuildSource nearOrigin = Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    const NavMeshBuildSource farAway = Box(Vector3f(100, 0, 100), Vector3f(10, 1, 10));
    NavMeshBuildOperation* older = UpdateNavMeshDataAsync(*data, settings, &nearOrigin, 1, Bounds(200.0f));
    EXPECT_TRUE(UpdateNavMeshData(*data, settings, &farAway, 1, Bounds(200.0f)));
    // Waiting pumps the queue and so gives the older build its chance to land. Checking the tiles
    // before this would prove nothing.
    WaitFor(*older);
    EXPECT_FLOAT_EQ(older->GetProgress(), 1.0f);
    EXPECT_EQ(TileCoordinates(*data), (Tiles{{2, 2}})) << "the older asynchronous inputs never land";
    EXPECT_EQ(LiveTiles(), 1);
    older->Release();
}

TEST_F(NavMeshBuilderTest, CancelledOrOrphanedBuildsLeaveTheirDataAlone)
{
    NavMeshData* data = NewData();
    EXPECT_TRUE(Update(*data, {Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10))}));
    const std::vector<const uint8_t*> before = TileBytes(*data);
    // This floor spans x from 25 to 35, outside the default bounds of 20. If the build landed, the
    // four existing tiles would go, which the address comparison would show.
    const NavMeshBuildSource moved = Box(Vector3f(30, 0, 0), Vector3f(10, 1, 10));
    NavMeshBuildOperation* cancelled = UpdateNavMeshDataAsync(*data, settings, &moved, 1, Bounds());
    manager->GetBuildQueue().CancelForData(data);
    WaitFor(*cancelled);
    EXPECT_FLOAT_EQ(cancelled->GetProgress(), 1.0f);
    EXPECT_EQ(TileBytes(*data), before);

    // The data dies while its build is being planned.
    NavMeshData* doomed = NewData();
    // The new data is the last entry in the fixture's list. It is taken out because the test
    // destroys it itself; left in, teardown would destroy it a second time.
    objects.pop_back();
    NavMeshBuildOperation* orphaned = UpdateNavMeshDataAsync(*doomed, settings, &moved, 1, Bounds());
    DestroySingleObject(doomed);
    // The operation has to reach its end although its target is gone; otherwise this wait would
    // time out and fail.
    WaitFor(*orphaned);
    cancelled->Release();
    orphaned->Release();
}

// The agents' slot runs the queue's update whatever the frame's delta time, so a frame
// of delta time 0 (here: no time manager) still brings finished builds into the navmesh.
TEST_F(NavMeshBuilderTest, TheAgentsSlotIntegratesFinishedBuildsAtDeltaTimeZero)
{
    ASSERT_EQ(GetTimeManagerPtr(), nullptr);
    NavMeshData* data = NewData();
    manager->AddNavMeshData(data, data->m_Position, data->m_Rotation);
    const NavMeshBuildSource floor = Box(Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    NavMeshBuildOperation* operation = UpdateNavMeshDataAsync(*data, settings, &floor, 1, Bounds());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls without touching the queue, so the build can finish but not be integrated. The planned
    // flag is tested first and && stops there while it is 0, so the state is looked at only once
    // planning is over.
    while (!(operation->planned.load() != 0 && IsBuildFinished(operation->state)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Finished work is not yet a done operation: that takes integration, which the single player
    // loop call below performs.
    ASSERT_FALSE(operation->IsDone());
    EXPECT_EQ(LiveTiles(), 0);
    PlayerLoopNavMeshAgentsUpdate();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(LiveTiles(), 4);
    NavMeshQueryHit hit;
    EXPECT_TRUE(manager->SamplePosition(&hit, Vector3f(0, 3, 0), filter, 5.0f));
    operation->Release();
}

TEST(NavMeshBuildProgress, CountsTheResultsWithData)
{
    NavMeshBuildState* state = CreateNavMeshBuildState();
    // With no result slots the progress is 0, not a division of 0 by 0.
    EXPECT_FLOAT_EQ(GetBuildProgress(state), 0.0f);
    state->results.resize(4);
    // One of four slots now has bytes, and even a header-only tile counts as a result: 1 / 4 =
    // 0.25.
    WriteHeaderOnlyTile(state->results[2].m_MeshData, 0, 0, 0);
    EXPECT_FLOAT_EQ(GetBuildProgress(state), 0.25f);
    EXPECT_FLOAT_EQ(GetBuildProgress(nullptr), 0.0f);
    // This state belongs to no operation, so the test that created it must also destroy it.
    DestroyNavMeshBuildState(state);
}
} // namespace
