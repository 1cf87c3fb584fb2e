/*
 * Exercises how a NavMesh stores tiles: linking across borders, reuse of slots, lookup by position
 * and the surface transform. Tests build grid tiles, add them to a surface through AddTileCopy or
 * AddTile, and then examine links, references and nearest-polygon results. A tile reference
 * combines a slot with a salt, and a polygon reference adds the polygon's index in the low bits,
 * so removing a tile invalidates the references handed out for it. The last test adds the same
 * tile with and without a prepared form and compares complete link lists.
 */
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/NavMeshPreparedTile.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
// A 2 x 1 strip of tiles of 2 x 2 unit quads: tile x 0 spans [0, 2], tile x 1 spans [2, 4].
QuadGridTile StripTile(int tileX)
{
    QuadGridTile grid;
    grid.tileX = tileX;
    grid.cellsX = 2;
    grid.cellsZ = 2;
    // The origin moves by the tile's width of 2, so tile x 1 starts exactly where tile x 0 ends
    // and their borders meet at x = 2.
    grid.origin = Vector3f(2.0f * tileX, 0, 0);
    return grid;
}

// The polygon of cell (cx, cz) in a full 2 x 2 grid tile.
NavMeshPolyRef CellRef(NavMeshTileRef tile, int cx, int cz) { return tile | NavMeshPolyRef(cz * 2 + cx); }

// Follows the polygon's link list to its end, so a polygon without links gives false. Links have a
// direction, and callers check both ways where both matter.
bool HasLinkTo(const NavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
{
    for (const NavMeshPolyLink* link = mesh.GetFirstLink(from); link; link = mesh.GetNextLink(link))
        if (link->ref == to)
            return true;
    return false;
}
}

TEST(NavMeshTileStore, NeighbourTilesLinkTheirBorderPolygonsAndUnlinkOnRemoval)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(2, SettingsForTileWidth(2), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const NavMeshTileRef left = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface);
    const NavMeshTileRef right = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(1)), surface);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    for (int cz = 0; cz < 2; ++cz)
    {
        // Column 1 of the left tile and column 0 of the right tile share the border at x = 2, so
        // cells in the same row must be linked in both directions.
        EXPECT_TRUE(HasLinkTo(mesh, CellRef(left, 1, cz), CellRef(right, 0, cz))) << cz;
        EXPECT_TRUE(HasLinkTo(mesh, CellRef(right, 0, cz), CellRef(left, 1, cz))) << cz;
        // Cells in different rows meet only at a corner, which must not produce a link.
        EXPECT_FALSE(HasLinkTo(mesh, CellRef(left, 1, cz), CellRef(right, 0, 1 - cz))) << cz;
    }

    const NavMeshPolyRef oldRef = CellRef(right, 0, 0);
    ASSERT_EQ(mesh.RemoveTile(right, surface, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_FALSE(HasLinkTo(mesh, CellRef(left, 1, 0), oldRef));
    // With the link across the border gone, the list starts at the neighbour inside the same tile,
    // so removal kept the inner links intact.
    EXPECT_EQ(mesh.GetFirstLink(CellRef(left, 1, 0))->ref, CellRef(left, 0, 0));
    EXPECT_FALSE(mesh.IsValidPolyRef(oldRef));

    // The slot is reused with the next salt: the old reference stays invalid.
    const NavMeshTileRef again = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(1)), surface);
    EXPECT_EQ(DecodePolyIdTile(again), DecodePolyIdTile(right));
    EXPECT_EQ(DecodePolyIdSalt(again), DecodePolyIdSalt(right) + 1);
    EXPECT_FALSE(mesh.IsValidPolyRef(oldRef));
    EXPECT_TRUE(mesh.IsValidPolyRef(CellRef(again, 0, 0)));
    EXPECT_TRUE(HasLinkTo(mesh, CellRef(left, 1, 0), CellRef(again, 0, 0)));
}

TEST(NavMeshTileStore, RemovingAShadowedTileKeepsTheLiveEntry)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(2, SettingsForTileWidth(2), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const NavMeshTileRef older = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface);
    // Both tiles have the same grid position, so the second takes over the lookup entry while the
    // first keeps its slot and stays reachable by reference.
    const NavMeshTileRef live = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface);
    const int32_t otherSurface = surface + 1000;
    // A wrong surface id neither creates that surface nor touches the live tile's entry.
    ASSERT_EQ(mesh.RemoveTile(older, otherSurface, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_EQ(mesh.GetSurface(otherSurface), nullptr);
    Vector3f nearest;
    EXPECT_EQ(DecodePolyIdTile(mesh.FindNearestPoly(-1, Vector3f(0.5f, 0, 0.5f), Vector3f(0.1f, 0.1f, 0.1f), &nearest)), DecodePolyIdTile(live));
    // Removing the live tile then leaves nothing to find, and no stale entry naming a freed slot.
    ASSERT_EQ(mesh.RemoveTile(live, surface, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_EQ(mesh.GetSurface(surface)->lookup.size(), 0u);
    // The slot is already free, so the same reference is refused the second time.
    EXPECT_EQ(mesh.RemoveTile(live, surface, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshTileStore, ReferencesOfOtherSaltsOrFreeSlotsAreRefused)
{
    NavMesh mesh;
    const NavMeshTileRef tile = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), 1);
    ASSERT_NE(tile, 0u);
    const NavMeshPolyRef poly = tile | 1;
    EXPECT_TRUE(mesh.IsValidPolyRef(poly));
    // The salt starts at bit 48, so this changes only the salt and still names the same slot and
    // polygon.
    const NavMeshPolyRef otherSalt = poly + (1ull << 48);
    EXPECT_FALSE(mesh.IsValidPolyRef(otherSalt));
    // The mask clears the low 20 bits, which include the polygon index, to turn the polygon
    // reference into a tile reference.
    EXPECT_EQ(mesh.GetTileByRef(otherSalt & ~0xFFFFFull), nullptr);
    EXPECT_EQ(mesh.GetPolyFlags(otherSalt), 0u);
    // A never-used slot carries salt 1 as well; a reference to it names nothing.
    const NavMeshTileRef freeSlot = EncodeTileRef(1, 1);
    EXPECT_EQ(mesh.GetTileByRef(freeSlot), nullptr);
    EXPECT_EQ(mesh.RemoveTile(freeSlot, 1, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(mesh.RemoveTile(0, 1, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshTileStore, SurfaceTransformCarriesEveryCorner)
{
    // The sine and cosine of 45 degrees are both sqrt(0.5), and a quaternion stores half the
    // angle, which makes this a turn of 90 degrees.
    const float half = std::sqrt(0.5f);
    const Quaternionf rotation(0, half, 0, half);  // 90 degrees about y
    const Vector3f position(10, 0, 0);
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(2), position, rotation);
    const NavMeshTileRef ref = AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface);
    const NavMeshTile* tile = mesh.GetTileByRef(ref);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->hasTransform, 1);
    for (int i = 0; i < tile->header->vertCount; ++i)
    {
        const Vector3f local = TileVertex(tile, uint32_t(i));
        const Vector3f expected = RotateVectorByQuaternion(rotation, local) + position;
        Vector3f nearest;
        // The box reaches only 0.01 around the expected corner, so the query finds a polygon only
        // if the stored tile was really turned and moved there.
        ASSERT_NE(mesh.FindNearestPoly(-1, expected, Vector3f(0.01f, 0.01f, 0.01f), &nearest), 0u) << i;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(nearest[a], expected[a], 1e-5f) << "vertex " << i << " axis " << a;
    }
    // The world bounds are the rotated tile: x from 10 to 12 becomes z from -2 to 0.
    const NavMeshSurface* s = mesh.GetSurface(surface);
    // The turn takes local (x, z) to (z, -x). Local z from 0 to 2 plus the offset 10 gives world x
    // from 10 to 12, and local x from 0 to 2 gives world z from -2 to 0.
    EXPECT_NEAR(s->worldMin.x, 10.0f, 1e-5f);
    EXPECT_NEAR(s->worldMax.x, 12.0f, 1e-5f);
    EXPECT_NEAR(s->worldMin.z, -2.0f, 1e-5f);
    EXPECT_NEAR(s->worldMax.z, 0.0f, 1e-5f);
}

TEST(NavMeshTileStore, IdentityWithinToleranceGivesTilesWithoutTransform)
{
    // A quaternion and its negation are the same rotation, so w = -1 counts as identity too. The
    // third is off by only 5e-6, as is the surface position in every round.
    const Quaternionf rotations[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, -1), Quaternionf(0, 5e-6f, 0, 1)};
    for (const Quaternionf& rotation : rotations)
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(2), Vector3f(5e-6f, 0, 0), rotation);
        const NavMeshTile* tile = mesh.GetTileByRef(AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->hasTransform, 0) << rotation.w;
    }
}

TEST(NavMeshTileStore, QueryBoxesThatAreNotFiniteOrHugeStayBounded)
{
    NavMesh mesh;
    NavMeshBuildSettings settings = SettingsForTileWidth(2);
    const int32_t surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    ASSERT_NE(AddTileCopy(mesh, MakeQuadGridTileData(StripTile(0)), surface), 0u);
    const float inf = INFINITY;
    const Vector3f centers[] = {Vector3f(NAN, 0, 0), Vector3f(inf, 0, 0), Vector3f(0.5f, 0, 0.5f)};
    // Extents of 1e30 over tiles 2 units wide span far more tile coordinates than an int can hold,
    // so the query cannot step through them one by one and still return.
    const Vector3f extents[] = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1e30f, 1e30f, 1e30f)};
    const bool finds[] = {false, false, true};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mesh.FindNearestPoly(-1, centers[i], extents[i], nullptr) != 0, finds[i]) << i;
    // A tile edge of zero length: every tile of the table is still tested, none is walked twice.
    settings.cellSize = 0.0f;
    // The settings change after the tile was added, so the tile stays in the table while the tile
    // edge becomes 2 * 0 = 0.
    mesh.SetSurfaceSettings(surface, settings);
    EXPECT_NE(mesh.FindNearestPoly(-1, Vector3f(0.5f, 0, 0.5f), Vector3f(0.1f, 0.1f, 0.1f), nullptr), 0u);
}

namespace
{
// Every link of every live tile, polygon by polygon in list order.
std::vector<std::array<uint64_t, 2>> AllLinks(const NavMesh& mesh)
{
    std::vector<std::array<uint64_t, 2>> links;
    for (int t = 0; t < mesh.GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = mesh.GetTile(t);
        // A slot without a header holds no tile, so it has no polygons to visit.
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
            for (int32_t l = tile->polyLinks[p]; l != -1; l = mesh.GetLink(l)->next)
            {
                const NavMeshPolyLink& link = *mesh.GetLink(l);
                // Packs the rest of the link into one word without overlap: edge from bit 0,
                // polygon from 8, side from 16, tile from 32, bmin from 48 and bmax from 56. Tile
                // 1, polygon 2, edge 3 with the other fields zero gives 0x100000203. The polygon
                // has eight bits, ample for the nine cells a tile can have here.
                links.push_back({link.ref, uint64_t(t) << 32 | uint64_t(p) << 8 | link.edge | uint64_t(link.side) << 16 | uint64_t(link.bmin) << 48 |
                                               uint64_t(link.bmax) << 56});
            }
    }
    return links;
}

QuadGridTile PatchyTile(int tileX, int tileY)
{
    QuadGridTile grid;
    grid.tileX = tileX;
    grid.tileY = tileY;
    grid.cellsX = grid.cellsZ = 3;
    grid.origin = Vector3f(3.0f * tileX, 0, 3.0f * tileY);
    // Leaves out cells in a pattern that shifts with the tile: tile (1, 1) lacks (2, 0), (0, 1)
    // and (2, 2) and keeps six of nine. The coordinates are captured by value because the function
    // outlives this call inside grid.
    grid.hasCell = [tileX, tileY](int cx, int cz) { return (cx + 2 * cz + tileX + tileY) % 4 != 0; };
    return grid;
}
}

TEST(NavMeshTileStore, APreparedTileLinksExactlyAsTheBlobAddedPlainly)
{
    // A centre tile added last among its four neighbours, once plainly and once prepared ahead.
    NavMesh plain, ahead;
    const int32_t plainSurface = plain.AddSurface(9, SettingsForTileWidth(3), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const int32_t aheadSurface = ahead.AddSurface(9, SettingsForTileWidth(3), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    // These are the four tiles sharing an edge with (1, 1), so the centre tile has to link on
    // every side when it arrives last.
    const int neighbours[4][2] = {{2, 1}, {1, 2}, {0, 1}, {1, 0}};
    for (const auto& n : neighbours)
    {
        ASSERT_NE(AddTileCopy(plain, MakeQuadGridTileData(PatchyTile(n[0], n[1])), plainSurface), 0u);
        ASSERT_NE(AddTileCopy(ahead, MakeQuadGridTileData(PatchyTile(n[0], n[1])), aheadSurface), 0u);
    }
    const dynamic_array<uint8_t> centre = MakeQuadGridTileData(PatchyTile(1, 1));
    ASSERT_NE(AddTileCopy(plain, centre, plainSurface), 0u);
    unsigned char* data = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, centre.size()));
    std::memcpy(data, centre.data(), centre.size());
    NavMeshPreparedTile prepared;
    // The preparation and the AddTile call below are given the same buffer, which the mesh owns
    // once the tile is accepted.
    PrepareNavMeshTile(data, int32_t(centre.size()), prepared);
    NavMeshTileRef ref = 0;
    ASSERT_EQ(ahead.AddTile(data, int32_t(centre.size()), kNavMeshTileFreeData, aheadSurface, &ref, &prepared), kNavMeshSuccess);
    const auto links = AllLinks(plain);
    // Guards the comparison below, which two empty lists would also pass.
    EXPECT_GT(links.size(), 40u);
    EXPECT_EQ(AllLinks(ahead), links);

    // A blob the checks refuse is refused the same way when prepared.
    unsigned char garbage[64] = {};
    PrepareNavMeshTile(garbage, 64, prepared);
    // The flags are 0 because garbage lies on the stack and must never be freed by the mesh.
    EXPECT_TRUE(NavMeshStatusFailed(ahead.AddTile(garbage, 64, 0, aheadSurface, &ref, &prepared)));
    EXPECT_EQ(AllLinks(ahead), links);

    // A prepared tile of another blob is not taken for this one's: the blob is checked itself.
    dynamic_array<uint8_t> sound = MakeQuadGridTileData(PatchyTile(1, 1));
    NavMesh other;
    const int32_t otherSurface = other.AddSurface(9, SettingsForTileWidth(3), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    // prepared still describes the garbage blob here, yet the sound one is accepted. The last
    // check swaps the roles: a preparation of the sound blob must not get the garbage in.
    EXPECT_EQ(other.AddTile(sound.data(), int32_t(sound.size()), 0, otherSurface, &ref, &prepared), kNavMeshSuccess);
    PrepareNavMeshTile(sound.data(), int32_t(sound.size()), prepared);
    EXPECT_TRUE(NavMeshStatusFailed(other.AddTile(garbage, 64, 0, otherSurface, &ref, &prepared)));
}
