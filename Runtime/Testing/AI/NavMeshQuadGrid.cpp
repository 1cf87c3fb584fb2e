/*
 * Builds the indexed polygon mesh of a cell grid and turns it into a tile blob.
 * BuildQuadGridPolyMesh writes all grid vertices, numbers the present cells row by row, then
 * writes each cell's corners and edge codes and points the build parameters at the filled arrays.
 * MakeQuadGridTileData does this on a local mesh, which stays alive while the writer reads through
 * those pointers.
 */
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"
#include <cstring>

namespace Tovan
{
namespace
{
// Neighbour codes of the polygon mesh: a portal's low bits name the direction.
constexpr uint16_t kMeshNoNeighbour = 0xFFFF;
constexpr uint16_t kMeshPortalMinusX = 0x8000 | 0;
constexpr uint16_t kMeshPortalPlusZ = 0x8000 | 1;
constexpr uint16_t kMeshPortalPlusX = 0x8000 | 2;
constexpr uint16_t kMeshPortalMinusZ = 0x8000 | 3;
constexpr int kGridVertsPerPoly = 6;
}

void BuildQuadGridPolyMesh(const QuadGridTile& grid, QuadGridPolyMesh& out)
{
    out.verts.clear();
    out.polys.clear();
    out.flags.clear();
    out.areas.clear();
    for (int z = 0; z <= grid.cellsZ; ++z)
        for (int x = 0; x <= grid.cellsX; ++x)
        {
            out.verts.push_back(uint16_t(x));
            out.verts.push_back(0);
            out.verts.push_back(uint16_t(z));
        }
    // Must match the push order above: rows of cellsX + 1 vertices. With cellsX 2, vertex (1, 1)
    // is 1 * 3 + 1 = 4.
    auto vertex = [&](int x, int z) { return uint16_t(z * (grid.cellsX + 1) + x); };
    // Numbered in a pass of its own, because a cell's edges refer to cells after it. Holes keep -1
    // and use up no number: in a 3 by 1 grid without its middle cell, cells 0 and 2 become
    // polygons 0 and 1.
    dynamic_array<int> polyOfCell(size_t(grid.cellsX * grid.cellsZ), -1, kMemTempAlloc);
    int polyCount = 0;
    for (int z = 0; z < grid.cellsZ; ++z)
        for (int x = 0; x < grid.cellsX; ++x)
            if (grid.hasCell(x, z))
                polyOfCell[z * grid.cellsX + x] = polyCount++;
    // The border test comes first, so coordinates outside the grid never index polyOfCell. Outside
    // gives the portal code, while a hole inside the grid gives a closed edge.
    auto neighbour = [&](int x, int z, uint16_t portal) -> uint16_t
    {
        if (x < 0 || z < 0 || x >= grid.cellsX || z >= grid.cellsZ)
            return portal;
        const int p = polyOfCell[z * grid.cellsX + x];
        return p < 0 ? kMeshNoNeighbour : uint16_t(p);
    };
    for (int z = 0; z < grid.cellsZ; ++z)
        for (int x = 0; x < grid.cellsX; ++x)
        {
            if (polyOfCell[z * grid.cellsX + x] < 0)
                continue;
            // Edges in order: x-min, z-max, x-max, z-min; reversed: z-min, x-max, z-max, x-min.
            uint16_t v[4] = {vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), vertex(x + 1, z)};
            uint16_t n[4] = {neighbour(x - 1, z, kMeshPortalMinusX), neighbour(x, z + 1, kMeshPortalPlusZ),
                neighbour(x + 1, z, kMeshPortalPlusX), neighbour(x, z - 1, kMeshPortalMinusZ)};
            if (grid.reverseWinding)
            {
                // Edge i runs from v[i] to the next vertex. The reversed quad keeps v[0] first, so
                // its first edge, v[0] to v[3], is the old edge 3; hence the codes reverse
                // completely but the vertices do not.
                const uint16_t rv[4] = {v[0], v[3], v[2], v[1]};
                const uint16_t rn[4] = {n[3], n[2], n[1], n[0]};
                std::memcpy(v, rv, sizeof(v));
                std::memcpy(n, rn, sizeof(n));
            }
            // A polygon takes 12 entries, six vertices and then six edge codes; a quad fills four
            // of each and pads the rest.
            for (int i = 0; i < kGridVertsPerPoly; ++i)
                out.polys.push_back(i < 4 ? v[i] : kMeshNoNeighbour);
            for (int i = 0; i < kGridVertsPerPoly; ++i)
                out.polys.push_back(i < 4 ? n[i] : kMeshNoNeighbour);
            const uint8_t area = grid.area(x, z);
            out.areas.push_back(area);
            // One bit per area, so area 3 gives flag 8. The area must stay below 32, the width of
            // the shifted value.
            out.flags.push_back(1u << area);
        }
    NavMeshTileBuildParams& params = out.params;
    std::memset(&params, 0, sizeof(params));
    // Taken only after the last push_back, since growth can move the arrays. They must stay
    // unchanged while params is in use.
    params.verts = out.verts.data();
    params.vertCount = int32_t(out.verts.size() / 3);
    params.polys = out.polys.data();
    params.polyFlags = out.flags.data();
    params.polyAreas = out.areas.data();
    params.polyCount = polyCount;
    params.nvp = kGridVertsPerPoly;
    params.tileX = grid.tileX;
    params.tileY = grid.tileY;
    params.bmin[0] = grid.origin.x;
    params.bmin[1] = grid.origin.y;
    params.bmin[2] = grid.origin.z;
    params.bmax[0] = grid.origin.x + float(grid.cellsX);
    params.bmax[1] = grid.origin.y;
    params.bmax[2] = grid.origin.z + float(grid.cellsZ);
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = grid.buildBvTree;
}

dynamic_array<uint8_t> MakeQuadGridTileData(const QuadGridTile& grid)
{
    QuadGridPolyMesh mesh;
    BuildQuadGridPolyMesh(grid, mesh);
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    if (!CreateNavMeshTileData(mesh.params, blob))
        blob.clear();
    return blob;
}
} // namespace Tovan
