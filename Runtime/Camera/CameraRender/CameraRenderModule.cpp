// Connects the camera render code to the forward loop's opaque image effects.
#include "Runtime/Camera/CameraRender/CameraRenderModule.h"
#include "Runtime/Core/Hooks/HookTables.h"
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

void ForgetBlitMaterialsAtCleanup(void*)
{
    ForgetBlitMaterials();
}

RegisterRuntimeInitializeAndCleanup s_BlitMaterialsCleanup(nullptr, ForgetBlitMaterialsAtCleanup);
}

void InstallCameraRenderHooks()
{
    InstallHook(GetForwardRenderLoopHooks().renderOpaqueImageEffects, &RenderOpaqueEffectsOfCamera);
}

void UninstallCameraRenderHooks()
{
    ClearHook(GetForwardRenderLoopHooks().renderOpaqueImageEffects);
}
