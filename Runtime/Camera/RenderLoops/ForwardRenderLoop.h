#pragma once
// The forward render loop of one camera render: splits the visible render nodes into an opaque
// and a transparent list of forward objects by render queue, computes their sort keys, and has
// each list prepared and drawn around the skybox, the motion vectors pass, halos and the opaque
// image effects. The light pre-pass and deferred shading paths take the opaque list of their
// rendering paths and hand back what they cannot draw, which is drawn forward.
//
// Threads: Render runs on the main thread; jobs that keep the loop past it hold a reference.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class CameraRenderLoopState;
class ForwardPrepareJob;
class RenderNodeQueue;
class Shader;
struct CullResults;
struct CullResultsSharedData;

enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// Opaque sort mode 2: no coarse front-to-back buckets.
enum OpaqueSortMode : int32_t
{
    kOpaqueSortDefault = 0,
    kOpaqueSortFrontToBack = 1,
    kOpaqueSortNoDistance = 2,
};

// What the loop reads of its camera.
struct ForwardLoopCamera
{
    Matrix4x4f worldToCamera;
    Vector3f position;
    int32_t transparencySortMode = kTransparencySortDefault;
    Vector3f transparencySortAxis;
    int32_t opaqueSortMode = kOpaqueSortDefault;
    bool orthographic = false;
    // The device does not profit from drawing opaque objects front to back.
    bool frontToBackUnneeded = false;
};
ForwardLoopCamera ReadForwardLoopCamera(Camera& camera);

// The replacement shader of a render (from its cull) and the tag that picks its sub-shaders.
struct ForwardReplacement
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

// Bits of ForwardDrawOptions::drawingFlags.
enum ForwardDrawingFlags : uint32_t
{
    // The objects are those a deferred path could not draw: no dynamic batching.
    kForwardDrawDeferredLeftovers = 128,
};

// What a list's drawing is asked to do; handed on unchanged.
struct ForwardDrawOptions
{
    bool opaque;
    int32_t options[2];
    uint32_t drawingFlags;
};

// What the per-object light selection gets for one object.
struct ForwardLightRequest
{
    uint32_t objectIndex;
    uint32_t nodeIndex;
    bool lightmapped;
    bool usesProbeLighting;
    int32_t pixelLightCount;
    // 1 unless the shadow mask fades this node's realtime shadows.
    float shadowFade;
};

class ForwardRenderLoop;

void RunCameraEventCommandBuffers(Camera* camera, int32_t event, RenderNodeQueue& queue);


// Camera events around the image effects.
const int32_t kCameraEventBeforeImageEffectsOpaque = 12;
const int32_t kCameraEventAfterImageEffectsOpaque = 13;
const int32_t kCameraEventBeforeImageEffects = 18;
const int32_t kCameraEventAfterImageEffects = 19;

// The camera's events and image effects around one effect stage; camera null skips the events'
// command buffers, which draw from a temporary node queue.
void RunImageEffectStage(Camera* camera, bool opaque);
// View and projection on the device: the jittered projection when asked, else the one scripts
// set as non-jittered, else the camera's projection.
void SetCameraMatricesOnDevice(Camera& camera, bool useJitteredProjection);

// A loop with one reference, taking one on the shared data. With a holder, the holder keeps that
// reference (releasing the loop it held before).
ForwardRenderLoop* CreateForwardRenderLoop(Camera* camera, CullResultsSharedData& shared, CameraRenderLoopState* holder = nullptr);

class ForwardRenderLoop
{
public:
    // One reference; takes one on the shared data. With a holder, the holder keeps the loop
    // (releasing the one it held).
    static ForwardRenderLoop* Create(Camera* camera, CullResultsSharedData& shared, CameraRenderLoopState* holder = nullptr);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference (the last destroys the loop) and clears the caller's pointer.
    static void Release(ForwardRenderLoop*& loop);

    void SetupCamera(const ForwardLoopCamera& camera);
    // The distance key (float bits) and view depth key of a sort position, by the transparency
    // sort mode; a mode outside 1-3 leaves both unchanged.
    void CalculateSortDistance(const Vector3f& centre, int32_t& distanceKey, int32_t& viewDepth, float fudge) const;
    // The opaque and transparent lists from the shared data's node queue; with a replacement
    // shader, only slots it has a sub-shader for, drawn with it.
    void BuildObjectLists(const ForwardReplacement& replacement = ForwardReplacement());
    // renderingPath: the camera's at cull time; shadowMapCache: the camera's, for the shadow step.
    void Render(int32_t renderingPath, CullResults& results, void* shadowMapCache, uint32_t setupFlags);
    bool IsDepthFirst() const;

    Camera* GetCamera() const { return m_Camera; }
    CameraRenderLoopState* GetOwner() const { return m_Owner; }
    CullResultsSharedData& GetSharedData() const { return *m_Shared; }
    const ForwardLoopCamera& GetCameraSetup() const { return m_Setup; }
    // The cull's shadow culling view, copied at the start of Render; null when the cull made none.
    const ShadowCullingInput* GetShadowCullingInput() const { return m_HasShadowCullingInput ? &m_ShadowCullingInput : nullptr; }
    uint32_t GetSetupFlags() const { return m_SetupFlags; }
    void* GetShadowMapCache() const { return m_ShadowMapCache; }
    dynamic_array<ForwardRenderObject>& GetOpaqueObjects() { return m_Opaque; }
    dynamic_array<ForwardRenderObject>& GetTransparentObjects() { return m_Transparent; }

    // Use CreateForwardRenderLoop and Release.
    ForwardRenderLoop(Camera* camera, CullResultsSharedData& shared, CameraRenderLoopState* holder);
    ~ForwardRenderLoop();
    ForwardRenderLoop(const ForwardRenderLoop&) = delete;
    ForwardRenderLoop& operator=(const ForwardRenderLoop&) = delete;

private:
    void AddObjects(uint32_t nodeIndex, const Vector3f& sortCentre, uint32_t sortingKey, const ForwardReplacement& replacement);
    void RenderOpaqueImageEffects();

    std::atomic<int32_t> m_RefCount{1};
    Camera* m_Camera;
    CameraRenderLoopState* m_Owner;
    CullResultsSharedData* m_Shared;
    ShadowCullingInput m_ShadowCullingInput;
    bool m_HasShadowCullingInput = false;
    void* m_ShadowMapCache = nullptr;
    uint32_t m_SetupFlags = 0;
    ForwardLoopCamera m_Setup;
    dynamic_array<ForwardRenderObject> m_Opaque;
    dynamic_array<ForwardRenderObject> m_Transparent;
};
