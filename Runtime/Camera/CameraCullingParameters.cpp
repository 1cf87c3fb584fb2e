// The culling parameters of a camera: what its own cull and a scriptable pipeline's cull start from.
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
const float kMinViewportSize = 0.00001f;
const float kMinProjectionSize = 0.000001f;
const float kMinNormalizeLength = 0.00001f;
// A frustum whose far corners stray further than this fraction (squared) of its depth from the
// near corners' rays is not a plain projection.
const float kIrregularFrustumTolerance = 0.01f;
const float kRadiansToDegrees = 57.29577951308232f;

// A vector too short to have a dependable direction becomes zero instead of being divided by a
// tiny length. Callers must therefore expect a zero vector as well as a unit one.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kMinNormalizeLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float OverlapWithUnitRange(float start, float size)
{
    const float lo = start > 0.0f ? start : 0.0f;
    const float end = start + size;
    const float hi = end < 1.0f ? end : 1.0f;
    return hi - lo;
}

// Pushes the near corners away from the camera position by far/near and compares them with the far
// corners. With near 1 and far 100, a near corner at offset (0.5, 0.5, 1) lands on (50, 50, 100),
// where a plain perspective has its far corner. The pairing relies on entries 0 to 3 being near
// corners and 4 to 7 the far ones in the same order.
bool IsRegularFrustum(const Matrix4x4f& clipToWorld, const Vector3f& position, float farOverNear)
{
    Vector3f corners[8];
    ComputeFrustumCorners(clipToWorld, corners);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f projected = position + (nearCorner - position) * farOverNear - farCorner;
        const Vector3f depth = farCorner - nearCorner;
        // Both sides are squared lengths, so 0.01 allows a miss of a tenth of the corner-to-corner
        // distance: 10 units when that distance is 100.
        if (Dot(projected, projected) > kIrregularFrustumTolerance * Dot(depth, depth))
            return false;
    }
    return true;
}

// With a pipeline asset the pipeline decides the shadow distance; otherwise the quality level caps it.
float ShadowFarDistance(float shadowDistance)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // An asset id that no longer resolves to an object counts as no pipeline, and the quality cap
    // below applies.
    if (settings != nullptr && settings->GetCustomRenderPipeline() != kInstanceIDNone && DereferenceInstanceID(settings->GetCustomRenderPipeline()) != nullptr)
        return shadowDistance;
    QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr)
        return shadowDistance;
    // A distance of 1000 under a quality distance of 150 gives 150; a shorter distance passes
    // unchanged.
    return std::fmin(shadowDistance, quality->GetShadowDistance());
}

void FillCameraAxes(Camera& camera, CameraProperties& out)
{
    Transform* transform = camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
    {
        out.up = out.right = out.forward = out.eulerAngles = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    // World up is taken into the camera's space, loses its part along the view axis and is turned
    // back, which leaves the up direction lying in the camera's image plane. When the camera looks
    // straight up or down nothing remains, and both up and right become zero.
    Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
    localUp.z = 0.0f;
    out.up = NormalizeOrZero(transform->TransformDirection(localUp));
    // Crossing the backward axis with up gives right: for an unrotated camera, (0, 0, -1) x (0, 1,
    // 0) = (1, 0, 0). It needs out.up to be set already.
    out.right = NormalizeOrZero(Cross(transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f)), out.up));
    out.forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    out.eulerAngles = QuaternionToEuler(transform->GetRotation(), kOrderZXY) * kRadiansToDegrees;
}

// The culling world-to-clip: the camera's own one when its frustum is a plain projection,
// otherwise one rebuilt from its clip distances, field of view and aspect.
void FillCullingMatrices(Camera& camera, const Vector3f& position, CameraProperties& out)
{
    (void)out.actualWorldToClip.InvertGeneral(out.cameraClipToWorld);
    const float farOverNear = out.projectionFar / out.projectionNear;
    if (IsRegularFrustum(out.cameraClipToWorld, position, farOverNear))
    {
        out.cameraWorldToClip = out.actualWorldToClip;
        return;
    }
    // Both matrices are replaced on this path: the inverse computed above belongs to the camera's
    // own matrix, so it is computed again from the rebuilt one to keep the pair matching.
    Matrix4x4f projection;
    camera.CalculateProjectionMatrix(out.cameraNear, out.cameraFar, camera.GetFov(), out.cameraAspect, projection);
    MultiplyMatrices4x4(projection, out.worldToCamera, out.cameraWorldToClip);
    (void)out.cameraWorldToClip.InvertGeneral(out.cameraClipToWorld);
}

// withDescription false leaves the camera's axes, Euler angles, velocity and far-plane length as
// they were: they describe the camera to script code, and no native cull step reads them.
void FillCameraProperties(Camera& camera, const ScriptableCullingParameters& parameters, bool withDescription, CameraProperties& out)
{
    out.screenRect = camera.GetScreenViewportRect();
    camera.GetCameraToWorldMatrix(out.cameraToWorld);
    const Matrix4x4f& m = out.cameraToWorld;
    // The third column of camera-to-world is the camera's z axis in world space. The view looks
    // down negative z, hence the minus sign.
    out.viewDir = NormalizeOrZero(-Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)));
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.cameraNear = camera.GetNear();
    out.cameraFar = camera.GetFar();
    out.cameraAspect = camera.GetAspect();
    out.actualWorldToClip = camera.GetWorldToClipMatrix();
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    if (withDescription)
    {
        FillCameraAxes(camera, out);
        out.velocity = camera.GetVelocity();
        out.farPlaneWorldSpaceLength = camera.CalculateFarPlaneWorldSpaceLength();
    }

    // This reads the clip distances, aspect, world-to-clip and world-to-camera values stored
    // above, so it has to follow them. It also settles cameraWorldToClip, which the plane
    // calculation below uses.
    FillCullingMatrices(camera, parameters.cullingParameters.position, out);
    camera.CalculateProjectionMatrix(out.projectionNear, out.projectionFar, camera.GetFov(), out.cameraAspect, out.implicitProjection);

    const float shadowFar = ShadowFarDistance(parameters.shadowDistance);
    // The planes are built with the shadow distance as their far limit, and the camera's cull
    // planes start as a copy of them.
    camera.CalculateFrustumPlanes(out.cameraWorldToClip, out.shadowCullPlanes, out.baseFarDistance, true, shadowFar);
    std::memcpy(out.cameraCullPlanes, out.shadowCullPlanes, sizeof(out.cameraCullPlanes));

    std::memcpy(out.layerCullDistances, camera.GetLayerCullDistances(), sizeof(out.layerCullDistances));
    out.layerCullSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    for (int eye = 0; eye < 2; ++eye)
        out.stereoWorldToClip[eye] = camera.GetStereoWorldToClipMatrix(eye);
}
}

// Tells whether the camera can be culled at all. The callers in this code give up before touching
// their output when it is false.
bool HasRenderableViewport(const Camera& constCamera)
{
    // The field of view may come from the VR device, which needs the camera itself.
    Camera& camera = const_cast<Camera&>(constCamera);
    const Rectf& viewport = camera.GetNormalizedViewportRect();
    // The viewport must overlap the unit square by more than a sliver in both directions; one
    // pushed fully off screen has a negative overlap and fails too.
    if (OverlapWithUnitRange(viewport.x, viewport.width) <= kMinViewportSize || OverlapWithUnitRange(viewport.y, viewport.height) <= kMinViewportSize)
        return false;
    // Written as a negated less-than so that a NaN clip distance is refused along with equal or
    // reversed ones.
    if (!(camera.GetNear() < camera.GetFar()))
        return false;
    // The size is judged by magnitude, so a negative orthographic size passes. An orthographic
    // camera may also have a near distance of zero or less, which the perspective test below
    // refuses.
    if (camera.GetOrthographic())
        return std::fabs(camera.GetOrthographicSize()) >= kMinProjectionSize;
    return camera.GetNear() > 0.0f && std::fabs(camera.GetFov()) >= kMinProjectionSize;
}

void FillCoreCullingParameters(Camera& camera, CullingParameters& out)
{
    LodCameraParameters lod;
    lod.orthographic = camera.GetOrthographic() ? 1 : 0;
    lod.cameraPosition = camera.GetPosition();
    lod.fieldOfView = camera.GetFov();
    lod.orthoSize = camera.GetOrthographicSize();
    // The cast drops the fraction, so a height of 719.9 counts as 719 pixels.
    lod.cameraPixelHeight = int32_t(camera.GetScreenViewportRect().height);

    const Matrix4x4f cullingMatrix = camera.GetCullingMatrix();
    Plane planes[6];
    float baseFarDistance = 0.0f;
    // Besides the planes this call yields baseFarDistance, which the planar layer distances
    // further down are worked out from.
    camera.CalculateFrustumPlanes(cullingMatrix, planes, baseFarDistance, false, camera.GetFar());
    out.Init(lod, camera.GetCullingMask(), planes, 6);
    out.cullingMatrix = cullingMatrix;
    out.position = lod.cameraPosition;
    // Spherical culling takes the camera's layer distances as they are. Planar culling asks for
    // distances worked out against the base far distance, and layerCull records which kind the
    // array holds.
    if (camera.GetLayerCullSpherical())
    {
        std::memcpy(out.layerFarCullDistances, camera.GetLayerCullDistances(), sizeof(out.layerFarCullDistances));
        out.layerCull = kLayerCullSpherical;
    }
    else
    {
        camera.GetLayerFarCullDistances(baseFarDistance, out.layerFarCullDistances);
        out.layerCull = kLayerCullPlanar;
    }
}

void FillCoreCameraValues(const Camera& camera, CoreCameraValues& out)
{
    out.cullingMask = camera.GetCullingMask();
    out.instanceID = camera.GetInstanceID();
    out.intermediateOnly = 0;
}

namespace
{
// Everything of the record but its core culling parameters, which must be in place already.
void FillRecordAroundCore(Camera& camera, bool withDescription, ScriptableCullingParameters& parameters)
{
    // This has to be set before FillCameraProperties runs, which reads it to limit the shadow
    // planes. The core's position is read there as well, so a caller must have stored the core
    // first.
    parameters.shadowDistance = camera.GetFar();
    parameters.cullingFlags = kCullFlagNeedsLighting | (camera.GetOcclusionCulling() ? kCullFlagOcclusionCull : 0);
    parameters.reflectionProbeSortMode = kReflectionProbeSortNone;
    FillCoreCameraValues(camera, parameters.cameraProperties.coreCameraValues);
    FillCameraProperties(camera, parameters, withDescription, parameters.cameraProperties);
}
}

// Writes the mask only on success. With no scene set, no scene manager or an unknown handle, the
// caller's value stays as it was.
bool GetCameraSceneCullingMask(const Camera& camera, uint64_t& mask)
{
    SceneManager* scenes = GetSceneManagerPtr();
    Scene* scene = camera.GetScene() != kInstanceIDNone && scenes != nullptr ? scenes->GetSceneByHandle(camera.GetScene()) : nullptr;
    if (scene == nullptr)
        return false;
    mask = scene->GetCullingMask();
    return true;
}

bool GetCullingParameters(Camera& camera, ScriptableCullingParameters& out)
{
    if (!HasRenderableViewport(camera))
        return false;
    // Built aside so that a caller's record is only ever replaced whole; the fields no step
    // writes keep the caller's values.
    ScriptableCullingParameters parameters = out;
    // The core goes first because the rest of the record is built around its position.
    FillCoreCullingParameters(camera, parameters.cullingParameters);
    FillRecordAroundCore(camera, true, parameters);
    uint64_t sceneMask = 0;
    if (GetCameraSceneCullingMask(camera, sceneMask))
        parameters.cullingParameters.sceneMask = sceneMask;
    out = parameters;
    return true;
}

// Works like GetCullingParameters, but takes a core that is already computed and does not look up
// the scene mask, so the core must already carry it. On false, out is unchanged.
bool GetCullingParametersAround(Camera& camera, const CullingParameters& core, bool withDescription, ScriptableCullingParameters& out)
{
    if (!HasRenderableViewport(camera))
        return false;
    ScriptableCullingParameters parameters = out;
    parameters.cullingParameters = core;
    FillRecordAroundCore(camera, withDescription, parameters);
    out = parameters;
    return true;
}
