// The render manager's place in the player: created with the runtime (its hooks are the camera
// library's wiring row's), it renders the frame's
// cameras when the frame driver calls and answers the frame's motion-vector question.
#include "Runtime/Camera/RenderManagerRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/RendererUpdateManager.h"

void RenderOffscreenCamerasForFrame()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderOffscreenCameras();
}

void RenderOnscreenCamerasOfDisplay(int32_t display)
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

namespace
{
// Runs after the start-up entries of order 0, as it always has.
const int32_t kRenderManagerInitializeOrder = 10;

// Cameras with an automatic aspect follow the new screen size.
void ResetCameraAspects(uint32_t, uint32_t, bool)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->ResetOnscreenCameraAspects();
}

void InitializeRenderManager(void*)
{
    RenderManager::Create();
    GetGlobalCallbacks().didChangeScreenResolution.RegisterOnce(&ResetCameraAspects);
}

void CleanupRenderManager(void*)
{
    GetGlobalCallbacks().didChangeScreenResolution.Unregister(&ResetCameraAspects);
    RenderManager::Destroy();
}

RegisterRuntimeInitializeAndCleanup s_RenderManagerRegistration(InitializeRenderManager, CleanupRenderManager, kRenderManagerInitializeOrder);
}
