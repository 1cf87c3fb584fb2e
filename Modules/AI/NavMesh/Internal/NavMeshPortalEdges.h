#pragma once
// The portal edges of one side of a tile, gathered once per tile add: the new tile's list for a
// side is walked as the owner of links towards its neighbour and as the candidates of the
// neighbour's links back, and the neighbour's list the other way round.
#include "Modules/AI/NavMesh/NavMesh.h"

namespace Tovan
{
constexpr int kNavMeshMaxEdgePoints = 16;

struct NavMeshSlabPoint
{
    float u;
    float y;
};

struct NavMeshPortalEdge
{
    int32_t poly;
    int32_t edge;
    int32_t pointCount;  // -1 until gathered
    // Links start from any edge whose low byte names the side; only an edge whose code is exactly
    // the portal code of its side is linked to.
    bool exactCode;
    float border;        // the first vertex's coordinate across the border
    float minU;
    float maxU;
    bool finiteRange;
    NavMeshSlabPoint points[kNavMeshMaxEdgePoints];
};

using NavMeshPortalEdgeList = dynamic_array<NavMeshPortalEdge>;

// Appends every edge of the tile with the portal bit whose low byte is one of the sides 0, 2, 4
// and 6 to lists[side / 2], in polygon and edge order; sideMask bit side / 2 selects the sides collected.
void CollectPortalEdges(const NavMeshTile* tile, int sideMask, NavMeshPortalEdgeList* lists);
// Gathers the slab points of every edge of the four lists not gathered yet (else that happens
// when a link first needs them, with the same result).
void GatherPortalEdgePoints(const NavMeshTile* tile, NavMeshPortalEdgeList* lists);
// Points a tile slot's arrays into a blob whose layout has been validated.
void MapNavMeshTileBlob(NavMeshTile& tile, unsigned char* data, int32_t dataSize);
} // namespace Tovan
