#pragma once
// Tiles for the navigation tests: hand-written polygon meshes turned into blobs by the tile
// writer, and blobs of the independent Python writer (tools/navmesh/tile.py).
#include <string>
#include "Runtime/Objects/Object.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"

namespace Tovan
{
// Adds a blob to the store, which takes a copy it owns; returns the tile reference (0 on
// failure, with the status in status).
NavMeshTileRef AddTileCopy(NavMesh& mesh, const dynamic_array<uint8_t>& blob, int32_t surfaceId, NavMeshStatus* status = nullptr);

// The writer's input for a hand-written mesh of 6-vertex polygon rows (vertices in cell units, cell
// size and height 1, bounds from the origin to bmax), with a bounding-volume tree.
NavMeshTileBuildParams HandMadeTileParams(const uint16_t* verts, int vertCount, const uint16_t* polys, const uint32_t* flags, const uint8_t* areas,
    int polyCount, const Vector3f& bmax);

// Settings whose tile edge (tileSize x cellSize) is tileWidth world units.
NavMeshBuildSettings SettingsForTileWidth(int tileWidth);

// A new untransformed surface holding one 4-unit tile of `cells` unit quads in a row along x
// (z from 0 to 1), each polygon's reference in polys (room for `cells`); false on failure.
bool AddUnitQuadRow(NavMesh& mesh, int cells, NavMeshPolyRef* polys);

// A blob of the Python writer; empty (with a test failure) when the writer cannot be run.
dynamic_array<uint8_t> PythonTile(const std::string& variant);

// Reads object objectId of a file the independent serialized-file writer made from the JSON
// description into target through the file's stored type tree; false when any step fails.
bool ReadObjectFromPythonFile(const std::string& description, int64_t objectId, Object& target);
} // namespace Tovan
