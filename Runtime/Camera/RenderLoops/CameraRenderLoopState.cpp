/*
 * Keeps a camera's reference to its forward render loop and supplies the steps of a render around
 * it. PrepareCameraRenderLoop builds a loop from the cull's shared data and passes the state
 * along, RunCameraRenderLoop renders whichever loop the state holds by then, and
 * ReleaseCameraRenderLoop lets it go. Preparing has to come before running: without a state or a
 * loop, the run does nothing.
 */
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"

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
    // Setting the loop already held must not reach the release below, which could destroy it and
    // leave a dead pointer to be stored.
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
    return static_cast<CameraRenderLoopState*>(camera.GetRenderLoop());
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
    // A camera without a state skips only this release; the grab textures are returned either way.
    if (CameraRenderLoopState* state = GetCameraRenderLoopState(camera))
        state->ReleaseLoop();
    // The loop's grab textures go back to the pool with it.
    GrabPass::ReleaseTextures();
}
