// Connects the camera render code to the forward loop's opaque image effects. Installed by a
// runtime initialiser.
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
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"

namespace
{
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
    GetForwardRenderLoopHooks().renderOpaqueImageEffects = RenderOpaqueEffectsOfCamera;
}

void UninstallCameraRenderHooks()
{
    if (GetForwardRenderLoopHooks().renderOpaqueImageEffects == RenderOpaqueEffectsOfCamera)
        GetForwardRenderLoopHooks().renderOpaqueImageEffects = nullptr;
}
