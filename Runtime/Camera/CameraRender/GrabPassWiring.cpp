#include "Runtime/Camera/CameraRender/GrabPassWiring.h"
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/ShaderRuntime/GrabPassHooks.h"

void InstallGrabPasses()
{
    GrabPassHooks& hooks = GetGrabPassHooks();
    InstallHook(hooks.apply, &GrabPass::Apply);
    InstallHook(hooks.applyFromCommandBuffer, &GrabPass::ApplyFromCommandBuffer);
}

void RemoveGrabPasses()
{
    // The pool has destroyed its textures by now: the cache only forgets them.
    GrabPass::ResetTextureCache();
    GrabPassHooks& hooks = GetGrabPassHooks();
    ClearHook(hooks.applyFromCommandBuffer);
    ClearHook(hooks.apply);
}
