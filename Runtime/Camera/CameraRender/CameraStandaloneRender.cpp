/*
 * Renders one camera on demand, outside the normal camera loop, and then puts the earlier render
 * state back. A request marks the camera as busy, saves the old state, makes a one-camera stack
 * current and opens a device frame if none is open. The picture then comes either from the active
 * scriptable pipeline or from a cull followed by the given render loop. The steps unwind in
 * reverse: state restored, frame ended, stack scope closed, busy mark cleared.
 */
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraRenderOldState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

void RenderCamerasWithActivePipeline(Camera* const* cameras, uint32_t count, void* userData)
{
    // A null userData is valid and gives the pipeline a null function and null data;
    // StandaloneRenderCamera passes exactly that.
    const PipelineCullCallback* cull = static_cast<const PipelineCullCallback*>(userData);
    RenderCamerasWithPipeline(cameras, count, cull != nullptr ? cull->function : nullptr, cull != nullptr ? cull->userData : nullptr);
}

bool BeginFrameIfNeeded(bool& began)
{
    GfxDevice& device = GetGfxDevice();
    began = !device.IsInsideFrame();
    // An open frame belongs to whoever began it, so began stays false and the device state is not
    // tested here.
    if (!began)
        return true;
    device.BeginFrame();
    if (device.IsValidState())
        return true;
    device.EndFrame();
    // Reset because the frame is already closed; a caller that trusted a true value would end it
    // twice.
    began = false;
    return false;
}

namespace
{

void RenderCulledCamera(Camera& camera, uint32_t renderFlags, Shader* shader, const char* tag, CameraRenderLoopCallback renderLoop)
{
    CullResults* results = CreateCullResults();
    StandaloneCullCamera(camera, shader, tag, *results);
    // Tested after the cull, because isCulled is its result. When either test fails nothing is
    // drawn, but the cleanup below still runs.
    if (IsCameraValidToRender(camera) && results->isCulled)
    {
        if (camera.GetIsRendering())
            WarnCameraRenderingAlready(camera);
        else
            RenderCamera(camera, *results, GetDefaultPassContext(), renderFlags, renderLoop);
    }
    ClearPerCameraRendererScene(camera);
    DestroyCullResults(results);
}
}

void ClearPerCameraRendererScene(Camera& camera)
{
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
    {
        if (RendererScene* scene = scenes->Find(camera.GetInstanceID()))
            scene->Clear();
    }
}

void StandaloneRenderCameraDefault(Camera& camera, uint32_t renderFlags, Shader* replacementShader, const char* replacementTag)
{
    StandaloneRenderCamera(camera, renderFlags, replacementShader, replacementTag, GetDefaultRenderLoopCallback());
}

void StandaloneRenderCamera(Camera& camera, uint32_t renderFlags, Shader* replacementShader, const char* replacementTag,
                            CameraRenderLoopCallback renderLoop)
{
    if (camera.GetIsStandaloneRendering())
        return;
    // Each return after this point must clear the mark, or later requests for this camera would
    // return at once without rendering.
    camera.SetIsStandaloneRendering(true);
    UpdateRenderersAndLightsForFrame();
    // The player's two optional hooks before a script render are not set in this player.
    if (camera.GetCameraType() != kCameraTypePreview)
        GetGlobalCallbacks().beforeCameraCull.Invoke(camera);

    ShaderPassContext& context = GetDefaultPassContext();
    const bool restore = (renderFlags & kCameraRenderDontRestore) == 0;
    CameraRenderOldState oldState;
    // Saved before the stack scope below exists, so the snapshot describes the caller's camera and
    // stack, not this one's.
    if (restore)
        CameraRenderOldState::SaveOldState(oldState, *context.properties);
    {
        CameraStackScope stack(camera);
        camera.UpdateImplicitAspect();
        bool beganFrame = false;
        if (!BeginFrameIfNeeded(beganFrame))
        {
            camera.SetIsStandaloneRendering(false);
            return;
        }
        UpdateCameraVelocity(camera);
        const uint32_t flags = renderFlags | kCameraRenderStandalone;
        // The pipeline branch uses neither the replacement shader and tag nor renderLoop; those
        // reach only the built-in branch.
        if (IsScriptableRenderPipelineActive())
            GuardedCustomRenderWithPipeline(camera, context, flags, &RenderCamerasWithActivePipeline, nullptr);
        else
            RenderCulledCamera(camera, flags | (replacementShader != nullptr ? kCameraRenderReplacement : 0u), replacementShader,
                               replacementTag, renderLoop);
        // Done while the frame is still open, since restoring sets a camera up on the device
        // again.
        if (restore)
            RestoreCameraRenderOldState(oldState, context);
        if (beganFrame)
            GetGfxDevice().EndFrame();
    }
    camera.SetIsStandaloneRendering(false);
}

void RestoreCameraRenderOldState(const CameraRenderOldState& state, ShaderPassContext& context)
{
    if (Camera* current = PPtr<Camera>::FromInstanceID(state.currentCamera).Get())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->SetCurrentCamera(current, state.cameraStackState);
        SetupCameraRenderDefault(*current, context, 0);
    }
    // Comes last so that the saved values win over whatever the camera setup above has just bound.
    state.RestoreOldState(*context.properties);
}
