// libFuzzer target: any bytes added to the store as one tile, then one nearest-polygon query and
// one path with its straight path over what was added. What must hold: a refused blob maps
// nothing; an accepted one answers every query without reading outside the blob or the store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

using namespace Tovan;

namespace
{
void WriteGridSeed(const char* folder, const char* name, const QuadGridTile& grid)
{
    const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
    if (!blob.empty())
        fuzzsupport::WriteSeed(folder, name, blob.data(), blob.size());
}

// Three seeds: one 3 by 3 grid with and without its tree, and a 6 by 4 grid with gaps and reversed
// winding.
void WriteSeeds(const char* folder)
{
    QuadGridTile grid;
    grid.cellsX = grid.cellsZ = 3;
    grid.area = [](int x, int z) { return uint8_t(x == 1 && z == 1 ? 3 : 0); };
    WriteGridSeed(folder, "grid-3x3-tree", grid);
    grid.buildBvTree = false;
    WriteGridSeed(folder, "grid-3x3", grid);
    QuadGridTile maze;
    maze.cellsX = 6;
    maze.cellsZ = 4;
    // Leaves out 5 of the 24 cells: (0, 0), (5, 0), (3, 1), (1, 2) and (4, 3).
    maze.hasCell = [](int x, int z) { return (x + 2 * z) % 5 != 0; };
    maze.reverseWinding = true;
    WriteGridSeed(folder, "maze-6x4-tree", maze);
}

// The added 1 keeps the extent above zero on an axis where the tile is flat; a span of 3 gives
// 2.5.
float HalfExtent(const NavMeshHeader& h, int axis) { return (h.bmax[axis] - h.bmin[axis]) * 0.5f + 1.0f; }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The store addresses the blob in place, so it gets an aligned copy it owns.
    unsigned char* blob = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, size ? size : 1));
    // An empty input still allocates one byte above but skips the copy, as data may then be null.
    if (size)
        std::memcpy(blob, data, size);
    NavMesh mesh;
    NavMeshBuildSettings settings;
    settings.tileSize = 4;
    settings.cellSize = 1.0f;
    const int32_t surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    NavMeshTileRef tileRef = 0;
    // The flag hands the blob to the mesh when the add succeeds, so only the refused branch below
    // frees it.
    const NavMeshStatus status = mesh.AddTile(blob, int32_t(size), kNavMeshTileFreeData, surface, &tileRef);
    if (NavMeshStatusFailed(status))
    {
        FUZZ_CHECK(mesh.GetTileCapacity() == 0);
        TOVAN_FREE(kMemDynamicArray, blob);
        return 0;
    }
    const NavMeshTile* tile = mesh.GetTileByRef(tileRef);
    FUZZ_CHECK(tile != nullptr);
    const NavMeshHeader& h = *tile->header;
    const Vector3f lo(h.bmin[0], h.bmin[1], h.bmin[2]);
    const Vector3f hi(h.bmax[0], h.bmax[1], h.bmax[2]);
    const Vector3f extents(HalfExtent(h, 0), HalfExtent(h, 1), HalfExtent(h, 2));

    NavMeshQuery query(&mesh, 64);
    QueryFilter filter;
    NavMeshPolyRef startRef = 0, endRef = 0;
    Vector3f startPos, endPos;
    // Searching from opposite corners of the bounds tends to put the two ends far apart. A ref
    // left at 0 means no polygon was found, and the path is skipped.
    query.FindNearestPoly(lo, extents, &filter, &startRef, &startPos);
    query.FindNearestPoly(hi, extents, &filter, &endRef, &endPos);
    if (startRef != 0 && endRef != 0 && !NavMeshStatusFailed(query.InitSlicedFindPath(startRef, endRef, startPos, endPos, &filter)))
    {
        (void)query.UpdateSlicedFindPath(256, nullptr);
        int prepared = 0;
        NavMeshPolyRef path[64];
        int count = 0;
        // Finalizing comes first because it prepares the path that GetPathResult copies out; it
        // runs whatever the update above returned.
        if (!NavMeshStatusFailed(query.FinalizeSlicedFindPath(&prepared)) && !NavMeshStatusFailed(query.GetPathResult(path, &count, 64)))
        {
            Vector3f points[16];
            uint8_t flags[16];
            NavMeshPolyRef refs[16];
            int pointCount = 0;
            (void)query.FindStraightPath(startPos, endPos, path, count, points, flags, refs, &pointCount, 16);
            // points, flags and refs each hold 16 entries, the limit passed above, so a larger
            // count would not fit them.
            FUZZ_CHECK(pointCount <= 16);
        }
    }
    // h refers to data inside the tile, so nothing may use it after this removal.
    FUZZ_CHECK(mesh.RemoveTile(tileRef, surface, nullptr, nullptr) == kNavMeshSuccess);
    return 0;
}
