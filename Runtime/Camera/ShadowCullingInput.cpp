/*
 * Copies the camera and culling parameters of one cull into a flat record, then derives the sphere
 * that shadow culling can test against. The sphere's offset factor depends on projection type and
 * field of view, so Fill writes those fields before it computes the sphere, and GetShadowSphere
 * later reads the stored result. The fade parameters are worked out from plain numbers and share
 * no state with the record.
 */
#include "Runtime/Camera/ShadowCullingInput.h"
#include <cstring>
#include <limits>

namespace
{
// Its square, 1e30, is stored too and still fits in a float.
const float kNoCullingSphereRadius = 1e15f;
const float kShadowSphereOffset = 0.4f;
// The fade runs over the last fifth of the fade reference distance.
const float kShadowFadeFraction = 0.2f;
}

float GetShadowSphereOffsetFactor(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return kShadowSphereOffset;
    // A field of view of 60 gives f = 0.667 and a factor of 0.267. Wider views bring the factor
    // towards 0, which puts the sphere's centre on the camera.
    float f = 1.0f - fieldOfView / 180.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return kShadowSphereOffset * f;
}

void ShadowCullingInput::Fill(const ScriptableCullingParameters& parameters, const void* list, int32_t listCount, const CullResults* context,
                              int32_t sphereFlag, bool isStereo, ShadowCullingInput& out, float distance)
{
    const CameraProperties& camera = parameters.cameraProperties;
    const CullingParameters& core = parameters.cullingParameters;
    out.cameraToWorld = camera.cameraToWorld;
    out.clipToWorld = camera.cameraClipToWorld;
    out.cullingWorldToClip = camera.cameraWorldToClip;
    out.worldToClip = camera.actualWorldToClip;
    // For a mono cull both matrices keep whatever out held before, so readers must test the stereo
    // flag first.
    if (isStereo)
    {
        out.stereoWorldToClip[0] = camera.stereoWorldToClip[0];
        out.stereoWorldToClip[1] = camera.stereoWorldToClip[1];
    }
    out.implicitProjection = camera.implicitProjection;
    out.cullingMatrix = core.cullingMatrix;
    out.cullingMask = core.cullingMask;
    out.cameraPosition = core.position;
    out.viewDir = camera.viewDir;
    out.pixelWidth = camera.screenRect.width;
    out.pixelHeight = camera.screenRect.height;
    out.stereo = isStereo ? 1 : 0;
    out.orthographic = core.lodParameters.orthographic != 0 ? 1 : 0;
    out.orthoSize = core.lodParameters.orthoSize;
    out.lodPixelHeight = float(core.lodParameters.cameraPixelHeight);
    out.baseFarDistance = camera.baseFarDistance;
    std::memcpy(out.cameraCullPlanes, camera.cameraCullPlanes, sizeof(out.cameraCullPlanes));
    // Has to follow the copy above, which would otherwise overwrite this distance.
    out.cameraCullPlanes[5].distance = camera.baseFarDistance + camera.cameraFar;
    std::memcpy(out.shadowCullPlanes, camera.shadowCullPlanes, sizeof(out.shadowCullPlanes));
    out.shadowDistance = distance;
    out.projectionNear = camera.projectionNear;
    out.projectionFar = camera.projectionFar;
    out.cameraNear = camera.cameraNear;
    out.cameraFar = camera.cameraFar;
    out.fieldOfView = core.lodParameters.fieldOfView;
    out.aspect = camera.cameraAspect;
    out.shadowDistanceOverFar = distance / camera.projectionFar;
    std::memcpy(out.layerCullDistances, camera.layerCullDistances, sizeof(out.layerCullDistances));
    out.layerCullSpherical = camera.layerCullSpherical != 0 ? 1 : 0;
    // The list and the cull results are held by pointer only, so both must outlive this record.
    out.visibleList = list;
    out.visibleListCount = listCount;
    out.cullContext = context;

    if (sphereFlag == 0)
    {
        out.cullingSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
        out.cullingSphereRadius = kNoCullingSphereRadius;
        out.cullingSphereRadiusSquared = kNoCullingSphereRadius * kNoCullingSphereRadius;
        out.cullingSphereValid = 0;
        return;
    }
    const float g = GetShadowSphereOffsetFactor(out.orthographic != 0, out.fieldOfView);
    const Matrix4x4f& m = camera.cameraToWorld;
    const Vector3f axis(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    // Offset and radius add up to the shadow distance. With g = 0.25 and a distance of 100 the
    // centre moves 25 against the camera matrix's third column and the radius is 75, so the sphere
    // ends exactly 100 from the camera on that axis.
    out.cullingSphereCenter = out.cameraPosition - axis * (g * distance);
    out.cullingSphereRadius = (1.0f - g) * distance;
    out.cullingSphereRadiusSquared = out.cullingSphereRadius * out.cullingSphereRadius;
    out.cullingSphereValid = 1;
}

void ShadowCullingInput::GetShadowSphere(Vector4f& centerAndValid, float& shadowDistanceOut, float& sphereRadius) const
{
    const bool valid = cullingSphereValid != 0;
    centerAndValid = Vector4f(cullingSphereCenter.x, cullingSphereCenter.y, cullingSphereCenter.z, valid ? 1.0f : 0.0f);
    shadowDistanceOut = shadowDistance;
    sphereRadius = valid ? cullingSphereRadius : shadowDistance;
}

void GetShadowFadeParameters(float cameraFar, Vector4f& out, float shadowStrength, float shadowDistance, float fadeReference)
{
    out.x = 1.0f - shadowStrength;
    if (fadeReference > 0.0f)
    {
        // The fade ends at fadeReference and is a fifth of shadowDistance wide. With both at 100
        // it starts at 80, z is 0.05 and w is -4, which gives 0 at 80 and 1 at 100.
        const float fadeStart = fadeReference - kShadowFadeFraction * shadowDistance;
        out.y = cameraFar / shadowDistance;
        out.z = 1.0f / (fadeReference - fadeStart);
        out.w = -fadeStart * out.z;
        return;
    }
    // With z = 0 and w = 1 the fade term is 1 at every distance.
    out.y = std::numeric_limits<float>::infinity();
    out.z = 0.0f;
    out.w = 1.0f;
}
