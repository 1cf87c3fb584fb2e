// Connects the camera render code to the render textures' release and the forward loop's opaque
// image effects. Installed by a runtime initialiser.
#include "Runtime/Camera/CameraRender/CameraRenderModule.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/ImageEffectChain.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"

namespace
{
// Released render textures: enabled cameras still using them are reported, then the camera
// code drops its references, then the published stack forgets the texture as its target.
void (*s_PreviousForgetTargetTexture)(RenderTexture&) = nullptr;
void (*s_PreviousDropSurfaceReferences)(RenderSurfaceHandle) = nullptr;

void ForgetReleasedTarget(RenderTexture& texture)
{
    ReportReleasedCameraTargetTexture(texture);
    if (s_PreviousForgetTargetTexture != nullptr)
        s_PreviousForgetTargetTexture(texture);
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    if (state != nullptr && state->key.targetTexture == &texture)
        state->SetTargetTexture(nullptr);
}

void DropReleasedSurface(RenderSurfaceHandle surface)
{
    ReportReleasedCameraTargetSurface(surface);
    if (s_PreviousDropSurfaceReferences != nullptr)
        s_PreviousDropSurfaceReferences(surface);
}

void InstallReleaseHooks()
{
    RenderTextureCameraHooks& textures = GetRenderTextureCameraHooks();
    if (textures.forgetTargetTexture != ForgetReleasedTarget)
    {
        s_PreviousForgetTargetTexture = textures.forgetTargetTexture;
        textures.forgetTargetTexture = ForgetReleasedTarget;
    }
    if (textures.dropSurfaceReferences != DropReleasedSurface)
    {
        s_PreviousDropSurfaceReferences = textures.dropSurfaceReferences;
        textures.dropSurfaceReferences = DropReleasedSurface;
    }
}

void UninstallReleaseHooks()
{
    RenderTextureCameraHooks& textures = GetRenderTextureCameraHooks();
    if (textures.forgetTargetTexture == ForgetReleasedTarget)
        textures.forgetTargetTexture = s_PreviousForgetTargetTexture;
    if (textures.dropSurfaceReferences == DropReleasedSurface)
        textures.dropSurfaceReferences = s_PreviousDropSurfaceReferences;
    s_PreviousForgetTargetTexture = nullptr;
    s_PreviousDropSurfaceReferences = nullptr;
}

// The camera class installs its own release hooks when classes are initialised, after the
// runtime initialisers: ours wrap them once the engine is up.
void InstallAfterEngineInitialized()
{
    InstallReleaseHooks();
}

// The forward loop's opaque image effects: run on the stack being rendered; the camera then
// renders on into what the stack answers.
void RenderOpaqueEffectsOfCamera(Camera* camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    if (camera == nullptr || stack == nullptr)
        return;
    camera->SetCurrentTargetTexture(RenderOpaqueImageEffects(GetDefaultPassContext(), GetImageEffects(*camera), *stack));
}

void InstallCallback(void*)
{
    InstallCameraRenderHooks();
    GetEngineLifecycleCallbacks().afterEngineInitialized.Register(&InstallAfterEngineInitialized);
}

void UninstallCallback(void*)
{
    UninstallCameraRenderHooks();
    ForgetBlitMaterials();
}

RegisterRuntimeInitializeAndCleanup s_CameraRenderRegistration(InstallCallback, UninstallCallback, 0);
}

void InstallCameraRenderHooks()
{
    InstallReleaseHooks();
    GetForwardRenderLoopHooks().renderOpaqueImageEffects = RenderOpaqueEffectsOfCamera;
}

void UninstallCameraRenderHooks()
{
    UninstallReleaseHooks();
    if (GetForwardRenderLoopHooks().renderOpaqueImageEffects == RenderOpaqueEffectsOfCamera)
        GetForwardRenderLoopHooks().renderOpaqueImageEffects = nullptr;
}
