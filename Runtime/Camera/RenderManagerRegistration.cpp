// The render manager's place in the player: made by the camera library's wiring row, it renders
// the frame's cameras when the frame driver calls and answers the frame's motion-vector question.
#include "Runtime/Camera/RenderManagerRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepare.h"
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

void ResetCameraAspectsForResolution(uint32_t, uint32_t, bool)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->ResetOnscreenCameraAspects();
}
