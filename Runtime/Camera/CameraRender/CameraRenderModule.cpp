// Connects the camera render code to the render manager, the camera, the command buffers and
// the forward loop: camera stacks for every render list, the stack textures cameras ask for, the
// blits of command buffers, and the opaque image effects. Installed by a runtime initialiser.
#include "Runtime/Camera/CameraRender/CameraRenderModule.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/ImageEffectChain.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferHooks.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Component/CameraHooks.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"

namespace
{
void BuildStackRanges(const InstanceID* cameras, uint32_t count, dynamic_array<CameraStack>& out)
{
    // Cameras that do not resolve or are disabled join the stack before them: the manager skips
    // them when it renders, and they never split a stack.
    dynamic_array<CameraStackInfo> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, count, stacks);
    out.clear_dealloc();
    uint32_t index = 0;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        const InstanceID last = stacks[s].cameras.back();
        const uint32_t first = s == 0 ? 0 : index;
        while (index < count && cameras[index] != last)
            ++index;
        ++index;
        out.push_back(CameraStack{first, index - first});
    }
    if (!out.empty() && index < count)
        out.back().count += count - index;
}

CameraStackRenderingState* BeginStack(const InstanceID* cameras, uint32_t count, bool firstStack)
{
    dynamic_array<CameraStackInfo> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, count, stacks);
    CameraStackRenderingState* state = TOVAN_NEW(CameraStackRenderingState, kMemRenderer);
    state->Init();
    if (!stacks.empty())
        state->InitFromStack(stacks.front(), firstStack);
    return state;
}

void SetStackCamera(CameraStackRenderingState* state, Camera* camera)
{
    if (state != nullptr)
        state->SetCurrentCamera(camera);
}

void EndStack(CameraStackRenderingState* state)
{
    if (state == nullptr)
        return;
    state->EndStack();
    state->ReleaseTemporaries();
    TOVAN_DELETE(state, kMemRenderer);
}

RenderTexture* StackTexture(int32_t kind)
{
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    return state != nullptr ? state->FindTemporaryBuiltinRT(kind) : nullptr;
}

void* GetStackState()
{
    return GetCurrentCameraStackState();
}

void SetStackState(void* state)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(DerefCameraPPtr(manager->GetCurrentCameraID()), static_cast<CameraStackRenderingState*>(state));
}

void CommandBufferBlit(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, int32_t slice, const float scale[2],
                       const float offset[2])
{
    BlitTexture(context, source, destination, slice, scale, offset, false);
}

void CommandBufferBlitWithMaterial(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, int32_t slice,
                                   SharedMaterialData& material, const char* name, Shader* shader, int32_t pass, int32_t flags)
{
    static const float kUnitScale[2] = {1.0f, 1.0f};
    static const float kZeroOffset[2] = {0.0f, 0.0f};
    BlitTextureWithMaterialData(context, source, destination, slice, material, name, shader, pass, uint32_t(flags), -1, kUnitScale, kZeroOffset);
}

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

namespace
{
enum class HookSetting
{
    kInstall,
    kUninstall,
};

// One list of the stack, camera and command-buffer hooks this area fills, so that installing and
// uninstalling always cover the same ones.
void SetStackAndBlitHooks(HookSetting setting)
{
    const bool install = setting == HookSetting::kInstall;
    CameraRenderingHooks& rendering = GetCameraRenderingHooks();
    rendering.buildCameraStacks = install ? BuildStackRanges : nullptr;
    rendering.beginCameraStack = install ? BeginStack : nullptr;
    rendering.setStackCurrentCamera = install ? SetStackCamera : nullptr;
    rendering.endCameraStack = install ? EndStack : nullptr;
    CameraHooks& camera = GetCameraHooks();
    camera.cameraStackTexture = install ? StackTexture : nullptr;
    camera.getCameraStackState = install ? GetStackState : nullptr;
    camera.setCameraStackState = install ? SetStackState : nullptr;
    CommandBufferHooks& buffers = GetCommandBufferHooks();
    buffers.blit = install ? CommandBufferBlit : nullptr;
    buffers.blitWithMaterial = install ? CommandBufferBlitWithMaterial : nullptr;
}
}

void InstallCameraRenderHooks()
{
    SetStackAndBlitHooks(HookSetting::kInstall);
    InstallReleaseHooks();
    GetForwardRenderLoopHooks().renderOpaqueImageEffects = RenderOpaqueEffectsOfCamera;
}

void UninstallCameraRenderHooks()
{
    SetStackAndBlitHooks(HookSetting::kUninstall);
    UninstallReleaseHooks();
    if (GetForwardRenderLoopHooks().renderOpaqueImageEffects == RenderOpaqueEffectsOfCamera)
        GetForwardRenderLoopHooks().renderOpaqueImageEffects = nullptr;
}
