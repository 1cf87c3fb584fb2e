#pragma once
// The forward render loop of one camera render: splits the visible render nodes into an opaque
// and a transparent list of forward objects by render queue, computes their sort keys, and calls
// the drawing of each list around the skybox, the post-opaque pass, halos and the opaque image
// effects. The steps owned elsewhere (per-list drawing, skybox, effects, events) are hooks.
//
// Threads: Render runs on the main thread; jobs that keep the loop past it hold a reference.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
struct CullResults;
struct CullResultsSharedData;
struct ShaderPassContext;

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
};
ForwardLoopCamera ReadForwardLoopCamera(Camera& camera);

class ForwardRenderLoop;

// The steps of a render that belong to other code. Unset hooks are skipped, except the list
// filter (unset: every pass of the sub-shader applies).
void RunCameraEventCommandBuffers(Camera* camera, int32_t event, ForwardRenderLoop& loop);

struct ForwardRenderLoopHooks
{
    // Draws sorted records of one list.
    void (*drawList)(ForwardRenderLoop& loop, const ForwardDrawRecord* records, uint32_t count, const ForwardRenderObject* objects, bool opaque) = nullptr;
    // Whether a pass of the object's sub-shader is drawn by the forward path.
    bool (*passApplies)(const ForwardRenderObject& object, ShaderPass& pass, int32_t passIndex) = nullptr;
    // A sorting group's centre and sorting key; false when the group is unknown.
    bool (*lookUpSortingGroup)(const CullResultsSharedData& shared, uint32_t groupIndex, Vector3f& centre, uint32_t& sortingKey) = nullptr;
    void (*renderSkybox)(Camera* camera) = nullptr;
    // The pass that writes motion vectors after the opaque objects.
    void (*renderMotionVectors)(Camera* camera) = nullptr;
    void (*renderHalos)(CullResults& results, Camera* camera) = nullptr;
    // Default: runs the command buffers the camera has on the event.
    void (*runCameraEvent)(Camera* camera, int32_t event, ForwardRenderLoop& loop);
    void (*renderOpaqueImageEffects)(Camera* camera) = nullptr;
    // Re-sets the camera's rendering state after the opaque image effects.
    void (*setupCameraRender)(Camera* camera) = nullptr;

    ForwardRenderLoopHooks() : runCameraEvent(RunCameraEventCommandBuffers) {}
};
ForwardRenderLoopHooks& GetForwardRenderLoopHooks();

// Camera events around the opaque image effects.
const int32_t kCameraEventBeforeImageEffectsOpaque = 12;
const int32_t kCameraEventAfterImageEffectsOpaque = 13;

class ForwardRenderLoop
{
public:
    // One reference; takes one on the shared data.
    static ForwardRenderLoop* Create(Camera* camera, CullResultsSharedData& shared);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference (the last destroys the loop) and clears the holder's pointer.
    static void Release(ForwardRenderLoop*& loop);

    void SetupCamera(const ForwardLoopCamera& camera);
    // The distance key (float bits) and view depth key of a sort position, by the transparency
    // sort mode; a mode outside 1-3 leaves both unchanged.
    void CalculateSortDistance(const Vector3f& centre, int32_t& distanceKey, int32_t& viewDepth, float fudge) const;
    // The opaque and transparent lists from the shared data's node queue.
    void BuildObjectLists();
    void Render(CullResults& results);

    // Resolves each object's sub-shader, makes one draw record per pass that applies and sorts
    // them in the list's order.
    void PrepareDrawList(const dynamic_array<ForwardRenderObject>& objects, bool opaque, dynamic_array<ForwardDrawRecord>& records) const;
    bool IsDepthFirst() const;

    Camera* GetCamera() const { return m_Camera; }
    CullResultsSharedData& GetSharedData() const { return *m_Shared; }
    const ForwardLoopCamera& GetCameraSetup() const { return m_Setup; }
    dynamic_array<ForwardRenderObject>& GetOpaqueObjects() { return m_Opaque; }
    dynamic_array<ForwardRenderObject>& GetTransparentObjects() { return m_Transparent; }

    // Use Create and Release.
    ForwardRenderLoop(Camera* camera, CullResultsSharedData& shared);
    ~ForwardRenderLoop();
    ForwardRenderLoop(const ForwardRenderLoop&) = delete;
    ForwardRenderLoop& operator=(const ForwardRenderLoop&) = delete;

private:
    void DrawList(dynamic_array<ForwardRenderObject>& objects, bool opaque);
    void AddObjects(uint32_t nodeIndex, const Vector3f& sortCentre, uint32_t sortingKey);

    std::atomic<int32_t> m_RefCount{1};
    Camera* m_Camera;
    CullResultsSharedData* m_Shared;
    ForwardLoopCamera m_Setup;
    dynamic_array<ForwardRenderObject> m_Opaque;
    dynamic_array<ForwardRenderObject> m_Transparent;
};
