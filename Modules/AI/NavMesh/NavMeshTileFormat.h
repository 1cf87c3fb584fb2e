#pragma once
// The byte layout of one navigation-mesh tile, shared by its writer (the tile builder), the tile
// store that maps it in place, the byte-order walkers and the carving kernels.
//
// A tile is one blob in the byte order of the machine that wrote it: a 72-byte header, then back
// to back and without padding: vertices, polygons, detail meshes, detail vertices, detail
// triangles and bounding-volume nodes. Every element size is a multiple of 4, so every array
// starts 4-byte aligned. Links and off-mesh connections are not stored; the store builds them.
#include <cstddef>
#include <cstdint>

namespace Tovan
{
constexpr int32_t kNavMeshMagic = 0x444E4156;  // bytes 56 41 4E 44 in little-endian order
constexpr int32_t kNavMeshVersion = 16;
constexpr int kNavMeshVertsPerPoly = 6;
constexpr int kNavMeshMaxAreas = 32;
// Neighbour code bit of a portal edge on the tile border; the low byte is the side 0, 2, 4 or 6
// (towards x+1, y+1, x-1, y-1).
constexpr uint16_t kNavMeshExtLink = 0x8000;

struct NavMeshHeader
{
    int32_t magic;
    int32_t version;
    int32_t x;              // tile coordinates in the surface's tile grid (y along local z)
    int32_t y;
    int32_t agentTypeId;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;  // one per polygon
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;      // 0 without a tree
    float bmin[3];            // tile bounds in the surface's local frame
    float bmax[3];
    float bvQuantFactor;      // bounding-volume units per local unit
};

struct NavMeshPoly
{
    uint16_t verts[kNavMeshVertsPerPoly];
    // Per edge i (vertex i to i+1, the last back to 0): 0 boundary, 1..0x7FFF internal neighbour
    // index + 1, kNavMeshExtLink | side a portal on the tile border.
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;           // tested against a filter's area mask
    uint8_t vertCount;        // 3 to 6
    uint8_t area;             // 0 to 31
    uint8_t reserved[2];
};

struct NavMeshPolyDetail
{
    uint32_t vertBase;        // first extra detail vertex of the polygon
    uint32_t triBase;         // first detail triangle
    uint16_t vertCount;       // extra detail vertices beyond the polygon's own
    uint16_t triCount;
};

// Four uint16 per detail triangle: three vertex indices (below the polygon's vertex count: its
// own vertices; above: extra detail vertices from vertBase) and two edge-flag bits per edge.
constexpr int kNavMeshDetailTriStride = 4;
constexpr uint32_t kNavMeshDetailEdgeBoundary = 1;

struct NavMeshBVNode
{
    uint16_t bmin[3];         // quantised from the tile bounds minimum
    uint16_t bmax[3];
    int32_t i;                // >= 0 a leaf holding polygon i; < 0 an inner node spanning -i nodes
};

static_assert(sizeof(NavMeshHeader) == 72, "the stored header is 18 words");
static_assert(sizeof(NavMeshPoly) == 32, "the stored polygon");
static_assert(sizeof(NavMeshPolyDetail) == 12, "the stored detail mesh");
static_assert(sizeof(NavMeshBVNode) == 16, "the stored tree node");
static_assert(offsetof(NavMeshHeader, bmin) == 44 && offsetof(NavMeshHeader, bvQuantFactor) == 68, "header layout");
static_assert(offsetof(NavMeshPoly, flags) == 24 && offsetof(NavMeshPoly, vertCount) == 28, "polygon layout");

// The byte offsets of the arrays of a tile, computed in 64 bits from the counts read as
// unsigned, so no count can wrap the total.
struct NavMeshTileLayout
{
    uint64_t verts;
    uint64_t polys;
    uint64_t detailMeshes;
    uint64_t detailVerts;
    uint64_t detailTris;
    uint64_t bvTree;
    uint64_t total;
};
NavMeshTileLayout ComputeNavMeshTileLayout(const NavMeshHeader& header);

// Converts the header in place when it is a tile header in either byte order; false, changing
// nothing, when it is no tile header.
bool NavMeshHeaderSwapEndian(unsigned char* data, size_t size);
// Converts the arrays in place; the header must already be in native order. False, converting
// nothing, when the header is foreign or the size its counts give differs from size.
bool NavMeshDataSwapEndian(unsigned char* data, size_t size);
} // namespace Tovan
