/*
 * Transposes planes into four-lane blocks and tests a box or a sphere against them, one block at a
 * time. Both tests take the unpadded count and derive the block count from it, so it must be the
 * count that was packed. They stop at the first block with a rejecting lane.
 */
#include "Runtime/Geometry/PackedPlanes.h"
#include <algorithm>
#include <xmmintrin.h>
#include "Runtime/Geometry/PackedPlanesSse.h"

int32_t PackPlanes4(const Plane* planes, int32_t count, PackedPlanes4* out)
{
    if (count <= 0)
        return 0;
    const int32_t last = count - 1;
    for (int32_t k = 0; k <= last / 4; ++k)
    {
        PackedPlanes4& block = out[k];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            // With 6 planes, last is 5 and block 1 takes planes 4, 5, 5, 5; the clamp keeps the
            // read inside the array.
            const Plane& p = planes[std::min(4 * k + lane, last)];
            block.normalX[lane] = p.normal.x;
            block.normalY[lane] = p.normal.y;
            block.normalZ[lane] = p.normal.z;
            block.distance[lane] = p.distance;
        }
    }
    return 4 * (last / 4) + 4;
}

namespace
{
// s = nx c.x + d + ny c.y + nz c.z for the four planes of a block.
inline __m128 SignedDistances(const PackedPlanes4& b, __m128 cx, __m128 cy, __m128 cz)
{
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b.normalX), cx), _mm_load_ps(b.distance));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(b.normalY), cy));
    return _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(b.normalZ), cz));
}

inline int32_t BlockCount(int32_t count) { return (count - 1) / 4 + 1; }
}

bool IntersectAABBPlanes(const AABB& box, const PackedPlanes4* blocks, int32_t count)
{
    // BlockCount(0) is 1, as -1 / 4 truncates to 0, so without this exit an empty set would still
    // read a block.
    if (count <= 0)
        return true;
    const SplatBox splat = SplatAABB(box);
    const int32_t blockCount = BlockCount(count);
    for (int32_t k = 0; k < blockCount; ++k)
        if (IsBoxBehindPlaneBlock(LoadPlaneBlock(blocks[k]), splat))
            return false;
    return true;
}

bool IntersectSpherePlanes(const Sphere& sphere, const PackedPlanes4* blocks, int32_t count)
{
    if (count <= 0)
        return true;
    // One aligned load takes the centre and, in lane 3, the radius, so the sphere must be 16-byte
    // aligned with its radius right after center.z.
    const __m128 v = _mm_load_ps(&sphere.center.x);
    const __m128 cx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 cz = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 negRadius = _mm_sub_ps(_mm_setzero_ps(), _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    const int32_t blockCount = BlockCount(count);
    // A NaN distance compares false and so rejects nothing.
    for (int32_t k = 0; k < blockCount; ++k)
        if (_mm_movemask_ps(_mm_cmplt_ps(SignedDistances(blocks[k], cx, cy, cz), negRadius)) != 0)
            return false;
    return true;
}
