/*
 * Turns one split of a directional light's shadow into a light view, an orthographic projection
 * and a world-space bounding sphere. The entry for pipelines resets the outputs, checks the light
 * and the split, spreads the split ratios into cascade boundaries and waits for the casters' job
 * before it calls the calculation. That slices the camera frustum in view space, fits a sphere
 * around the slice, moves its centre to world space and places the light behind it on a texel
 * grid. No state is kept here between calls.
 */
#include "Runtime/Camera/ShadowCascades.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/BoundingSpheres.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/MatrixUtility.h"

namespace
{
const float kMinHomogeneousW = 1e-7f;
// Below this fraction of the camera's depth the cascades would have nothing to cover.
const float kMinShadowedFraction = 0.00001f;
// Wider cascades by this many texels, so that filtering at a cascade's edge reads inside it.
const float kCascadeBorderTexels = 10.0f;
// The light sits this far behind the sphere, in units of its radius, and sees this far past it.
const float kLightBackOffFactor = 1.2f;
// Near and far are counted in sphere radii from the light. With a radius of 10 the light sits 12
// behind the centre, so the sphere spans depths 2 to 22 and the planes at 1 and 23 leave a margin
// of 1 on each side.
const float kNearPlaneFactor = 0.1f;
const float kFarPlaneFactor = 2.3f;
const float kNearPlaneOffsetScale = 10.0f;

// Takes the top three rows only; a caller that needs the homogeneous w has to read row 3 itself.
Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// Bounds of a single point still count as casters, because equal values pass; a NaN bound fails
// its comparison and reads as empty.
bool HasNoCasters(const LightShadowCasters& casters)
{
    // Empty bounds are inverted (+inf minimum, -inf maximum).
    return !(casters.minBounds.x <= casters.maxBounds.x && casters.minBounds.y <= casters.maxBounds.y && casters.minBounds.z <= casters.maxBounds.z);
}

// The clip-to-view matrix whose unprojected frustum corners the cascade slices, and the factor
// that fits the sphere around the shadowed part of the frustum. An infinite or non-invertible
// projection falls back to the camera's culling frustum with a factor of 1.
void ChooseFrustumAndSphereFit(const ShadowCullingInput& camera, Matrix4x4f& clipToView, float& sphereFit)
{
    Matrix4x4f inverse;
    if (camera.implicitProjection.InvertGeneral(inverse))
    {
        // Adding up the four columns multiplies the inverse by (1, 1, 1, 1), which unprojects one
        // far corner of the clip cube into view space.
        Vector3f corner(0.0f, 0.0f, 0.0f);
        float w = 0.0f;
        for (int column = 0; column < 4; ++column)
        {
            corner += Column(inverse, column);
            w += inverse.Get(3, column);
        }
        const float m = std::fabs(w) > kMinHomogeneousW ? Magnitude(corner / w) / camera.projectionFar : 0.0f;
        if (m > 0.0f && std::isfinite(m))
        {
            // With k = 0 the factor is 1 / m: a corner 1.25 times as far away as the far plane
            // gives 0.8, so a shadow distance of 50 reaches a view depth of 40.
            const float k = GetShadowSphereOffsetFactor(camera.orthographic != 0, camera.fieldOfView);
            // The positive root of m^2 s^2 - 2k s - (1 - 2k) = 0.
            sphereFit = (k + std::sqrt(k * k + m * m * (1.0f - 2.0f * k))) / (m * m);
            clipToView = inverse;
            return;
        }
    }
    sphereFit = 1.0f;
    Matrix4x4f worldToCamera;
    if (!camera.cameraToWorld.InvertGeneral(worldToCamera))
        worldToCamera.SetIdentity();
    // World-to-camera applied after clip-to-world gives clip-to-view, so both paths return a
    // matrix into the same space.
    MultiplyMatrices4x4(worldToCamera, camera.clipToWorld, clipToView);
}

void SetEmptyCascade(Matrix4x4f& outView, Matrix4x4f& outProjection, Vector4f& outSphere)
{
    outView.SetIdentity();
    outProjection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    outSphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
}

// A zero depth range or resolution would divide by zero below and hand the pipeline NaN matrices.
bool IsDegenerate(const ShadowCullingInput& camera, int32_t shadowResolution)
{
    if (shadowResolution <= 0)
    {
        ErrorStringFormat("Directional shadow cascade: shadow resolution %d is not positive", shadowResolution);
        return true;
    }
    const float depth = camera.projectionFar - camera.projectionNear;
    // NaN differs from zero and passes the first test, so the finite check is what catches it.
    if (!(depth != 0.0f) || !std::isfinite(depth))
    {
        ErrorStringFormat("Directional shadow cascade: the camera's near (%g) and far (%g) planes leave no depth", camera.projectionNear, camera.projectionFar);
        return true;
    }
    return false;
}
} // namespace

void ShadowSplitData::Clear()
{
    // The memset covers the sphere too, so the radius has to be set after it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    cullingSphere.w = -std::numeric_limits<float>::infinity();
}

// Apart from the case without casters, nothing is written to the outputs until the last early
// return has passed. splitIndex is not checked here: the caller must keep it within 0 ..
// cascadeCount - 1, as boundaries is read at splitIndex + 1.
bool CalculateDirectionalShadowCascade(const LightShadowCasters& casters, const ShadowCullingInput& camera, const SharedLightData& light, int32_t splitIndex,
                                       int32_t shadowResolution, const ShadowCascadeSettings& settings, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                       Vector4f& outCullingSphere)
{
    if (HasNoCasters(casters))
    {
        SetEmptyCascade(outView, outProjection, outCullingSphere);
        return false;
    }
    if (IsDegenerate(camera, shadowResolution))
        return false;

    Matrix4x4f clipToView;
    float sphereFit;
    ChooseFrustumAndSphereFit(camera, clipToView, sphereFit);
    // The fitted shadow distance as a fraction of the near-to-far depth. Near 1, far 101, distance
    // 50 and a fit of 0.82 give (41 - 1) / 100 = 0.4; a cascade from 0 to 0.25 then covers 0 to
    // 0.1 of the frustum.
    const float t = (sphereFit * camera.shadowDistance - camera.projectionNear) / (camera.projectionFar - camera.projectionNear);
    // Written as a negated comparison so that a NaN fraction is rejected as well.
    if (!(t > kMinShadowedFraction))
        return false;

    Vector3f frustum[8], slice[8];
    ComputeFrustumCorners(clipToView, frustum);
    SliceFrustumCorners(frustum, slice, t * settings.boundaries[splitIndex], t * settings.boundaries[splitIndex + 1]);
    Vector3f viewCenter;
    float radius;
    ComputeFrustumBoundingSphere(slice, viewCenter, radius);
    const Vector3f center = camera.cameraToWorld.MultiplyPoint3(viewCenter);
    // The radius is carried over from view space unchanged, which holds only while cameraToWorld
    // does not scale.
    outCullingSphere = Vector4f(center.x, center.y, center.z, radius);

    const Matrix4x4f& lightToWorld = light.m_LocalToWorld;
    const Vector3f axisX = Column(lightToWorld, 0), axisY = Column(lightToWorld, 1), axisZ = Column(lightToWorld, 2);
    const float depth = 2.0f * radius;
    float width = 2.0f * radius, height = 2.0f * radius;
    const float resolution = float(shadowResolution);
    if (settings.cascadeCount >= 2)
    {
        // A width of 20 at resolution 1000 grows by ten texels of 0.02 to 20.2.
        width += width / resolution * kCascadeBorderTexels;
        height += height / resolution * kCascadeBorderTexels;
    }

    // Snapping the sphere's centre to the texel grid keeps texels fixed in the world; fmod keeps
    // the dot product's sign, so the grid is the same on both sides of the origin.
    const double dotX = double(center.x) * axisX.x + double(center.y) * axisX.y + double(center.z) * axisX.z;
    const double dotY = double(center.x) * axisY.x + double(center.y) * axisY.y + double(center.z) * axisY.z;
    // A dot product of 10.3 with texels of 0.5 leaves 0.3 and moves the centre back to 10.0; -10.3
    // leaves -0.3 and lands on -10.0. This relies on light axes of unit length.
    const float snapX = float(std::fmod(dotX, double(width) / double(resolution)));
    const float snapY = float(std::fmod(dotY, double(height) / double(resolution)));
    // Only the light's position is snapped; the culling sphere keeps the exact centre.
    const Vector3f position = center - axisX * snapX - axisY * snapY - axisZ * (depth * 0.5f * kLightBackOffFactor);

    // With a radius of 10, an offset of 0.5 moves the near plane from 1 to -4, which takes in
    // casters behind the light's position.
    const float nearOffset = settings.nearPlaneOffset > 0.0f ? settings.nearPlaneOffset : 0.0f;
    outProjection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, kNearPlaneFactor * depth * 0.5f - kNearPlaneOffsetScale * nearOffset,
                           kFarPlaneFactor * depth * 0.5f);
    Matrix4x4f lightFrame;
    // The view looks down its negative z axis, so the light's forward axis goes in negated.
    lightFrame.SetPositionAndBasis(position, axisX, axisY, -axisZ);
    if (!lightFrame.InvertGeneral(outView))
        outView.SetIdentity();
    return true;
}

bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& cull, int32_t activeLightIndex, int32_t splitIndex, int32_t splitCount,
                                                          const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset,
                                                          Matrix4x4f& outView, Matrix4x4f& outProjection, ShadowSplitData& outSplitData)
{
    outView.SetIdentity();
    outProjection.SetIdentity();
    outSplitData.Clear();

    if (activeLightIndex < 0 || size_t(activeLightIndex) >= cull.activeLights.lights.size())
    {
        ErrorStringFormat("Directional shadow cascade: light index %d is not a visible light", activeLightIndex);
        return false;
    }
    const ActiveLight& active = cull.activeLights.lights[size_t(activeLightIndex)];
    const int32_t casterIndex = active.shadowCasterIndex;
    if (casterIndex < 0 || size_t(casterIndex) >= cull.shadowCasters.size() || active.light == nullptr || active.light->m_Type != kLightDirectional)
        return false;
    // The first two tests together also rule out a splitCount below 1, and the third keeps the
    // writes to boundaries within the array.
    if (splitIndex < 0 || splitIndex >= splitCount || splitCount > kMaxShadowCascades || cull.shadowCullingInput == nullptr)
        return false;

    ShadowCascadeSettings settings;
    settings.cascadeCount = splitCount;
    settings.nearPlaneOffset = nearPlaneOffset;
    const float ratios[3] = {splitRatio.x, splitRatio.y, splitRatio.z};
    settings.boundaries[0] = 0.0f;
    // Four splits with ratios (0.1, 0.3, 0.6) give 0, 0.1, 0.3, 0.6, 1; two splits use only the
    // first ratio.
    for (int32_t i = 1; i < splitCount; ++i)
        settings.boundaries[i] = ratios[i - 1];
    settings.boundaries[splitCount] = 1.0f;

    LightShadowCasters& casters = cull.shadowCasters[size_t(casterIndex)];
    // The calculation begins by reading the caster bounds, so the job behind the fence has to
    // finish first.
    if (!casters.fence.IsEmpty())
        SyncJobFence(casters.fence);
    return CalculateDirectionalShadowCascade(casters, *cull.shadowCullingInput, *active.light, splitIndex, shadowResolution, settings, outView, outProjection,
                                             outSplitData.cullingSphere);
}
