#pragma once
// The record one shadow-casting light gets for a frame when the render loop decides that it is
// drawn with a shadow map: the map's size, layout and format, the cascade splits, the render
// nodes of the light's visible casters, a copy of the camera's shadow culling input and the
// matrices the lighting passes read later. Made by PrepareShadowMapJob on the main thread; the
// caster-collection job reads only the record, never the live camera or light.
//
// The record is reference counted (atomic); the last Release destroys it, after waiting for its
// caster collection. It lives in job temporary memory for one frame.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

struct ActiveLight;
struct CullResults;
struct LightShadowCasters;
struct MinMaxAABB;
struct SharedLightData;
struct CullingOutput;
struct RenderNodePrepareData;

struct ShadowMapJob
{
    // One reference, a reference of the light, an empty node queue.
    ShadowMapJob(MemLabelIdentifier label, SharedLightData& light);
    ~ShadowMapJob();
    ShadowMapJob(const ShadowMapJob&) = delete;
    ShadowMapJob& operator=(const ShadowMapJob&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last destroys the record. The holder's pointer becomes null.
    static void Release(ShadowMapJob*& holder);

    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    SharedLightData* light;
    // The world bounds of the light's shadow receivers; owned by the render loop.
    const MinMaxAABB* receiverBounds = nullptr;
    // 0 close fit, 1 stable fit.
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t format = kShadowMapFormatShadowMap;
    // 1: 16-bit depth; 2: 24 or 32-bit depth.
    int32_t depthBitsSelector = 1;
    // Stable fit only: the camera's implicit projection and camera-to-world matrix.
    Matrix4x4f stableFitProjection;
    Matrix4x4f stableFitCameraToWorld;
    // Grown by the caster collection; starts empty.
    Vector3f casterMin;
    Vector3f casterMax;
    ShadowCullingInput cullingInput;
    // The render's replacement shader and its tag id (null and 0 for none): casters are drawn
    // with the sub-shader it picks.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // One per caster node and one per drawn sub-mesh, filled by the caster collection.
    dynamic_array<ShadowCasterPart> casterParts;
    dynamic_array<ShadowCasterItem> casterItems;
    // Copied from the light by the caster collection so that drawing need not read the light.
    int32_t lightType = 0;
    float lightRange = 0.0f;
    int32_t lightShadowType = 0;
    float lightBias = 0.0f;
    float lightNormalBias = 0.0f;
    Vector3f lightPosition;
    Vector3f lightForward;
    // The render nodes of the light's visible casters.
    RenderNodeQueue nodeQueue;
    // Per cascade (directional) or slot 0 (spot).
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    // The caster-collection job.
    JobFence collectionFence;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    // Per cascade: centre and squared radius; -infinity for a cascade never computed.
    Vector4f splitSpheres[kMaxShadowCascades];
    ShadowCascadeSplits splits;
    // The cascades' atlas layout, set by the caster collection.
    int32_t cascadeColumns = 0;
    int32_t cascadeRows = 0;
    int32_t cascadeWidth = 0;
    int32_t cascadeHeight = 0;
    int32_t cascadesComputed = 0;
    // Point lights: per cube face world-to-view, projection and view direction.
    Matrix4x4f cubeFaceViews[6];
    Matrix4x4f cubeFaceProjections[6];
    Vector3f cubeFaceDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    // The tier's cascaded shadow maps, the build's shadows and soft shadows.
    bool useCascadedShadowMaps = false;
    bool buildHasShadows = false;
    bool buildHasSoftShadows = false;
    // 1: depth 1 is near.
    uint8_t reversedDepth = 0;
    // 1: the device keeps OpenGL's clip depth of -1..1; 0: it converts projections to 0..1.
    uint8_t openGLClipDepth = 0;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
};

// What a shadow map's set-up reads of the current settings and device, gathered in one place.
struct ShadowMapSettings
{
    ShadowDeviceLimits device;
    bool deviceReversedDepth = false;
    bool deviceOpenGLClipDepth = false;
    bool buildHasShadows = false;
    bool buildHasSoftShadows = false;
    bool tierUsesCascades = false;
    bool tierPrefers32BitShadowMaps = false;
    int32_t qualityShadows = 0;
    int32_t qualityShadowResolution = 0;
    int32_t qualityShadowProjection = 1;
    int32_t qualityShadowCascades = 1;
    float qualityShadowDistance = 0.0f;
    float qualityShadowNearPlaneOffset = 0.0f;
    float qualityCascade2Split = 1.0f / 3.0f;
    Vector3f qualityCascade4Split;

    // From the graphics caps, build settings, the active tier and the current quality level
    // (defaults where a manager is missing).
    static ShadowMapSettings FromCurrent();
};

// The light's shadow map record for this frame, with its caster collection scheduled on the
// record's collection fence, or null: no map this frame (receiver bounds empty or not finite, no caster entry or visible casters,
// a point light the device cannot render, node preparation failing). Main thread.
ShadowMapJob* PrepareShadowMapJob(CullResults& cull, const ActiveLight& light, const MinMaxAABB* receiverBounds);
ShadowMapJob* PrepareShadowMapJob(CullResults& cull, const ActiveLight& light, const MinMaxAABB* receiverBounds, const ShadowMapSettings& settings);

// Starts preparing the render nodes of a light's visible casters into the queue, without lighting,
// projectors or LOD fade (casters are drawn into depth only); null when there is none. Finish it
// with EndPrepareRenderNodes on the main thread.
RenderNodePrepareData* BeginCasterNodes(const CullResults& cull, const CullingOutput& casters, RenderNodeQueue& queue);

// Hands the light's visible casters to the renderer types that registered for their visible
// renderers, with the current camera's culling parameters and the light's world-to-local matrix
// as the culling matrix.
void CullShadowCastersByRendererType(const CullingOutput& casters, CullResults& cull, const SharedLightData& light);
