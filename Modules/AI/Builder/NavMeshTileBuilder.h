#pragma once
// Turns the polygon mesh and detail mesh of one built tile into the self-contained tile blob the
// store maps (Modules/AI/NavMesh/NavMeshTileFormat.h). A pure function: tiles of one build are
// made in parallel.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

namespace Tovan
{
struct NavMeshTileBuildParams
{
    const uint16_t* verts;       // vertCount triples in cell units relative to bmin
    int32_t vertCount;
    const uint16_t* polys;       // 2 * nvp per polygon: vertex indices (ending early at 0xFFFF), then neighbour codes
    const uint32_t* polyFlags;
    const uint8_t* polyAreas;
    int32_t polyCount;
    int32_t nvp;
    const uint32_t* detailMeshes;  // may be null: four words per polygon (first vertex, count, first triangle, count)
    const float* detailVerts;    // world units; the first nv of each polygon's run repeat its own vertices
    int32_t detailVertCount;
    const uint16_t* detailTris;  // three indices local to the polygon's run and an edge-flags word each
    int32_t detailTriCount;
    int32_t agentTypeId;
    int32_t tileX;
    int32_t tileY;
    float bmin[3];
    float bmax[3];
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cs;
    float ch;
    bool buildBvTree;
};

// One bounding-volume item per polygon while the tree is built; the shape of a tree node.
struct NavMeshBVItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};

// Writes the blob into out (expected empty; resized to exactly the blob). False, with out
// untouched, when the input is refused: more than 6 vertices per polygon, no vertices or 65535
// or more, no polygons, a polygon of fewer than 3 vertices, a detail run outside the detail
// arrays, or missing arrays.
[[nodiscard]] bool CreateNavMeshTileData(const NavMeshTileBuildParams& params, dynamic_array<uint8_t>& out);

// Builds the subtree over items [begin, end) at nodes[cursor...], advancing cursor.
void SubdivideBVTree(NavMeshBVItem* items, int itemCount, int begin, int end, int& cursor, struct NavMeshBVNode* nodes);
} // namespace Tovan
