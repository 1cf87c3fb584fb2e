#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopWiring.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// The camera library's hand-off carries no cull callback.
void RenderCamerasWithoutCallback(Camera* const* cameras, uint32_t count)
{
    RenderCamerasWithPipeline(cameras, count, nullptr, nullptr);
}
}

void InstallScriptableRenderLoopWiring()
{
    CameraRenderingHooks& rendering = GetCameraRenderingHooks();
    InstallHook(rendering.isScriptableRenderPipelineActive, &IsScriptableRenderPipelineActive);
    InstallHook(rendering.renderCamerasWithPipeline, &RenderCamerasWithoutCallback);
    InstallHook(GetGraphicsSettingsHooks().cleanupRenderPipeline, &CleanupRenderPipeline);
    SetRenderPipelineDefaultMaterialQuery(&GetPipelineDefaultMaterial);
    AddBindingBlockRegistration(&RegisterScriptableRenderLoopBindings);
}

void RemoveScriptableRenderLoopWiring()
{
    RemoveBindingBlockRegistration(&RegisterScriptableRenderLoopBindings);
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    ClearHook(GetGraphicsSettingsHooks().cleanupRenderPipeline);
    CameraRenderingHooks& rendering = GetCameraRenderingHooks();
    ClearHook(rendering.renderCamerasWithPipeline);
    ClearHook(rendering.isScriptableRenderPipelineActive);
}
