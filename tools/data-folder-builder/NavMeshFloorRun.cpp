/*
 * Adds navigation data with a single flat 20 x 20 tile to a level and points the level's existing
 * navigation settings at it. The tile is built first in its own frame, from corner 0 to 20, and
 * the data's position then centres it on the origin. Missing settings or a failed tile build are
 * logged and return false before the settings are changed.
 */
#include "tools/data-folder-builder/NavMeshFloorRun.h"
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
constexpr int kFloorCells = 20;  // unit cells along each side
constexpr uint16_t kNoNeighbour = 0xFFFF;
constexpr int kVertsPerPoly = 6;

// One convex polygon covering the whole floor, its edges walls: x-min, z-max, x-max, z-min.
bool WriteFloorTile(Tovan::NavMeshTileData& tile)
{
    // Triples of x, y, z in cells, going round the floor: (0, 0, 0), (0, 0, 20), (20, 0, 20), (20,
    // 0, 0).
    const uint16_t verts[] = {0, 0, 0, 0, 0, kFloorCells, kFloorCells, 0, kFloorCells, kFloorCells, 0, 0};
    // The first six entries are corner indices, padded after the fourth; the last six are the
    // neighbours across each edge, all set to none.
    uint16_t polys[2 * kVertsPerPoly] = {0, 1, 2, 3, kNoNeighbour, kNoNeighbour};
    for (int i = kVertsPerPoly; i < 2 * kVertsPerPoly; ++i)
        polys[i] = kNoNeighbour;
    const uint32_t flags[] = {1};
    const uint8_t areas[] = {0};
    Tovan::NavMeshTileBuildParams params = {};
    params.verts = verts;
    params.vertCount = 4;
    params.polys = polys;
    params.polyFlags = flags;
    params.polyAreas = areas;
    params.polyCount = 1;
    params.nvp = kVertsPerPoly;
    // With a cell size of 1, the far corners at cell 20 lie exactly on these bounds.
    params.bmax[0] = params.bmax[2] = float(kFloorCells);
    params.bmax[1] = 1.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = true;
    return Tovan::CreateNavMeshTileData(params, tile.m_MeshData);
}
}

bool AddNavMeshFloorRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    Tovan::NavMeshSettings* settings = static_cast<Tovan::NavMeshSettings*>(level.Find(Tovan::NavMeshSettings::GetTypeStatic()));
    Tovan::NavMeshData* data = level.Add<Tovan::NavMeshData>();
    Tovan::NavMeshTileData tile;
    // Tested left to right, so the tile is built only once both objects exist.
    if (settings == nullptr || data == nullptr || !WriteFloorTile(tile))
    {
        ErrorString("The data-folder builder cannot write the navigation run's floor");
        return false;
    }
    data->m_NavMeshBuildSettings.cellSize = 1.0f;
    data->m_NavMeshBuildSettings.tileSize = kFloorCells;
    data->m_NavMeshTiles.push_back(std::move(tile));
    // The tile spans 0..20 in the surface's frame; the surface moves it onto the origin.
    data->m_Position = Vector3f(-0.5f * kFloorCells, 0.0f, -0.5f * kFloorCells);
    // Describes the floor after the move: it reaches 10 units from the origin along x and z.
    data->m_SourceBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f * kFloorCells, 0.5f, 0.5f * kFloorCells));
    // Linked last, so the settings only ever refer to filled data.
    settings->m_NavMeshData = PPtr<Tovan::NavMeshData>(data);
    return true;
}
}
