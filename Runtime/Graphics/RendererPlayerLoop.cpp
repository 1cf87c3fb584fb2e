/*
 * Runs the renderer steps of a frame on the global scene, the update manager and the per-camera
 * scenes, skipping whichever is absent.
 */
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/ManagerContext.h"

void RendererSceneFrameStart()
{
    RendererScene* scene = GetRendererScenePtr();
    // EndFrameVisibility also ages the visibility states and applies queued changes, so none of
    // that happens here while the world is not playing.
    if (scene != nullptr && IsWorldPlaying())
        scene->EndFrameVisibility();
}

void UpdateRenderersForFrame()
{
    RendererScene* scene = GetRendererScenePtr();
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (scene == nullptr || manager == nullptr)
        return;
    manager->RunPreUpdateCallbacks(*scene);
    manager->UpdateAll(*scene);
}

void ClearRendererScenes()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->Clear();
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        scenes->ClearAllScenes();
}
