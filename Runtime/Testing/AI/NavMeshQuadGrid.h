#pragma once
// Polygon meshes of unit quads for the navigation tests, fuzz seeds and benchmarks, in the form
// the tile writer takes (cell units, the mesh's neighbour codes), and the blobs made of them.
#include <functional>
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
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
    // Vertices of each quad in the opposite order (the queries accept either winding).
    bool reverseWinding = false;
};

struct QuadGridPolyMesh
{
    dynamic_array<uint16_t> verts = dynamic_array<uint16_t>(kMemTempAlloc);
    dynamic_array<uint16_t> polys = dynamic_array<uint16_t>(kMemTempAlloc);
    dynamic_array<uint32_t> flags = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint8_t> areas = dynamic_array<uint8_t>(kMemTempAlloc);
    NavMeshTileBuildParams params;  // points into the arrays above
};

void BuildQuadGridPolyMesh(const QuadGridTile& grid, QuadGridPolyMesh& out);

// The grid's tile blob; empty when the writer refuses the mesh (a grid without cells).
dynamic_array<uint8_t> MakeQuadGridTileData(const QuadGridTile& grid);
} // namespace Tovan
