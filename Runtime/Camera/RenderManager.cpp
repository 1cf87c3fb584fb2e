#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStereoRender.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/MeshRendering/MeshRenderingNodeFills.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Settings/DisplayActivation.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
RenderManager* s_RenderManager = nullptr;

void EraseAll(dynamic_array<InstanceID>& list, InstanceID id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

Camera* CameraFromObject(Object* object)
{
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

// Enabled in the render manager's sense: active, enabled, and so registered.
bool IsCameraEnabled(const Camera& camera)
{
    return camera.GetEnabled() && camera.IsAddedToManager();
}

void SendOnRenderObject(Behaviour& behaviour)
{
    if (behaviour.Is<MonoBehaviour>())
        static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
}

void ClearRendererScenesCallback()
{
    ClearRendererScenes();
}

// A behaviour enabled while no render manager exists has no pass to join, as before one is made.
void HookLinkRenderObjectReceiver(BehaviourListNode& node)
{
    if (s_RenderManager != nullptr)
        s_RenderManager->LinkRenderObjectReceiver(node);
}

// The receiver lists are circular around a sentinel, so a node unlinks itself (as a destroyed
// behaviour does) without knowing which list holds it, and no pointer to a neighbour has to be
// kept across a receiver's call.
void Unlink(BehaviourListLink& node)
{
    if (node.previous == nullptr)
        return;
    node.previous->next = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

void LinkBefore(BehaviourListLink& position, BehaviourListLink& node)
{
    node.next = &position;
    node.previous = position.previous;
    position.previous->next = &node;
    position.previous = &node;
}

bool IsEmptyRing(const BehaviourListLink& sentinel)
{
    return sentinel.next == &sentinel;
}
}

namespace
{
// The global renderer scene's steps around one camera: before it, the changes queued while the
// scene was locked are applied and the occlusion binding is rebuilt when a scene's settings
// changed it; after it, what the camera's callbacks queued is applied.
void BeginCameraInScene()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && !scene->IsLocked())
        scene->ApplyPendingChangesAndRebind();
}

void EndCameraInScene()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && !scene->IsLocked())
        scene->ApplyPendingChanges();
}
}

CallbackArray<>& GetRendererSceneClearCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}

namespace
{
uint32_t s_ReflectionProbeUpdates = 0;
}

void UpdateReflectionProbes()
{
    ++s_ReflectionProbeUpdates;
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->Update();
}

uint32_t GetReflectionProbeUpdateCount()
{
    return s_ReflectionProbeUpdates;
}

RenderManager& GetRenderManager()
{
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return s_RenderManager;
}

Camera* DerefCameraPPtr(InstanceID camera)
{
    return camera == kInstanceIDNone ? nullptr : DerefCameraPPtrNoZeroCheck(camera);
}

Camera* DerefCameraPPtrNoZeroCheck(InstanceID camera)
{
    // A lookup of 0 fails and the load path answers null for it.
    Object* object = FindObjectInIdMap(camera);
    return CameraFromObject(object != nullptr ? object : ReadObjectFromPersistentManager(camera));
}

RenderManager::RenderManager()
    : m_CurrentCamera(kInstanceIDNone),
      m_CurrentStackState(nullptr),
      m_OnscreenCameras(kMemRenderer),
      m_OffscreenCameras(kMemRenderer),
      m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer),
      m_InsideRendering(false),
      m_Projectors(kMemRenderer)
{
    m_RenderObjectReceivers.next = m_RenderObjectReceivers.previous = &m_RenderObjectReceivers;
}

RenderManager::~RenderManager()
{
    // Receivers are dropped, not called.
    while (!IsEmptyRing(m_RenderObjectReceivers))
        Unlink(*m_RenderObjectReceivers.next);
}

void RenderManager::Create()
{
    if (s_RenderManager != nullptr)
        return;
    s_RenderManager = TOVAN_NEW(RenderManager, kMemRenderer)();
    CreateHaloManager();
    GetRendererSceneClearCallbacks().Register(&ClearRendererScenesCallback);
    RegisterMeshRenderingNodeFills();
}

void RenderManager::Destroy()
{
    if (s_RenderManager == nullptr)
        return;
    UnregisterMeshRenderingNodeFills();
    GetRendererSceneClearCallbacks().Unregister(&ClearRendererScenesCallback);
    DestroyHaloManager();
    TOVAN_DELETE(s_RenderManager, kMemRenderer);
    s_RenderManager = nullptr;
}

void LinkRenderObjectReceiverWhileManaged(BehaviourListNode& node)
{
    HookLinkRenderObjectReceiver(node);
}

// ---- Registry ------------------------------------------------------------------------------------

void RenderManager::AddCamera(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    if (m_InsideRendering)
    {
        EraseAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    AddCameraNow(camera);
}

void RenderManager::AddCameraNow(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    EraseAll(m_OnscreenCameras, id);
    EraseAll(m_OffscreenCameras, id);
    dynamic_array<InstanceID>& list = camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera.GetDepth();
    // Before the first camera of strictly greater depth: equal depths keep their adding order.
    InstanceID* position = std::find_if(list.begin(), list.end(), [depth](InstanceID other) {
        Camera* listed = DerefCameraPPtr(other);
        return listed != nullptr && listed->GetDepth() > depth;
    });
    list.insert(position, id);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const InstanceID id = camera.GetInstanceID();
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    if (m_InsideRendering)
    {
        m_CamerasToRemove.push_back(id);
        return;
    }
    RemoveListedCamera(id);
}

void RenderManager::RemoveListedCamera(InstanceID id)
{
    EraseAll(m_OnscreenCameras, id);
    EraseAll(m_OffscreenCameras, id);
    // Only the removal of the current camera itself moves the current camera on.
    if (id != kInstanceIDNone && m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? kInstanceIDNone : m_OnscreenCameras[0];
}

void RenderManager::ApplyPendingCameraChanges()
{
    dynamic_array<InstanceID> removals(kMemTempAlloc);
    removals.swap(m_CamerasToRemove);
    for (InstanceID id : removals)
    {
        if (Camera* camera = DerefCameraPPtr(id))
        {
            RemoveCamera(*camera);
            continue;
        }
        // Destroyed during the pass: its id would never resolve again, so it leaves the lists
        // instead of being skipped by every later walk. It is removed by its own id, never as
        // "no camera", which would match a current camera of none.
        EraseAll(m_CamerasToAdd, id);
        RemoveListedCamera(id);
    }
    dynamic_array<InstanceID> additions(kMemTempAlloc);
    additions.swap(m_CamerasToAdd);
    for (InstanceID id : additions)
    {
        if (Camera* camera = DerefCameraPPtr(id))
            AddCamera(*camera);
    }
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone;
    m_CurrentStackState = stackState;
}

void RenderManager::SetCurrentCameraOnly(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone;
}

void RenderManager::AddProjector(Projector* projector, int32_t renderQueue)
{
    ProjectorEntry* position = std::upper_bound(m_Projectors.begin(), m_Projectors.end(), renderQueue,
                                                [](int32_t queue, const ProjectorEntry& entry) { return queue < entry.renderQueue; });
    m_Projectors.insert(position, ProjectorEntry{renderQueue, projector});
}

void RenderManager::RemoveProjector(Projector* projector)
{
    m_Projectors.erase(std::remove_if(m_Projectors.begin(), m_Projectors.end(), [projector](const ProjectorEntry& e) { return e.projector == projector; }),
                       m_Projectors.end());
}

// ---- OnRenderObject ------------------------------------------------------------------------------

void RenderManager::LinkRenderObjectReceiver(BehaviourListNode& node)
{
    Unlink(node);
    LinkBefore(m_RenderObjectReceivers, node);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (IsEmptyRing(m_RenderObjectReceivers))
        return;
    // Move the whole ring aside; each node goes back to the end before its call, so afterwards
    // the list holds the same nodes in the same order. Receivers may unlink themselves or others
    // meanwhile; ones registering now are not called in this pass.
    BehaviourListLink pending;
    pending.next = m_RenderObjectReceivers.next;
    pending.previous = m_RenderObjectReceivers.previous;
    pending.next->previous = &pending;
    pending.previous->next = &pending;
    m_RenderObjectReceivers.next = m_RenderObjectReceivers.previous = &m_RenderObjectReceivers;
    while (!IsEmptyRing(pending))
    {
        BehaviourListNode& node = static_cast<BehaviourListNode&>(*pending.next);
        Unlink(node);
        LinkBefore(m_RenderObjectReceivers, node);
        SendOnRenderObject(*node.behaviour);
    }
}

// ---- Frame passes --------------------------------------------------------------------------------

void RenderManager::RenderOneCamera(Camera& camera, CameraStackRenderingState* state)
{
    BeginCameraInScene();
    if (state != nullptr)
        state->SetCurrentCamera(&camera);
    SetCurrentCameraOnly(&camera);

    CullResults* cull = CreateCullResults();
    if (IsCameraEnabled(camera))
        CullCamera(camera, *cull, 0);
    if (IsCameraEnabled(camera))
    {
        UpdateCameraVelocity(camera);
        if (ShaderPassContext* context = GetDefaultPassContextPtr())
            GuardedRenderCamera(camera, *cull, *context, kRenderManagerRenderFlags);
    }
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        scenes->ResizeScene(camera.GetInstanceID(), 0);
    DestroyCullResults(cull);
    EndCameraInScene();
}

void RenderManager::RenderStack(const dynamic_array<InstanceID>& ids, const CameraStack& stack, bool firstStack, int32_t displayIndex, bool onscreen)
{
    CameraStackRenderingState* state = BeginCameraStackRendering(ids.data() + stack.first, stack.count, firstStack);
    m_CurrentStackState = state;
    for (uint32_t i = stack.first; i < stack.first + stack.count; ++i)
    {
        Camera* camera = DerefCameraPPtr(ids[i]);
        if (camera == nullptr)
        {
            if (!onscreen)
                state->SetCurrentCamera(nullptr);
            continue;
        }
        if (!IsCameraEnabled(*camera))
            continue;
        if (onscreen && (camera->GetTargetDisplay() != displayIndex || !IsDisplayRendered(displayIndex)))
            continue;
        if (onscreen && camera->GetStereoEnabled())
        {
            // The stack's target choices follow the stereo camera too (its eye textures or
            // the eye-sized intermediate).
            state->SetCurrentCamera(camera);
            SetCurrentCameraOnly(camera);
            if (VRDeviceRendersCamera(*camera))
                RenderStereoCameraForManager(*camera, kRenderManagerRenderFlags);
            continue;
        }
        RenderOneCamera(*camera, state);
    }
    EndCameraStackRendering(state);
    m_CurrentStackState = nullptr;
}

void RenderManager::RenderCameraList(const dynamic_array<InstanceID>& list, int32_t displayIndex, bool onscreen)
{
    m_InsideRendering = true;
    // Walk a copy: a camera's render may not change the list itself (changes are queued), but
    // its scripts may re-enter the registry's readers.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.assign(list.begin(), list.end());
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    SplitCameraListIntoStacks(ids.data(), uint32_t(ids.size()), stacks);
    for (size_t s = 0; s < stacks.size(); ++s)
        RenderStack(ids, stacks[s], s == 0, displayIndex, onscreen);
    if (!onscreen)
        UpdateReflectionProbes();
    m_InsideRendering = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameraList(m_OffscreenCameras, 0, false);
}

void RenderManager::RenderCameras(int32_t displayIndex)
{
    if (RenderCamerasWithScriptablePipeline(displayIndex))
        return;
    RenderCameraList(m_OnscreenCameras, displayIndex, true);
}

bool RenderManager::RenderCamerasWithScriptablePipeline(int32_t displayIndex)
{
    if (!IsScriptableRenderPipelineActive())
        return false;
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    for (InstanceID id : m_OnscreenCameras)
    {
        Camera* camera = DerefCameraPPtr(id);
        if (camera != nullptr && camera->GetTargetDisplay() == displayIndex && IsDisplayRendered(displayIndex))
            cameras.push_back(camera);
    }
    BeginCameraInScene();
    RenderCamerasWithPipeline(cameras.data(), uint32_t(cameras.size()), nullptr, nullptr);
    EndCameraInScene();
    return true;
}

// ---- Smaller per-frame services ------------------------------------------------------------------

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const dynamic_array<InstanceID>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
    {
        for (InstanceID id : *list)
        {
            Camera* camera = DerefCameraPPtr(id);
            if (camera != nullptr && IsCameraEnabled(*camera) && (camera->GetDepthTextureMode() & kDepthTextureModeMotionVectors) != 0)
                return true;
        }
    }
    return false;
}

void RenderManager::StorePreviousViewProjection()
{
    for (const dynamic_array<InstanceID>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
    {
        for (InstanceID id : *list)
        {
            if (Camera* camera = DerefCameraPPtr(id))
                camera->UpdatePreviousViewProjectionMatrices();
        }
    }
}

void RenderManager::ClearPerCameraRendererScenes()
{
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        scenes->ClearAllScenes();
}

void RenderManager::ResetOnscreenCameraAspects()
{
    for (InstanceID id : m_OnscreenCameras)
    {
        if (Camera* camera = DerefCameraPPtr(id))
            camera->UpdateImplicitAspect();
    }
}

void UpdateRenderersAndLightsForFrame()
{
    // Renderers read particle data once their cameras update: every update job is completed first.
    GetParticleSystemModule().SyncAll();
    UpdateRenderersForFrame();
    if (LightManager* lights = GetLightManager())
        lights->ApplyTransformChanges();
    if (LightProbeProxyVolumeManager* proxyVolumes = GetLightProbeProxyVolumeManagerPtr())
        proxyVolumes->Update();
}
