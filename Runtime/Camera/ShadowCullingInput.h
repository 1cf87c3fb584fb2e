#pragma once
// Everything shadow culling needs of a camera, snapshotted once per cull so that caster culling
// jobs never read the camera. Lives in job temporary memory as long as its cull results.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Math/Vector4f.h"

struct CullResults;

struct ShadowCullingInput
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f cullingWorldToClip;
    Matrix4x4f worldToClip;
    // Written only by a stereo cull.
    Matrix4x4f stereoWorldToClip[2];
    Matrix4x4f implicitProjection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask;
    Vector3f cameraPosition;
    Vector3f viewDir;
    float pixelWidth;
    float pixelHeight;
    uint8_t stereo;
    uint8_t orthographic;
    float orthoSize;
    float lodPixelHeight;
    float baseFarDistance;
    // The camera planes with the far plane at base far distance + camera far.
    Plane cameraCullPlanes[6];
    Plane shadowCullPlanes[6];
    Vector3f cullingSphereCenter;
    float cullingSphereRadius;
    float cullingSphereRadiusSquared;
    uint8_t cullingSphereValid;
    float shadowDistance;
    float projectionNear;
    float projectionFar;
    float cameraNear;
    float cameraFar;
    float fieldOfView;
    float aspect;
    float shadowDistanceOverFar;
    float layerCullDistances[kLayerCount];
    uint8_t layerCullSpherical;
    // A list the cull results hand over; null and 0 when allocated.
    const void* visibleList;
    int32_t visibleListCount;
    const CullResults* cullContext;

    // Sphere flag nonzero: the shadow culling sphere is computed from the LOD camera's field of
    // view and the shadow distance; zero: centre 0, radius 1e15, not valid. `stereo` also copies
    // the stereo matrices.
    static void Fill(const ScriptableCullingParameters& parameters, const void* visibleList, int32_t visibleListCount, const CullResults* cullContext,
                     int32_t sphereFlag, bool stereo, ShadowCullingInput& out, float shadowDistance);
    // Centre in xyz and validity (1 or 0) in w; the shadow distance; the radius when the sphere is
    // valid, else the shadow distance.
    void GetShadowSphere(Vector4f& centerAndValid, float& shadowDistanceOut, float& sphereRadius) const;
};

// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fov / 180, 0, 1).
float GetShadowSphereOffsetFactor(bool orthographic, float fieldOfView);
// x = 1 - strength; with r > 0: y = far / s, z = 1 / (0.2 s), w = -(r - 0.2 s) z, so that
// saturate(distance z + w) runs 0..1 over the last fifth of r. With r <= 0: (1 - strength, +inf, 0, 1).
void GetShadowFadeParameters(float cameraFar, Vector4f& out, float shadowStrength, float shadowDistance, float fadeReference);
