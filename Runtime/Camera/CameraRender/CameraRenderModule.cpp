// Connects the camera render code to the forward loop's opaque image effects, and gives the
// texture code below the blits it draws with.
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
#include "Runtime/Graphics/Texture/TextureBlitHooks.h"

namespace
{
// The forward loop's opaque image effects: run on the stack being rendered; the camera then
// renders on into what the stack answers.
void RenderOpaqueEffectsOfCamera(Camera* camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // Outside a camera stack there is no state to run the effects on, so the camera keeps its
    // current target.
    if (camera == nullptr || stack == nullptr)
        return;
    // GetImageEffects answers null for a camera without lists, and that null is passed on
    // unchecked, so RenderOpaqueImageEffects has to accept it.
    camera->SetCurrentTargetTexture(RenderOpaqueImageEffects(GetDefaultPassContext(), GetImageEffects(*camera), *stack));
}

void ForgetBlitMaterialsAtCleanup(void*)
{
    ForgetBlitMaterials();
}

// Adapts BlitTexture to the hook's two arguments: the default pass context is supplied, and unit
// scale with zero offset selects the whole source.
void BlitWholeTexture(Texture* source, RenderTexture* destination)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kZeroOffset[2] = {0.0f, 0.0f};
    BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
}

// The hook's signature has no scale or offset, so callers coming through it blit the whole source;
// pass, flags and cube face go through unchanged.
void BlitTextureWithMaterialPass(Texture* source, RenderTexture* destination, Material& material, int32_t pass, uint32_t flags, int32_t cubeFace)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kZeroOffset[2] = {0.0f, 0.0f};
    BlitTextureWithMaterial(GetDefaultPassContext(), source, destination, 0, material, pass, flags, cubeFace, kUnitScale, kZeroOffset);
}

// Only a cleanup function is registered; the null stands where an initialising one would go.
RegisterRuntimeInitializeAndCleanup s_BlitMaterialsCleanup(nullptr, ForgetBlitMaterialsAtCleanup);
}

void InstallCameraRenderHooks()
{
    InstallHook(GetForwardRenderLoopHooks().renderOpaqueImageEffects, &RenderOpaqueEffectsOfCamera);
    TextureBlitHooks& blits = GetTextureBlitHooks();
    InstallHook(blits.blitTexture, &BlitWholeTexture);
    InstallHook(blits.blitTextureWithMaterial, &BlitTextureWithMaterialPass);
    InstallHook(blits.blitMaterial, &GetBlitMaterial);
}

// Clears the same slots that InstallCameraRenderHooks fills. A hook added there must be cleared
// here too, or its table would keep pointing into this code after uninstalling.
void UninstallCameraRenderHooks()
{
    ClearHook(GetForwardRenderLoopHooks().renderOpaqueImageEffects);
    TextureBlitHooks& blits = GetTextureBlitHooks();
    ClearHook(blits.blitTexture);
    ClearHook(blits.blitTextureWithMaterial);
    ClearHook(blits.blitMaterial);
}
