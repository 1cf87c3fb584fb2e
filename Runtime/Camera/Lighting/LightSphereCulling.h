#pragma once
// The frustum stage of light culling: bounding spheres against the cull's planes, four lights at
// a time. Pure function over arrays, callable from any thread.
#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector4f.h"

struct LightCullingRecord;

struct LightSphereCounts
{
    int32_t visible;
    int32_t nearMiss;
};

// For spheres[first .. first + count) (centre, radius r) with d the least depth by which the
// centre lies behind one of the planes it is behind (0 in front of all): r > d is visible, else
// d < 2r is a near miss with fade 1 - (d - r) / r, else dropped. The indices go, in order, to
// visible[0 ..] and nearMiss[0 ..] (fades alongside), each with room for count entries. Planes
// past kMaxCullingPlanes are not read.
LightSphereCounts CullLightSpheres(const Plane* planes, int32_t planeCount, const Vector4f* spheres, int32_t first, int32_t count,
                                   int32_t* visible, int32_t* nearMiss, float* fades);
// The same with light i's sphere read from records[recordSlots[i]] (records[i] without recordSlots).
LightSphereCounts CullLightRecordSpheres(const Plane* planes, int32_t planeCount, const LightCullingRecord* records, const int32_t* recordSlots,
                                         int32_t first, int32_t count, int32_t* visible, int32_t* nearMiss, float* fades);
