/*
 * Works out, for each shadow caster, a bit mask of the cascades it has to be drawn into. Each
 * enabled cascade first gets its culling planes, none when it is the only cascade, and for
 * projection 1 also a sphere. Casters then start from all cascades, or from those whose sphere
 * they can shade, and lose the enabled ones whose planes their box misses.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCascadeMasks.h"
#include <cmath>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/ShadowCullPlanes.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Math/AABB.h"

namespace
{
struct CascadeVolume
{
    // The sphere's centre along the light's three axes, and its radius.
    Vector3f lightCenter;
    float radius;
    ShadowCullPlaneSet planes;
};

// Dots the point with the matrix's first three columns and leaves translation out; cascade and
// caster centres both pass through here, so their differences are comparable.
Vector3f AlongAxes(const Matrix4x4f& axes, const Vector3f& p)
{
    return Vector3f(Dot(Vector3f(axes.Get(0, 0), axes.Get(1, 0), axes.Get(2, 0)), p), Dot(Vector3f(axes.Get(0, 1), axes.Get(1, 1), axes.Get(2, 1)), p),
                    Dot(Vector3f(axes.Get(0, 2), axes.Get(1, 2), axes.Get(2, 2)), p));
}

void BuildCascadePlanes(const ShadowCascadeInfo& cascade, int32_t index, int32_t count, const Vector3f& lightDirection, const ShadowCullingInput& input,
                        ShadowCullPlaneSet& out)
{
    out.count = 0;
    if (count == 1)
        return;
    Plane frustum[kFrustumPlaneCount];
    for (int32_t i = 0; i < kFrustumPlaneCount; ++i)
        frustum[i] = input.shadowCullPlanes[i];
    // The near plane faces away from the camera and the far plane towards it: both move to the
    // cascade's own range along the view.
    frustum[kFrustumPlaneNear].distance -= cascade.nearDistance - input.cameraNear;
    // With a shadow distance of 150 and a cascade ending at 40, the far plane's distance drops by
    // 110, which pulls it in.
    frustum[kFrustumPlaneFar].distance += cascade.farDistance - input.shadowDistance;
    const uint8_t skip[kFrustumPlaneCount] = {1, 1, 1, 1, uint8_t(index == 0), uint8_t(index == count - 1)};
    BuildShadowCullPlanes(input.orthographic != 0, frustum, input.clipToWorld, input.cameraPosition, kShadowCullDirectionalLight, lightDirection,
                          cascade.nearDistance / input.projectionNear, cascade.farDistance / input.projectionFar, out, skip);
}

bool InsideSphere(const Vector3f& center, float radius, const Vector3f& point, float pointRadius)
{
    return radius * radius > SqrMagnitude(center - point) + pointRadius * pointRadius;
}
}

// Finds the first plane through which a ray from the centre along the light leaves, then adds a
// margin for the radius. For a plane 6 away with facing -0.5 and a radius of 1, nearest is 12, h
// about 0.5 and g about 0.866, so the length is about 13.73. Planes the centre is already beyond
// are passed over, and with none left the length is 0.
float GetCasterShadowLength(const Vector3f& center, float radius, const Vector3f& lightDirection, const Plane planes[6])
{
    float nearest = 0.0f;
    const Plane* exit = nullptr;
    for (int32_t i = 0; i < 6; ++i)
    {
        const float facing = Dot(lightDirection, planes[i].normal);
        if (!(facing < 0.0f) || std::fabs(facing) < 1e-6f)
            continue;
        const float distance = planes[i].GetDistanceToPoint(center) / -facing;
        if (distance > 0.0f && (exit == nullptr || distance < nearest))
        {
            nearest = distance;
            exit = &planes[i];
        }
    }
    if (exit == nullptr)
        return 0.0f;
    // h: the cosine between the ray and the plane's normal; the sphere's shadow reaches r / tan
    // beyond the exit point.
    const float h = std::fmin(std::fabs(exit->GetDistanceToPoint(center)) / (1e-4f + nearest), 1.0f);
    const float g = std::sqrt(1.0f - h * h);
    // When h reaches its cap of 1, g is 0 and the float division gives infinity, so the radius
    // adds nothing and no special case is needed.
    return radius / (h / g + 1e-4f) + nearest;
}

void ComputeCasterCascadeMasks(ShadowCasterPart* parts, size_t partCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
                               const Matrix4x4f& lightMatrix, const Vector3f& lightDirection, const ShadowCullingInput& input,
                               int32_t shadowProjection)
{
    const bool spheres = shadowProjection == 1;
    // There is nothing to choose between here, so splitMask keeps what the caller put there.
    if (!spheres && cascadeCount == 1)
        return;
    CascadeVolume volumes[4];
    const int32_t count = cascadeCount < 4 ? cascadeCount : 4;
    uint32_t allCascades = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        allCascades |= 1u << i;
        // A disabled cascade's volume stays unfilled; the loops below test enabled before reading
        // it.
        if (!cascades[i].enabled)
            continue;
        if (spheres)
        {
            volumes[i].lightCenter = AlongAxes(lightMatrix, cascades[i].sphereCenter);
            volumes[i].radius = cascades[i].sphereRadius;
        }
        BuildCascadePlanes(cascades[i], i, count, lightDirection, input, volumes[i].planes);
    }

    for (size_t p = 0; p < partCount; ++p)
    {
        ShadowCasterPart& part = parts[p];
        const AABB& box = *part.bounds;
        uint32_t mask = spheres ? 0u : allCascades;
        if (spheres)
        {
            const float r = Magnitude(box.m_Extent);
            const Vector3f& c = box.m_Center;
            const float shadowLength = GetCasterShadowLength(c, r, lightDirection, input.shadowCullPlanes);
            const Vector3f local = AlongAxes(lightMatrix, c);
            for (int32_t i = 0; i < count; ++i)
            {
                if (!cascades[i].enabled)
                    continue;
                const CascadeVolume& volume = volumes[i];
                const float du = local.x - volume.lightCenter.x;
                const float dv = local.y - volume.lightCenter.y;
                // With a cascade radius of 4 and a caster radius of 1, reach is 25; at du 3 and dv
                // 0, o is 4, so the caster counts up to 4 past the sphere's centre along the third
                // axis. There is no limit the other way, since a shadow cast from further back can
                // still sweep in. The test on reach also keeps the root's argument from going
                // negative.
                const float reach = (volume.radius + r) * (volume.radius + r);
                if (reach < du * du + dv * dv)
                    continue;
                const float o = std::sqrt(reach - du * du - dv * dv);
                if (local.z > volume.lightCenter.z + o)
                    continue;
                mask |= 1u << i;
                // A cascade that holds the caster and its whole shadow leaves nothing for later ones.
                const Vector3f& sphereCenter = cascades[i].sphereCenter;
                if (InsideSphere(sphereCenter, volume.radius, c, r) && InsideSphere(sphereCenter, volume.radius, c + lightDirection * shadowLength, r))
                    break;
            }
        }
        // Tests the box itself rather than the sphere around it, and can only take cascades away.
        if (count > 1)
            for (int32_t i = 0; i < count; ++i)
                if ((mask & (1u << i)) != 0 && cascades[i].enabled && !IntersectAABBPlaneList(box, volumes[i].planes.planes, volumes[i].planes.count))
                    mask &= ~(1u << i);
        part.splitMask = mask;
    }
}
