#pragma once
// Plane sets regrouped four at a time for the four-wide culling tests. A culling pass packs its
// planes once, then tests every box against the blocks; callers own the blocks, which are written
// before the jobs that read them start.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Sphere.h"

// Block k holds the normal x of planes 4k .. 4k + 3, then their normal y, normal z and distances.
// The missing lanes of the last block repeat the last plane, so they never change a result.
struct alignas(16) PackedPlanes4
{
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};

// Writes the blocks for count planes and returns the padded count (a multiple of four); out must
// have room for that many planes, i.e. (count + 3) / 4 blocks. count <= 0 writes nothing and
// returns 0.
int32_t PackPlanes4(const Plane* planes, int32_t count, PackedPlanes4* out);

// count is the unpadded plane count; count <= 0 gives true.
bool IntersectAABBPlanes(const AABB& box, const PackedPlanes4* blocks, int32_t count);
// False when the centre lies more than the radius behind any plane (strict); count <= 0 gives true.
bool IntersectSpherePlanes(const Sphere& sphere, const PackedPlanes4* blocks, int32_t count);
