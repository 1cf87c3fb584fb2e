#pragma once
// The record a scriptable pipeline gets of a camera, may change in script, and hands back to the
// cull call. Its byte layout is shared with the script side (a value structure passed by
// reference), so field order and widths are frozen by the asserts below.
//
// CullingParameters, its first part, is also what every native cull (cameras, shadow casters)
// works from, and is copied unchanged into each CullResults.
#include <cstddef>
#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"

class Camera;

const int32_t kMaxCullingPlanes = 10;
const int32_t kLayerCount = 32;
// Only the top bit: the scene mask of objects that belong to no particular scene.
const uint64_t kDefaultSceneCullingMask = uint64_t(1) << 63;

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// Bits of ScriptableCullingParameters::cullingFlags; others are carried, not interpreted.
enum CullingFlags : int32_t
{
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
};

enum ReflectionProbeSortMode : int32_t
{
    kReflectionProbeSortNone = 0,
    kReflectionProbeSortImportance = 1,
    kReflectionProbeSortSize = 2,
    kReflectionProbeSortImportanceThenSize = 3,
};

// The camera as LOD selection sees it.
struct LodCameraParameters
{
    int32_t orthographic;
    Vector3f cameraPosition;
    // Vertical, degrees.
    float fieldOfView;
    // Half height.
    float orthoSize;
    int32_t cameraPixelHeight;
};

struct CullingParameters
{
    // Carried as the caller supplied it.
    int32_t orthographic;
    LodCameraParameters lodParameters;
    // A point p is inside when dot(normal, p) + distance >= 0 for every used plane.
    Plane cullingPlanes[kMaxCullingPlanes];
    // Valid values 1..kMaxCullingPlanes; checked by the cull call.
    int32_t cullingPlaneCount;
    uint32_t cullingMask;
    uint64_t sceneMask;
    float layerFarCullDistances[kLayerCount];
    int32_t layerCull;
    Matrix4x4f cullingMatrix;
    Vector3f position;

    // Copies the LOD record and the planes, stores the count and mask, resets the scene mask to
    // kDefaultSceneCullingMask and the layer cull mode to none. Everything else is untouched.
    void Init(const LodCameraParameters& lod, uint32_t mask, const Plane* planes, int32_t planeCount);
    void SetPlanes(const Plane* planes, int32_t planeCount);
};

struct CoreCameraValues
{
    // Carried; no native reader.
    int32_t filterMode;
    uint32_t cullingMask;
    int32_t instanceID;
    // Nonzero: the cull gathers only the camera's own per-frame renderers.
    int32_t intermediateOnly;
};

struct CameraProperties
{
    Rectf screenRect;
    Vector3f viewDir;
    float projectionNear;
    float projectionFar;
    float cameraNear;
    float cameraFar;
    float cameraAspect;
    Matrix4x4f cameraToWorld;
    Matrix4x4f actualWorldToClip;
    Matrix4x4f cameraClipToWorld;
    Matrix4x4f cameraWorldToClip;
    Matrix4x4f implicitProjection;
    Matrix4x4f stereoWorldToClip[2];
    Matrix4x4f worldToCamera;
    Vector3f up;
    Vector3f right;
    Vector3f forward;
    Vector3f eulerAngles;
    Vector3f velocity;
    float farPlaneWorldSpaceLength;
    int32_t reserved0;
    // Left, right, bottom, top, near, far.
    Plane shadowCullPlanes[6];
    Plane cameraCullPlanes[6];
    // forward . camera position: the far planes' distance without the far distance itself.
    float baseFarDistance;
    int32_t reserved1[3];
    float layerCullDistances[kLayerCount];
    int32_t layerCullSpherical;
    CoreCameraValues coreCameraValues;
};

struct ScriptableCullingParameters
{
    CullingParameters cullingParameters;
    float shadowDistance;
    int32_t cullingFlags;
    int32_t reflectionProbeSortMode;
    CameraProperties cameraProperties;
};

// The script side reads these by offset.
static_assert(sizeof(LodCameraParameters) == 28, "script layout");
static_assert(offsetof(CullingParameters, lodParameters) == 4, "script layout");
static_assert(offsetof(CullingParameters, cullingPlanes) == 32, "script layout");
static_assert(offsetof(CullingParameters, cullingPlaneCount) == 192, "script layout");
static_assert(offsetof(CullingParameters, cullingMask) == 196, "script layout");
static_assert(offsetof(CullingParameters, sceneMask) == 200, "script layout");
static_assert(offsetof(CullingParameters, layerFarCullDistances) == 208, "script layout");
static_assert(offsetof(CullingParameters, layerCull) == 336, "script layout");
static_assert(offsetof(CullingParameters, cullingMatrix) == 340, "script layout");
static_assert(offsetof(CullingParameters, position) == 404, "script layout");
static_assert(sizeof(CullingParameters) == 416, "script layout");
static_assert(sizeof(CoreCameraValues) == 16, "script layout");
static_assert(offsetof(CameraProperties, viewDir) == 16, "script layout");
static_assert(offsetof(CameraProperties, cameraToWorld) == 48, "script layout");
static_assert(offsetof(CameraProperties, worldToCamera) == 496, "script layout");
static_assert(offsetof(CameraProperties, up) == 560, "script layout");
static_assert(offsetof(CameraProperties, farPlaneWorldSpaceLength) == 620, "script layout");
static_assert(offsetof(CameraProperties, shadowCullPlanes) == 628, "script layout");
static_assert(offsetof(CameraProperties, cameraCullPlanes) == 724, "script layout");
static_assert(offsetof(CameraProperties, baseFarDistance) == 820, "script layout");
static_assert(offsetof(CameraProperties, layerCullDistances) == 836, "script layout");
static_assert(offsetof(CameraProperties, layerCullSpherical) == 964, "script layout");
static_assert(offsetof(CameraProperties, coreCameraValues) == 968, "script layout");
static_assert(sizeof(CameraProperties) == 984, "script layout");
static_assert(offsetof(ScriptableCullingParameters, shadowDistance) == 416, "script layout");
static_assert(offsetof(ScriptableCullingParameters, cameraProperties) == 428, "script layout");
static_assert(sizeof(ScriptableCullingParameters) == 1416, "script layout");

// The culling mask of the scene the camera is restricted to (a script's camera.scene), when that
// scene is loaded; false otherwise, and the default mask applies.
bool GetCameraSceneCullingMask(const Camera& camera, uint64_t& mask);

// The camera can render: its viewport overlaps the unit square with both sizes above 0.00001,
// near < far, and the projection is not degenerate.
bool HasRenderableViewport(const Camera& camera);
// The core culling parameters of the camera's own cull (Init with six frustum planes, layer far
// distances with their mode). Does not check the viewport.
void FillCoreCullingParameters(Camera& camera, CullingParameters& out);
void FillCoreCameraValues(const Camera& camera, CoreCameraValues& out);
// Fills the whole record; false with the record untouched when the camera cannot render.
[[nodiscard]] bool GetCullingParameters(Camera& camera, ScriptableCullingParameters& out);
// The same record around core parameters the caller filled for this camera already (its own cull
// keeps them in its results), which it takes as they are. withDescription false leaves the
// camera's axes, Euler angles, velocity and far-plane length as out had them, for callers that
// need the record only for the native steps, none of which reads them.
[[nodiscard]] bool GetCullingParametersAround(Camera& camera, const CullingParameters& core, bool withDescription, ScriptableCullingParameters& out);
