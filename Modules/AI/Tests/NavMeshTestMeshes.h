#pragma once
// Tiles for the navigation tests: hand-written polygon meshes turned into blobs by the tile
// writer, and blobs of the independent Python writer (tools/navmesh/tile.py).
#include <functional>
#include <string>
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMesh/NavMesh.h"

// A grid of unit quads in one tile. Cell (cx, cz) spans x [ox + cx, ox + cx + 1] and z
// [oz + cz, oz + cz + 1] at height origin.y. Adjacent cells are neighbours; edges on the tile's
// border are portals towards the next tile.
struct QuadGridTile
{
    int tileX = 0;
    int tileY = 0;
    int cellsX = 1;
    int cellsZ = 1;
    Vector3f origin = Vector3f(0, 0, 0);
    std::function<bool(int, int)> hasCell = [](int, int) { return true; };
    std::function<uint8_t(int, int)> area = [](int, int) { return uint8_t(0); };
    bool buildBvTree = true;
};

dynamic_array<uint8_t> MakeQuadGridTileData(const QuadGridTile& grid);

// Adds a blob to the store, which takes a copy it owns; returns the tile reference (0 on
// failure, with the status in status).
NavMeshTileRef AddTileCopy(NavMesh& mesh, const dynamic_array<uint8_t>& blob, int32_t surfaceId, NavMeshStatus* status = nullptr);

// Settings whose tile edge (tileSize x cellSize) is tileWidth world units.
NavMeshBuildSettings SettingsForTileWidth(int tileWidth);

// A blob of the Python writer; empty (with a test failure) when the writer cannot be run.
dynamic_array<uint8_t> PythonTile(const std::string& variant);
