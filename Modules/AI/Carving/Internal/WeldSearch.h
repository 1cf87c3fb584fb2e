#pragma once
// The search both weld hashes of the carve share: every chain of the buckets of a box of cells,
// z outermost and x innermost, for the vertex strictly nearer than a starting squared distance.
// Cells that share a bucket walk its chain again, which changes nothing.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
// -1 when no vertex is nearer than bestDistanceSqr; among equally near ones the first met wins.
template<class BucketOfCell>
int32_t FindNearestWeldVertex(const int32_t lo[3], const int32_t hi[3], BucketOfCell bucketOf, const int32_t* heads, const int32_t* next,
    const Vector3f* vertices, const Vector3f& p, float bestDistanceSqr)
{
    int32_t best = -1;
    for (int32_t iz = lo[2]; iz <= hi[2]; ++iz)
        for (int32_t iy = lo[1]; iy <= hi[1]; ++iy)
            for (int32_t ix = lo[0]; ix <= hi[0]; ++ix)
                for (int32_t k = heads[bucketOf(ix, iy, iz)]; k != -1; k = next[k])
                {
                    const float dx = vertices[k].x - p.x, dy = vertices[k].y - p.y, dz = vertices[k].z - p.z;
                    const float d = dx * dx + dy * dy + dz * dz;
                    if (d < bestDistanceSqr)
                    {
                        bestDistanceSqr = d;
                        best = k;
                    }
                }
    return best;
}

// The cell range of p +/- tolerance on each axis through cellOf, at most two cells wide even for
// a degenerate tolerance.
template<class CellOf>
void WeldSearchCells(int32_t lo[3], int32_t hi[3], const Vector3f& p, float tolerance, float cell, CellOf cellOf)
{
    for (int c = 0; c < 3; ++c)
    {
        lo[c] = cellOf((p[c] - tolerance) / cell);
        hi[c] = cellOf((p[c] + tolerance) / cell);
        if (hi[c] > lo[c] + 1)
            hi[c] = lo[c] + 1;
    }
}
} // namespace Tovan
