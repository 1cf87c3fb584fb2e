#pragma once
// A tile blob checked and its portal edges listed, with their slab points, before it is added:
// the work of NavMesh::AddTile that reads only the blob itself, so that it can run on the thread
// that made the blob (a carve job) while the store is busy with other tiles.
#include "Modules/AI/NavMesh/Internal/NavMeshPortalEdges.h"

namespace Tovan
{
struct NavMeshPreparedTile
{
    NavMeshStatus status = kNavMeshFailure;  // ValidateNavMeshTileData's answer for the blob
    // The blob it was made from; AddTile given another one validates that one itself.
    const unsigned char* data = nullptr;
    int32_t dataSize = 0;
    NavMeshPortalEdgeList edges[4] = {NavMeshPortalEdgeList(kMemAI), NavMeshPortalEdgeList(kMemAI), NavMeshPortalEdgeList(kMemAI),
        NavMeshPortalEdgeList(kMemAI)};
};

// Any thread; the blob is only read. AddTile given the result must get the same blob unchanged.
void PrepareNavMeshTile(const unsigned char* data, int32_t dataSize, NavMeshPreparedTile& out);
} // namespace Tovan
