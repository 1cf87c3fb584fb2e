/*
 * Evens out the seams between the six faces of a cube map, in place. BlendCubeMapEdges checks its
 * input before it writes, averages 1 x 1 faces as a whole, and otherwise wraps the faces in
 * FaceWalk views for two passes. AverageCorners settles the texels that three faces share;
 * BlendSharedEdges then averages the rest of each edge and fades the correction into both faces.
 */
#include "Runtime/Image/CubeMapEdgeFixup.h"
#include <algorithm>

// Indexed by face, then by FaceEdge; an entry names the face and edge on the other side. Links run
// both ways: face 0 left gives {4, 1}, and face 4 right gives {0, 0}.
const CubeFaceEdge kCubeFaceEdgeNeighbours[6][4] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}},
    {{5, 1}, {4, 0}, {2, 0}, {3, 0}},
    {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}},
    {{1, 1}, {0, 0}, {2, 3}, {3, 2}},
    {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

namespace
{
// Face corners in the order first texel of the first row, last of the first row, first of the
// last row, last of the last row, as cube corner numbers.
const int kFaceCorners[6][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

enum FaceEdge
{
    kEdgeLeft = 0,
    kEdgeRight = 1,
    kEdgeTop = 2,
    kEdgeBottom = 3,
};

typedef CubeFaceEdge EdgeSide;

// Each shared edge once, named by one of its sides.
const EdgeSide kSharedEdges[12] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3},
};

struct FaceWalk
{
    float* texels;
    int channels;
    int size;

    float* At(int x, int y) const { return texels + (int64_t(y) * size + x) * channels; }
};

// The texel at position i along an edge and the step (in texels) that points into the face.
void EdgeTexel(int edge, int i, int size, int& x, int& y, int& inwardX, int& inwardY)
{
    switch (edge)
    {
        case kEdgeLeft: x = 0; y = i; inwardX = 1; inwardY = 0; break;
        case kEdgeRight: x = size - 1; y = i; inwardX = -1; inwardY = 0; break;
        case kEdgeTop: x = i; y = 0; inwardX = 0; inwardY = 1; break;
        default: x = i; y = size - 1; inwardX = 0; inwardY = -1; break;
    }
}

void AverageSingleTexelFaces(CubeFaceImage faces[6], int channels)
{
    for (int c = 0; c < channels; ++c)
    {
        float sum = 0.0f;
        for (int f = 0; f < 6; ++f)
            sum += faces[f].texels[c];
        const float mean = sum / 6.0f;
        for (int f = 0; f < 6; ++f)
            faces[f].texels[c] = mean;
    }
}

void AverageCorners(const FaceWalk walks[6])
{
    const int last = walks[0].size - 1;
    const int cornerX[4] = {0, last, 0, last};
    const int cornerY[4] = {0, 0, last, last};
    for (int corner = 0; corner < 8; ++corner)
    {
        float* shared[3] = {};
        int found = 0;
        // Each corner number occurs in exactly three faces, once in each, so found ends at 3 and
        // no entry of shared stays null.
        for (int f = 0; f < 6 && found < 3; ++f)
            for (int k = 0; k < 4; ++k)
                if (kFaceCorners[f][k] == corner)
                    shared[found++] = walks[f].At(cornerX[k], cornerY[k]);
        for (int c = 0; c < walks[0].channels; ++c)
        {
            const float mean = (shared[0][c] + shared[1][c] + shared[2][c]) * 0.33333334f;
            shared[0][c] = shared[1][c] = shared[2][c] = mean;
        }
    }
}

float BandWeight(int type, int distance, int band)
{
    // Fades from near 1 beside the edge to 0 at distance band: band 4 and distance 1 give 0.75, or
    // 0.84375 with the Hermite curve.
    const float t = float(band - distance) / float(band);
    const bool hermite = type == kCubeEdgeFixupPullHermite || type == kCubeEdgeFixupAverageHermite;
    return hermite ? (3.0f - 2.0f * t) * t * t : t;
}

// Moves the band texels next to one edge texel: by the edge texel's change (pull) or by their own
// difference from the mean (average).
void CorrectBand(const FaceWalk& walk, int x, int y, int inwardX, int inwardY, int channel, float before, float mean,
                 int type, int band)
{
    const bool pull = type == kCubeEdgeFixupPullLinear || type == kCubeEdgeFixupPullHermite;
    for (int d = 1; d < band; ++d)
    {
        float& texel = walk.At(x + d * inwardX, y + d * inwardY)[channel];
        const float weight = BandWeight(type, d, band);
        // With weight 0.75 and mean 0.6, pull from an edge texel that was 1.0 lowers this texel by
        // 0.3, whatever its own value; average moves a texel of 0.8 to 0.65.
        texel -= weight * ((pull ? before : texel) - mean);
    }
}

void BlendSharedEdges(const FaceWalk walks[6], int type, int fixupWidth)
{
    const int size = walks[0].size;
    const int channels = walks[0].channels;
    // Half the face at most, so bands from opposite edges do not overlap: at size 8 they cover
    // columns 1 to 3 and 4 to 6.
    const int band = std::min(size / 2, fixupWidth);
    for (const EdgeSide& side : kSharedEdges)
    {
        const EdgeSide other = kCubeFaceEdgeNeighbours[side.face][side.edge];
        // In these cases the two faces count along the shared edge in opposite directions: face 0
        // top (2) meets face 2 right (1), so i = 1 pairs with size - 2.
        const bool reversed = side.edge == other.edge || side.edge + other.edge == 3;
        // Corners are left out, since averaging only two faces would undo their three-way mean.
        for (int i = 1; i < size - 1; ++i)
        {
            int ax, ay, aix, aiy, bx, by, bix, biy;
            EdgeTexel(side.edge, i, size, ax, ay, aix, aiy);
            EdgeTexel(other.edge, reversed ? size - 1 - i : i, size, bx, by, bix, biy);
            float* a = walks[side.face].At(ax, ay);
            float* b = walks[other.face].At(bx, by);
            for (int c = 0; c < channels; ++c)
            {
                // Kept because the pull modes need the change from the old value, which the writes
                // below destroy.
                const float beforeA = a[c];
                const float beforeB = b[c];
                const float mean = (beforeA + beforeB) * 0.5f;
                a[c] = mean;
                b[c] = mean;
                if (band > 1)
                {
                    CorrectBand(walks[side.face], ax, ay, aix, aiy, c, beforeA, mean, type, band);
                    CorrectBand(walks[other.face], bx, by, bix, biy, c, beforeB, mean, type, band);
                }
            }
        }
    }
}
}

void BlendCubeMapEdges(CubeFaceImage faces[6], int32_t type, int32_t fixupWidth)
{
    if (type == kCubeEdgeFixupNone || fixupWidth == 0 || faces == nullptr)
        return;
    // Face 0 speaks for all six: the others must be square with the same size and channel count.
    const int size = faces[0].width;
    const int channels = faces[0].channelCount;
    if (size <= 0 || channels <= 0)
        return;
    for (int f = 0; f < 6; ++f)
        if (faces[f].texels == nullptr)
            return;
    if (type < kCubeEdgeFixupPullLinear || type > kCubeEdgeFixupStretch)
        return;
    // Tested before the next type check, so types above kCubeEdgeFixupAverageHermite still average
    // 1 x 1 faces but leave larger ones unchanged.
    if (size == 1)
    {
        AverageSingleTexelFaces(faces, channels);
        return;
    }
    if (type > kCubeEdgeFixupAverageHermite)
        return;
    FaceWalk walks[6];
    for (int f = 0; f < 6; ++f)
        walks[f] = FaceWalk{faces[f].texels, channels, size};
    AverageCorners(walks);
    BlendSharedEdges(walks, type, fixupWidth);
}
