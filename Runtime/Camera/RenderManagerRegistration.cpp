// The render manager's place in the player: created with the runtime, it renders the player
// loop's cameras and answers the frame's motion-vector question.
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Player/PlayerServiceHooks.h"

namespace
{
// After the renderer library's own player-loop hooks, whose renderer update this one extends.
const int32_t kRenderManagerInitializeOrder = 10;

void RenderOffscreen()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderOffscreenCameras();
}

void RenderOnscreen(int32_t display)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras(display);
}

void ClearBatchModeCameras()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->ClearPerCameraRendererScenes();
}

bool AnyCameraWantsMotionVectors()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr && manager->AnyCameraNeedsMotionVectors();
}

void StoreMotionVectorMatrices()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->IncrementFrameCounter();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->StorePreviousViewProjection();
}

// Cameras with an automatic aspect follow the new screen size.
void ResetCameraAspects(uint32_t, uint32_t, bool)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->ResetOnscreenCameraAspects();
}

void InitializeRenderManager(void*)
{
    RenderManager::Create();
    InstallRenderNodeMaterials();
    InstallSceneCullingStages();
    InstallManagedCameraCallbacks();
    GetGlobalCallbacks().didChangeScreenResolution.RegisterOnce(&ResetCameraAspects);
    PlayerRenderHooks hooks = GetPlayerRenderHooks();
    hooks.renderOffscreenCameras = &RenderOffscreen;
    hooks.renderOnscreenCameras = &RenderOnscreen;
    hooks.renderBatchModeCameras = &ClearBatchModeCameras;
    hooks.anyCameraWantsMotionVectors = &AnyCameraWantsMotionVectors;
    hooks.updateCameraMotionVectors = &StoreMotionVectorMatrices;
    hooks.updateRenderersAndLightsForFrame = &UpdateRenderersAndLightsForFrame;
    SetPlayerRenderHooks(hooks);
}

void CleanupRenderManager(void*)
{
    PlayerRenderHooks hooks = GetPlayerRenderHooks();
    if (hooks.renderOffscreenCameras == &RenderOffscreen)
        hooks.renderOffscreenCameras = nullptr;
    if (hooks.renderOnscreenCameras == &RenderOnscreen)
        hooks.renderOnscreenCameras = nullptr;
    if (hooks.renderBatchModeCameras == &ClearBatchModeCameras)
        hooks.renderBatchModeCameras = nullptr;
    if (hooks.anyCameraWantsMotionVectors == &AnyCameraWantsMotionVectors)
        hooks.anyCameraWantsMotionVectors = nullptr;
    if (hooks.updateCameraMotionVectors == &StoreMotionVectorMatrices)
        hooks.updateCameraMotionVectors = nullptr;
    if (hooks.updateRenderersAndLightsForFrame == &UpdateRenderersAndLightsForFrame)
        hooks.updateRenderersAndLightsForFrame = nullptr;
    SetPlayerRenderHooks(hooks);
    GetGlobalCallbacks().didChangeScreenResolution.Unregister(&ResetCameraAspects);
    UninstallRenderNodeMaterials();
    RenderManager::Destroy();
}

RegisterRuntimeInitializeAndCleanup s_RenderManagerRegistration(InitializeRenderManager, CleanupRenderManager, kRenderManagerInitializeOrder);
}
