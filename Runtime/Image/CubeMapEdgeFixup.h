#pragma once
// Makes the texels along the twelve edges and at the eight corners of a cube map agree between
// the faces that meet there, so that filtering shows no seam. Works in place on six square float
// face images in the device's face order (+X, -X, +Y, -Y, +Z, -Z).
#include <cstdint>

// One face: width x height texels of channelCount interleaved floats, rows top to bottom.
struct CubeFaceImage
{
    int32_t width;
    int32_t height;
    int32_t channelCount;
    float* texels;
};

enum CubeMapEdgeFixupType : int32_t
{
    kCubeEdgeFixupNone = 0,
    // Pull: the band next to an edge moves by the edge texel's own change.
    kCubeEdgeFixupPullLinear = 1,
    kCubeEdgeFixupPullHermite = 2,
    // Average: each band texel moves toward the edge's mean by its own difference from it.
    kCubeEdgeFixupAverageLinear = 3,
    kCubeEdgeFixupAverageHermite = 4,
    // Kinds that change how texels map to directions: here they only join 1 x 1 faces.
    kCubeEdgeFixupWarp = 5,
    kCubeEdgeFixupBent = 6,
    kCubeEdgeFixupStretch = 7,
};

// A face and one of its edges (0 left column, 1 right column, 2 top row, 3 bottom row).
struct CubeFaceEdge
{
    int32_t face;
    int32_t edge;
};

// For each face and edge: the neighbouring face and its abutting edge. Shared with the cube-map
// filters, whose taps spill across the same edges.
extern const CubeFaceEdge kCubeFaceEdgeNeighbours[6][4];

// The size and channel count of face 0 are used for all six. Nothing happens for type 0 or a
// fix-up width of 0.
void BlendCubeMapEdges(CubeFaceImage faces[6], int32_t type, int32_t fixupWidth);
