#pragma once
// The maze the navigation benchmarks run on: a 64 x 64-tile surface of 16 x 16 unit quads each,
// one quad in five removed (seeded), as our tiles and as Debian's Recast/Detour tiles made from
// the same polygon meshes. Header-only: each benchmark executable includes it once.
#include <cstdint>
#include <cstring>
#include <vector>
#include "DetourNavMesh.h"
#include "DetourNavMeshBuilder.h"
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"

namespace navmaze
{
constexpr int kTiles = 64;
constexpr int kCellsPerTile = 16;
constexpr int kWorldCells = kTiles * kCellsPerTile;

inline uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline bool HasWorldCell(int gx, int gz) { return Mix(uint32_t(gz * kWorldCells + gx) ^ 0x9E3779B9u) % 5 != 0; }

// The reference's navmesh, sized for the maze.
inline dtNavMesh* NewReferenceMesh()
{
    dtNavMeshParams params = {};
    params.tileWidth = float(kCellsPerTile);
    params.tileHeight = float(kCellsPerTile);
    params.maxTiles = kTiles * kTiles;
    params.maxPolys = kCellsPerTile * kCellsPerTile;
    dtNavMesh* mesh = dtAllocNavMesh();
    mesh->init(&params);
    return mesh;
}

// Calls add(tx, ty, mesh) with every tile's polygon mesh, then adds the same mesh to reference.
template<class AddOurs>
void BuildMaze(dtNavMesh* reference, bool reverseWinding, AddOurs&& add)
{
    using namespace Tovan;
    for (int ty = 0; ty < kTiles; ++ty)
        for (int tx = 0; tx < kTiles; ++tx)
        {
            QuadGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            grid.cellsX = grid.cellsZ = kCellsPerTile;
            grid.origin = Vector3f(float(tx * kCellsPerTile), 0, float(ty * kCellsPerTile));
            grid.hasCell = [tx, ty](int x, int z) { return HasWorldCell(tx * kCellsPerTile + x, ty * kCellsPerTile + z); };
            grid.reverseWinding = reverseWinding;
            QuadGridPolyMesh mesh;
            BuildQuadGridPolyMesh(grid, mesh);
            add(mesh);

            std::vector<unsigned short> flags(mesh.flags.begin(), mesh.flags.end());
            dtNavMeshCreateParams create = {};
            create.verts = mesh.params.verts;
            create.vertCount = mesh.params.vertCount;
            create.polys = mesh.params.polys;
            create.polyFlags = flags.data();
            create.polyAreas = mesh.params.polyAreas;
            create.polyCount = mesh.params.polyCount;
            create.nvp = mesh.params.nvp;
            create.tileX = tx;
            create.tileY = ty;
            std::memcpy(create.bmin, mesh.params.bmin, sizeof(create.bmin));
            std::memcpy(create.bmax, mesh.params.bmax, sizeof(create.bmax));
            create.walkableHeight = 2.0f;
            create.walkableRadius = 0.5f;
            create.walkableClimb = 0.4f;
            create.cs = 1.0f;
            create.ch = 1.0f;
            create.buildBvTree = true;
            unsigned char* refData = nullptr;
            int refSize = 0;
            if (dtCreateNavMeshData(&create, &refData, &refSize))
                reference->addTile(refData, refSize, DT_TILE_FREE_DATA, 0, nullptr);
        }
}
} // namespace navmaze
