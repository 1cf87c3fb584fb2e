#pragma once
// The voxel configuration of a runtime navmesh build and of each of its tiles: grid sizes and
// border in cells, cell size (x and z) and cell height (y), the bounds, and the agent limits in
// cells that the voxel steps use.
#include <cstdint>

namespace Tovan
{
struct RecastConfig
{
    int32_t width;
    int32_t height;
    int32_t tileSize;
    int32_t borderSize;
    float cs;
    float ch;
    float bmin[3];
    float bmax[3];
    float walkableSlopeAngle;  // degrees
    int32_t walkableHeight;
    int32_t walkableClimb;
    int32_t walkableRadius;
    int32_t maxEdgeLen;
    float maxSimplificationError;
    int32_t minRegionArea;
    int32_t mergeRegionArea;
    int32_t maxVertsPerPoly;
    float detailSampleDist;
    float detailSampleMaxError;
};

// The area id of geometry and volumes that make the navmesh unwalkable where they are.
constexpr int kNotWalkableArea = 1;
} // namespace Tovan
