#pragma once
// The registry of the cameras the engine renders each frame and of the camera rendering now, and
// the per-frame passes that render them.
//
// Lists hold instance ids in ascending depth (equal depths keep their adding order), one for
// cameras drawing to a display and one for cameras with a target texture. Entries are resolved
// when used; ids that no longer resolve are skipped. While a camera pass runs ("inside
// rendering") adds and removes are queued and applied when the pass ends, so scripts and camera
// callbacks may enable, disable, create and destroy cameras during rendering.
//
// The passes call the camera stacks, culling and rendering of a single camera, reflection probes,
// proxy volumes, stereo cameras and the halo manager directly; the scriptable pipeline and the
// steps owned above this library reach them through the hooks below.
//
// Main thread only.
#include <cstdint>
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Transfer/InstanceID.h"

class Behaviour;
class Camera;
class Projector;
struct CullResults;

// The stack being rendered, owned by the stack code.
struct CameraStackRenderingState;

// Render flags of a camera render from the manager's passes.
const int32_t kRenderManagerRenderFlags = 4;

struct ProjectorEntry
{
    int32_t renderQueue;
    Projector* projector;
};

class RenderManager
{
public:
    // The manager, its halo manager and its renderer-scene clearing callback; it also becomes
    // the cameras' registry.
    static void Create();
    static void Destroy();

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingCameraChanges();
    const dynamic_array<InstanceID>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const dynamic_array<InstanceID>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideRendering() const { return m_InsideRendering; }

    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState);
    void SetCurrentCameraOnly(Camera* camera);
    InstanceID GetCurrentCameraID() const { return m_CurrentCamera; }
    CameraStackRenderingState* GetCurrentCameraStackState() const { return m_CurrentStackState; }

    // After every projector of equal or lower queue.
    void AddProjector(Projector* projector, int32_t renderQueue);
    void RemoveProjector(Projector* projector);
    // Ascending render queue, equal queues in adding order.
    const dynamic_array<ProjectorEntry>& GetProjectors() const { return m_Projectors; }

    // Behaviours receiving "OnRenderObject": linked at the end, called oldest first.
    void LinkRenderObjectReceiver(BehaviourListNode& node);
    void InvokeOnRenderObjectCallbacks();

    void RenderOffscreenCameras();
    void RenderCameras(int32_t displayIndex);
    // True when an active scriptable pipeline took the display's cameras.
    bool RenderCamerasWithScriptablePipeline(int32_t displayIndex);

    bool AnyCameraNeedsMotionVectors() const;
    void StorePreviousViewProjection();
    void ClearPerCameraRendererScenes();
    void ResetOnscreenCameraAspects();

    // Through Create and Destroy only.
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

private:
    void AddCameraNow(Camera& camera);
    // Takes the id out of both lists; when it is the current camera, the first on-screen camera
    // (or none) becomes current.
    void RemoveListedCamera(InstanceID id);
    void RenderCameraList(const dynamic_array<InstanceID>& list, int32_t displayIndex, bool onscreen);
    void RenderOneCamera(Camera& camera, CameraStackRenderingState* state);
    void RenderStack(const dynamic_array<InstanceID>& ids, const CameraStack& stack, bool firstStack, int32_t displayIndex, bool onscreen);

    InstanceID m_CurrentCamera;
    CameraStackRenderingState* m_CurrentStackState;
    dynamic_array<InstanceID> m_OnscreenCameras;
    dynamic_array<InstanceID> m_OffscreenCameras;
    dynamic_array<InstanceID> m_CamerasToAdd;
    dynamic_array<InstanceID> m_CamerasToRemove;
    bool m_InsideRendering;
    dynamic_array<ProjectorEntry> m_Projectors;
    BehaviourListLink m_RenderObjectReceivers;
};

RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
// Links a script behaviour with an OnRenderObject method to the render manager's pass as it is
// enabled, whenever a manager exists (the camera library's wiring row gives it to the scripts).
struct BehaviourListNode;
void LinkRenderObjectReceiverWhileManaged(BehaviourListNode& node);

// Null for id 0; otherwise the camera, loaded when not in memory.
Camera* DerefCameraPPtr(InstanceID camera);
// The same without the shortcut for 0.
Camera* DerefCameraPPtrNoZeroCheck(InstanceID camera);

// The realtime reflection probes' per-frame step, run by the off-screen pass; counted, so that
// the frame's steps can be checked while the probe code is not installed.
void UpdateReflectionProbes();
uint32_t GetReflectionProbeUpdateCount();

// Before culling: particle pre-update, renderer pre-update callbacks and transform changes, light
// transform changes, proxy volumes.
void UpdateRenderersAndLightsForFrame();

// The stand-alone callback array the manager registers its renderer-scene clearing in; the
// canvas code shares it. Nothing fires it on its own: the per-frame lists are emptied elsewhere.
CallbackArray<>& GetRendererSceneClearCallbacks();
