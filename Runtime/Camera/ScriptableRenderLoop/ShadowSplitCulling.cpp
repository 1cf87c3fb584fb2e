/*
 * Decides for each shadow caster which splits it has to be drawn into and stores the answer as a
 * bit mask. The optional sphere pass works in the light's axes, where a shadow simply extends
 * along z, and can stop early at a split that holds the whole shadow. The plane test then removes
 * splits from that mask, reading planes only for splits with a valid count.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ShadowSplitCulling.h"
#include <cmath>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCascadeMasks.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Math/AABB.h"

namespace
{
// One bit per split in a 32-bit mask.
const int32_t kMaxSplits = 32;

// Reads the upper three rows only, so a matrix's translation is never part of an axis.
Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

struct LightSpaceSphere
{
    Vector3f center;
    float radius;
};

// Compares squares, and equality counts as outside: radius 5, distance 3 and point radius 4 give
// 25 > 9 + 16, which is false.
bool InsideSphere(const Vector4f& sphere, const Vector3f& point, float pointRadius)
{
    const Vector3f center(sphere.x, sphere.y, sphere.z);
    return sphere.w * sphere.w > SqrMagnitude(center - point) + pointRadius * pointRadius;
}

uint32_t SphereMask(const ShadowCasterPart& part, const Vector3f axes[3], const ShadowSplitData* splits, const LightSpaceSphere* spheres, int32_t splitCount,
                    const Plane* cameraPlanes)
{
    const AABB& box = *part.bounds;
    const float r = Magnitude(box.m_Extent);
    const Vector3f& c = box.m_Center;
    const float shadowLength = GetCasterShadowLength(c, r, axes[2], cameraPlanes);
    const Vector3f local(Dot(axes[0], c), Dot(axes[1], c), Dot(axes[2], c));
    uint32_t mask = 0;
    for (int32_t i = 0; i < splitCount; ++i)
    {
        const LightSpaceSphere& sphere = spheres[i];
        const float du = local.x - sphere.center.x;
        const float dv = local.y - sphere.center.y;
        // Squared sum of both radii. For radii 10 and 2 it is 144, so a sideways offset of 13
        // (169) means the shadow passes the sphere by.
        const float reach = (sphere.radius + r) * (sphere.radius + r);
        if (reach < du * du + dv * dv)
            continue;
        // Half the length along z over which the two spheres touch. With radii 10 and 2 and no
        // sideways offset it is 12, so a caster more than 12 past the centre along the light casts
        // away from the sphere.
        const float o = std::sqrt(reach - du * du - dv * dv);
        if (local.z > sphere.center.z + o)
            continue;
        mask |= 1u << i;
        // A split that holds the caster and its whole shadow leaves nothing for later ones.
        if (InsideSphere(splits[i].cullingSphere, c, r) && InsideSphere(splits[i].cullingSphere, c + axes[2] * shadowLength, r))
            break;
    }
    return mask;
}
}

bool IsValidShadowSplitPlaneCount(int32_t planeCount)
{
    return planeCount >= 0 && planeCount <= kShadowSplitCullingPlaneCapacity;
}

void CullShadowCasterSplits(ShadowCasterPart* parts, size_t partCount, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits, int32_t splitCount,
                            const Plane* cameraShadowCullPlanes)
{
    if (splitCount > kMaxSplits)
        splitCount = kMaxSplits;
    if (splitCount <= 0)
    {
        for (size_t p = 0; p < partCount; ++p)
            parts[p].splitMask = 0;
        return;
    }
    // Shifting a 32-bit value by 32 is undefined, so a full set of splits is handled apart. Four
    // splits give the mask 15.
    const uint32_t fullMask = splitCount == kMaxSplits ? ~0u : (1u << splitCount) - 1u;
    uint32_t readableMask = 0;
    for (int32_t i = 0; i < splitCount; ++i)
        if (IsValidShadowSplitPlaneCount(splits[i].cullingPlaneCount))
            readableMask |= 1u << i;

    const Vector3f axes[3] = {Column(lightMatrix, 0), Column(lightMatrix, 1), Column(lightMatrix, 2)};
    // The first split alone chooses the mode for all of them.
    const bool sphereMode = splits[0].cullingSphere.w > 0.0f;
    LightSpaceSphere spheres[kMaxSplits];
    if (sphereMode)
        for (int32_t i = 0; i < splitCount; ++i)
        {
            // Centres are projected onto the same axes as the casters in SphereMask, with no
            // translation on either side, so their differences are true light-space offsets.
            const Vector3f center(splits[i].cullingSphere.x, splits[i].cullingSphere.y, splits[i].cullingSphere.z);
            spheres[i] = LightSpaceSphere{Vector3f(Dot(axes[0], center), Dot(axes[1], center), Dot(axes[2], center)), splits[i].cullingSphere.w};
        }

    for (size_t p = 0; p < partCount; ++p)
    {
        ShadowCasterPart& part = parts[p];
        uint32_t mask = sphereMode ? SphereMask(part, axes, splits, spheres, splitCount, cameraShadowCullPlanes) : fullMask;
        // Must come before the plane loop, which would otherwise read past a split's plane array
        // when its count is out of range.
        mask &= readableMask;
        for (int32_t i = 0; i < splitCount; ++i)
            if ((mask & (1u << i)) != 0 && !IntersectAABBPlaneList(*part.bounds, splits[i].cullingPlanes, splits[i].cullingPlaneCount))
                mask &= ~(1u << i);
        part.splitMask = mask;
    }
}
