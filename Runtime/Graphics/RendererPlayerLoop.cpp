#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerServiceHooks.h"

namespace
{
void RegisterCallback(void*)
{
    RegisterRendererPlayerLoopHooks();
}

void UnregisterCallback(void*)
{
    UnregisterRendererPlayerLoopHooks();
}

RegisterRuntimeInitializeAndCleanup s_RendererPlayerLoopRegistration(RegisterCallback, UnregisterCallback, 0);
}

void RendererSceneFrameStart()
{
    RendererScene* scene = GetRendererScenePtr();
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

void RegisterRendererPlayerLoopHooks()
{
    PlayerRenderHooks hooks = GetPlayerRenderHooks();
    hooks.rendererSceneFrameStart = &RendererSceneFrameStart;
    hooks.updateRenderersAndLightsForFrame = &UpdateRenderersForFrame;
    hooks.rendererSceneClear = &ClearRendererScenes;
    SetPlayerRenderHooks(hooks);
}

void UnregisterRendererPlayerLoopHooks()
{
    PlayerRenderHooks hooks = GetPlayerRenderHooks();
    if (hooks.rendererSceneFrameStart == &RendererSceneFrameStart)
        hooks.rendererSceneFrameStart = nullptr;
    if (hooks.updateRenderersAndLightsForFrame == &UpdateRenderersForFrame)
        hooks.updateRenderersAndLightsForFrame = nullptr;
    if (hooks.rendererSceneClear == &ClearRendererScenes)
        hooks.rendererSceneClear = nullptr;
    SetPlayerRenderHooks(hooks);
}
