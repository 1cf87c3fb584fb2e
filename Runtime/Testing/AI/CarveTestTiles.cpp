/*
 * Builds small navigation mesh tiles for carving tests from a grid of quads, and checks the tiles
 * that carving gives back. The grid's corners become shared vertices in cell units, the quads that
 * exist are numbered, and each is then written with its neighbours and, if asked for, a detail
 * mesh raised at its centre. The arrays go to the tile builder in one parameter block. The checker
 * runs the general validation first and then holds the tile to an exact size.
 */
#include "Runtime/Testing/AI/CarveTestTiles.h"
#include <cstring>
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/NavMesh/NavMeshTileValidation.h"

namespace Tovan
{
namespace
{
constexpr uint16_t kNoPortal = 0x800F;  // a border edge with nothing beyond
// Fills the two spare vertex slots and the two spare neighbour slots of each quad, as polygons
// have room for six.
constexpr uint16_t kUnused = 0xFFFF;
constexpr int kVertsPerPoly = 6;
}

// Gives an empty array when no quad exists or the builder refuses the input, so callers have to
// check for that. The area has to be below 32, because it is used as a shift into a 32-bit flag
// word.
dynamic_array<uint8_t> MakeCarveTestTile(const CarveTestTile& s)
{
    const int vx = s.quadsX + 1;
    const int cellsZ = s.cellsPerQuadZ > 0 ? s.cellsPerQuadZ : s.cellsPerQuad;
    dynamic_array<uint16_t> verts(kMemTempAlloc), polys(kMemTempAlloc), tris(kMemTempAlloc);
    dynamic_array<uint32_t> flags(kMemTempAlloc), details(kMemTempAlloc);
    dynamic_array<uint8_t> areas(kMemTempAlloc);
    dynamic_array<float> detailVerts(kMemTempAlloc);
    uint16_t top = 0;
    for (int z = 0; z <= s.quadsZ; ++z)
        for (int x = 0; x <= s.quadsX; ++x)
        {
            const uint16_t h = s.height(x, z);
            top = h > top ? h : top;
            // Every grid corner gets a vertex, even beside missing quads, so the index of a corner
            // is always z * vx + x.
            verts.push_back(uint16_t(x * s.cellsPerQuad));
            verts.push_back(h);
            verts.push_back(uint16_t(z * cellsZ));
        }
    // All quads are numbered before any is written, since a neighbour may come later in the grid.
    // In a 2 x 2 grid without quad (1, 0) the numbers are 0, -1, 1, 2.
    dynamic_array<int> polyOf(size_t(s.quadsX * s.quadsZ), -1, kMemTempAlloc);
    int count = 0;
    for (int z = 0; z < s.quadsZ; ++z)
        for (int x = 0; x < s.quadsX; ++x)
            if (s.hasQuad(x, z))
                polyOf[size_t(z * s.quadsX + x)] = count++;
    auto neighbour = [&](int x, int z) -> uint16_t {
        if (x < 0 || z < 0 || x >= s.quadsX || z >= s.quadsZ || polyOf[size_t(z * s.quadsX + x)] < 0)
            return kNoPortal;
        return uint16_t(polyOf[size_t(z * s.quadsX + x)]);
    };
    auto world = [&](uint16_t index, int axis) {
        const float unit = axis == 1 ? s.cellHeight : s.cellSize;
        return s.bmin[axis] + float(verts[size_t(index) * 3 + size_t(axis)]) * unit;
    };
    for (int z = 0; z < s.quadsZ; ++z)
        for (int x = 0; x < s.quadsX; ++x)
        {
            if (polyOf[size_t(z * s.quadsX + x)] < 0)
                continue;
            // Clockwise with x to the right and z up; edges x-min, z-max, x-max, z-min.
            const uint16_t v[4] = {uint16_t(z * vx + x), uint16_t((z + 1) * vx + x), uint16_t((z + 1) * vx + x + 1), uint16_t(z * vx + x + 1)};
            // Entry i is the neighbour across the edge from v[i] to the next corner, so the two
            // arrays have to keep the same order.
            const uint16_t n[4] = {neighbour(x - 1, z), neighbour(x, z + 1), neighbour(x + 1, z), neighbour(x, z - 1)};
            for (int i = 0; i < kVertsPerPoly; ++i)
                polys.push_back(i < 4 ? v[i] : kUnused);
            for (int i = 0; i < kVertsPerPoly; ++i)
                polys.push_back(i < 4 ? n[i] : kUnused);
            flags.push_back(1u << s.area);
            areas.push_back(s.area);
            if (!s.detailCentres)
                continue;
            // Both start positions are taken before this quad's detail vertices and triangles are
            // added.
            details.push_back(uint32_t(detailVerts.size() / 3));
            details.push_back(5);
            details.push_back(uint32_t(tris.size() / 4));
            details.push_back(4);
            Vector3f mean(0, 0, 0);
            for (uint16_t corner : v)
            {
                const Vector3f p(world(corner, 0), world(corner, 1), world(corner, 2));
                detailVerts.push_back(p.x);
                detailVerts.push_back(p.y);
                detailVerts.push_back(p.z);
                mean += p * 0.25f;
            }
            detailVerts.push_back(mean.x);
            detailVerts.push_back(mean.y + s.centreBump(x, z));
            detailVerts.push_back(mean.z);
            for (uint16_t k = 0; k < 4; ++k)
            {
                // Indices count from this quad's own first detail vertex: 0 to 3 are the corners
                // and 4 is the centre. The last triangle wraps round to 3, 0, 4.
                const uint16_t t[4] = {k, uint16_t((k + 1) % 4), 4, 1};  // the first edge is the polygon's
                for (uint16_t value : t)
                    tris.push_back(value);
            }
        }
    NavMeshTileBuildParams p;
    // Clearing the block first leaves the detail pointers null and their counts zero when no
    // detail mesh is wanted.
    std::memset(&p, 0, sizeof(p));
    p.verts = verts.data();
    p.vertCount = int32_t(verts.size() / 3);
    p.polys = polys.data();
    p.polyFlags = flags.data();
    p.polyAreas = areas.data();
    p.polyCount = count;
    p.nvp = kVertsPerPoly;
    if (s.detailCentres)
    {
        p.detailMeshes = details.data();
        p.detailVerts = detailVerts.data();
        p.detailVertCount = int32_t(detailVerts.size() / 3);
        p.detailTris = tris.data();
        p.detailTriCount = int32_t(tris.size() / 4);
    }
    for (int a = 0; a < 3; ++a)
        p.bmin[a] = s.bmin[a];
    p.bmax[0] = s.bmin.x + float(s.quadsX * s.cellsPerQuad) * s.cellSize;
    p.bmax[1] = s.bmin.y + float(top) * s.cellHeight;
    p.bmax[2] = s.bmin.z + float(s.quadsZ * cellsZ) * s.cellSize;
    p.cs = s.cellSize;
    p.ch = s.cellHeight;
    p.buildBvTree = s.buildBvTree;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    if (count == 0 || !CreateNavMeshTileData(p, blob))
        blob.clear();
    return blob;
}

bool IsValidCarvedTile(const unsigned char* data, int32_t size)
{
    if (data == nullptr || size < int32_t(sizeof(NavMeshHeader)) || ValidateNavMeshTileData(data, size) != kNavMeshSuccess)
        return false;
    NavMeshHeader h;
    std::memcpy(&h, data, sizeof(h));
    // Summed in 64 bits so that large counts cannot overflow. With 4 vertices, 1 polygon, 5 detail
    // vertices and 4 detail triangles it is 72 + 48 + 44 + 60 + 32 = 256 bytes.
    const int64_t expected = 72 + 12 * int64_t(h.vertCount) + 44 * int64_t(h.polyCount) + 12 * int64_t(h.detailVertCount) + 8 * int64_t(h.detailTriCount);
    return h.bvNodeCount == 0 && h.detailMeshCount == h.polyCount && expected == size;
}
} // namespace Tovan
