/*
 * Connects the scriptable render pipeline to lower layers by handing them function pointers, so
 * that those layers can call up without depending on this one. Installing fills two hooks, the
 * default material query and a binding registration; removing takes the same four back out. The
 * one function defined for a hook here forwards a device's pass input texture to the property
 * sheet of the default pass context.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopWiring.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// A device that emulates render passes binds each subpass's input attachments as global
// textures; the render context's passes are the only ones begun.
void SetPassInputAsGlobalTexture(int32_t propertyName, TextureID texture, int dimension)
{
    ShaderPassContext* context = GetDefaultPassContextPtr();
    // Without a default context or its property sheet the texture is silently not bound.
    if (context != nullptr && context->properties != nullptr)
        context->properties->SetTextureId(FastPropertyName(propertyName), int32_t(texture), dimension, 0);
}
}

void InstallScriptableRenderLoopWiring()
{
    InstallHook(GetGraphicsSettingsHooks().cleanupRenderPipeline, &CleanupRenderPipeline);
    InstallHook(GetGfxDeviceHooks().setGlobalTexture, &SetPassInputAsGlobalTexture);
    SetRenderPipelineDefaultMaterialQuery(&GetPipelineDefaultMaterial);
    AddBindingBlockRegistration(&RegisterScriptableRenderLoopBindings);
}

void RemoveScriptableRenderLoopWiring()
{
    // The registration is matched by function address, so this must name the same function that
    // was installed.
    RemoveBindingBlockRegistration(&RegisterScriptableRenderLoopBindings);
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    ClearHook(GetGraphicsSettingsHooks().cleanupRenderPipeline);
    ClearHook(GetGfxDeviceHooks().setGlobalTexture);
}
