#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraHooks.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
void* CreateStateForCamera(Camera& camera)
{
    return CameraRenderLoopState::Create(&camera);
}

void DestroyStateOfCamera(void* state)
{
    CameraRenderLoopState::Destroy(static_cast<CameraRenderLoopState*>(state));
}

ImageEffectList* ImageEffectsOfCamera(Camera& camera)
{
    CameraRenderLoopState* state = GetCameraRenderLoopState(camera);
    return state != nullptr ? &state->GetImageEffects() : nullptr;
}

void InstallStateCallback(void*)
{
    InstallCameraRenderLoopState();
}

void UninstallStateCallback(void*)
{
    UninstallCameraRenderLoopState();
}

RegisterRuntimeInitializeAndCleanup s_CameraRenderLoopStateRegistration(InstallStateCallback, UninstallStateCallback, 0);
}

CameraRenderLoopState::CameraRenderLoopState(Camera* camera) : m_Camera(camera), m_Loop(nullptr)
{
}

CameraRenderLoopState::~CameraRenderLoopState()
{
    ReleaseLoop();
}

CameraRenderLoopState* CameraRenderLoopState::Create(Camera* camera)
{
    return TOVAN_NEW(CameraRenderLoopState, kMemRenderer)(camera);
}

void CameraRenderLoopState::Destroy(CameraRenderLoopState* state)
{
    if (state != nullptr)
        TOVAN_DELETE(state, kMemRenderer);
}

void CameraRenderLoopState::SetLoop(ForwardRenderLoop* loop)
{
    if (loop == m_Loop)
        return;
    ReleaseLoop();
    m_Loop = loop;
}

void CameraRenderLoopState::ReleaseLoop()
{
    ForwardRenderLoop::Release(m_Loop);
}

CameraRenderLoopState* GetCameraRenderLoopState(Camera& camera)
{
    // The camera's object is only known to be ours while our hook makes them.
    if (GetCameraHooks().createRenderLoop != &CreateStateForCamera)
        return nullptr;
    return static_cast<CameraRenderLoopState*>(camera.GetRenderLoop());
}

void InstallCameraRenderLoopState()
{
    CameraHooks& hooks = GetCameraHooks();
    hooks.createRenderLoop = &CreateStateForCamera;
    hooks.destroyRenderLoop = &DestroyStateOfCamera;
    SetImageEffectListGetter(&ImageEffectsOfCamera);
}

void UninstallCameraRenderLoopState()
{
    CameraHooks& hooks = GetCameraHooks();
    if (hooks.createRenderLoop == &CreateStateForCamera)
        hooks.createRenderLoop = nullptr;
    // Cameras made meanwhile still hand their states back.
    SetImageEffectListGetter(nullptr);
}

ForwardRenderLoop* PrepareCameraRenderLoop(Camera& camera, CullResults& results)
{
    CameraRenderLoopState* state = GetCameraRenderLoopState(camera);
    if (state == nullptr)
        return nullptr;
    return CreateForwardRenderLoop(&camera, results.GetOrCreateSharedData(), state);
}

void RunCameraRenderLoop(Camera& camera, int32_t renderingPath, CullResults& results, uint32_t setupFlags)
{
    CameraRenderLoopState* state = GetCameraRenderLoopState(camera);
    if (state != nullptr && state->GetLoop() != nullptr)
        state->GetLoop()->Render(renderingPath, results, camera.GetShadowCache(), setupFlags);
}

void RenderCameraImageEffects(CameraRenderLoopState& state, bool opaque)
{
    RunImageEffectStage(state.GetCamera(), opaque);
}

void ReleaseCameraRenderLoop(Camera& camera)
{
    if (CameraRenderLoopState* state = GetCameraRenderLoopState(camera))
        state->ReleaseLoop();
}
