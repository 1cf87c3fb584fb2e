/*
 * Takes one camera through a whole render, with RenderCamera as the main path and
 * GuardedRenderCamera as the entry that refuses bad input first. The order matters: callbacks and
 * messages, depth textures, the stack's target, device set-up, the render loop inside
 * DoRenderCamera, effects, GUI layer, last event, clean-up. The steps share state through the
 * camera, above all its current target texture and its rendering flag, and through the current
 * stack state, which decides where the picture is drawn. Scripts can run inside the early steps,
 * so validity and matrices are read after them. CustomRenderWithPipeline is a shorter path that
 * leaves the drawing to a callback.
 */
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include <cmath>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/ImageEffectChain.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// While the pre-render messages run, the camera carries this hide flag (unless it had it).
const uint32_t kHideFlagWhileRendering = 64;
const float kMinimumViewportSize = 1e-5f;
const float kMinimumProjectionSize = 1e-6f;

void WarnRenderingAlready(Camera& camera)
{
    WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
                        "you wish to do this.",
                        camera.GetInstanceID());
}

void SendToCameraObject(Camera& camera, const MessageIdentifier& message)
{
    // A camera without a game object gets no message, and that is no error.
    if (GameObject* go = camera.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

void SendPreRenderMessages(Camera& camera)
{
    RenderTexture* targetBefore = camera.GetCurrentTargetTexture();
    const uint32_t hideFlags = camera.GetHideFlags();
    camera.SetHideFlags(hideFlags | kHideFlagWhileRendering);
    SendToCameraObject(camera, kOnPreRender);
    // A script may have switched the target in OnPreRender; the viewport is then set up for the
    // new one before the managed callback runs.
    if (camera.GetCurrentTargetTexture() != targetBefore)
        SetupCameraViewport(camera);
    InvokeManagedCameraCallback("FireOnPreRender", camera);
    // Removed only if it was not set on entry, and from freshly read flags, so that changes made
    // by scripts survive: 0 becomes 64, a script adding 1 makes 65, and 1 remains.
    if ((hideFlags & kHideFlagWhileRendering) == 0)
        camera.SetHideFlags(camera.GetHideFlags() & ~kHideFlagWhileRendering);
}

bool RunsPostSteps(const Camera& camera, uint32_t renderFlags)
{
    return (renderFlags & kCameraRenderStandalone) != 0 || camera.GetEnabled();
}

// The forward loop the camera's render-loop state prepared, after the camera's clear; a camera
// without a state gets a loop for this render only.
void RunRenderLoopOfCamera(Camera& camera, int32_t renderingPath, CullResults& results)
{
    ClearCamera(camera, false);
    CameraRenderLoopState* state = GetCameraRenderLoopState(camera);
    if (state != nullptr && state->GetLoop() != nullptr)
        return RunCameraRenderLoop(camera, renderingPath, results, kCameraRenderSetupViewport);
    ForwardRenderLoop* loop = CreateForwardRenderLoop(&camera, results.GetOrCreateSharedData());
    loop->Render(renderingPath, results, camera.GetShadowCache(), kCameraRenderSetupViewport);
    // Nothing else in this call path keeps the pointer, so the loop has to be released here.
    ForwardRenderLoop::Release(loop);
}

// The stack's choices for the camera being rendered; without a stack the camera's own target.
// A stack that renders through an intermediate (image effects, HDR, deferred paths, MSAA, command
// buffers, or a stereo intermediate or resolve) has every camera draw into it: what the camera's
// own target would be (flag 0) is only where the end-of-camera copy puts the picture. The deferred
// paths could not draw straight into the GL back buffer anyway: it cannot lend its depth to their
// buffers.
RenderTexture* ChooseTargetOfStack(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // A stack that is rendering another camera says nothing about this one, which then uses its
    // own target.
    if (stack == nullptr || stack->GetCurrentCamera() != &camera)
        return camera.GetTargetTexture();
    const int32_t type = stack->GetTargetType();
    const bool throughIntermediate = type == kStackTargetIntermediate || type == kStackTargetStereoIntermediate || type == kStackTargetStereoResolve;
    return stack->GetCurrentTarget(throughIntermediate ? 1 : 0);
}

bool StackNeedsTargetCopy(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // The stack has to be rendering this very camera; the stack itself then limits the copy to its
    // first camera.
    return stack != nullptr && stack->GetCurrentCamera() == &camera && stack->NeedsTargetCopy();
}

}

// For the last camera of an intermediate stack, targets 1 and 0 differ (the intermediate and the
// camera's own target), so the picture is moved even without effects. For an earlier camera both
// are the intermediate, and only real effects cause any work.
void RenderEndOfCameraImageEffects(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (stack == nullptr || context == nullptr || stack->GetCurrentCamera() != &camera)
        return;
    // Without effects a plain copy still brings the picture to the target. The camera then draws
    // on where the picture went: what comes after the effects (its GUI layer, the overlay
    // canvases) would otherwise land in an intermediate nobody shows. A camera drawing straight
    // into its target texture runs its effects there too, through a temporary.
    if (stack->GetCurrentTarget(1) != stack->GetCurrentTarget(0) || HasImageEffects(camera))
        camera.SetCurrentTargetTexture(RenderFinalImageEffects(*context, GetImageEffects(camera), *stack));
}

void RenderOpaqueImageEffectsOfCamera(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return;
    camera.SetCurrentTargetTexture(RenderOpaqueImageEffects(GetDefaultPassContext(), GetImageEffects(camera), *stack));
}

CameraRenderLoopCallback GetDefaultRenderLoopCallback()
{
    return &RunRenderLoopOfCamera;
}

bool IsCameraValidToRender(Camera& camera)
{
    const Rectf& r = camera.GetNormalizedViewportRect();
    // The limit itself is refused too: a width of exactly 1e-5 does not render.
    if (r.width <= kMinimumViewportSize || r.height <= kMinimumViewportSize)
        return false;
    // Touching the screen's edge is not enough. With x -0.5 and width 0.5 the right edge lies at
    // 0, no pixel is covered and the camera is refused.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (camera.GetNear() >= camera.GetFar())
        return false;
    // An orthographic view may have its near plane at or behind the camera, so only the size is
    // tested here, by magnitude: a negative size passes.
    if (camera.GetOrthographic())
        return std::fabs(camera.GetOrthographicSize()) >= kMinimumProjectionSize;
    return camera.GetNear() > 0.0f && std::fabs(camera.GetFov()) >= kMinimumProjectionSize;
}

void WarnCameraRenderingAlready(Camera& camera)
{
    WarnRenderingAlready(camera);
}

void FireCameraEvent(Camera& camera, int32_t event)
{
    RenderEventsContext* events = GetCameraRenderEvents(camera);
    ShaderPassContext* context = GetDefaultPassContextPtr();
    // Most events have no buffers: no queue is made for them.
    if (events == nullptr || context == nullptr || events->GetCommandBufferCount(event) == 0)
        return;
    // The queue is local to this one event and uses the temporary allocator.
    RenderNodeQueue queue(kMemTempAlloc);
    events->ExecuteCommandBuffers(event, -1, *context, queue);
}

void GuardedRenderCamera(Camera& camera, CullResults& results, ShaderPassContext& context, uint32_t renderFlags)
{
    // These cases end silently and are tested before the rendering flag, so only a valid camera
    // with a culled result can cause the re-entrance warning.
    if (!IsCameraValidToRender(camera) || !results.isCulled)
        return;
    if (camera.GetIsRendering())
        return WarnRenderingAlready(camera);
    RenderCamera(camera, results, context, renderFlags, GetDefaultRenderLoopCallback());
}

// Does not test the rendering flag or whether the results are culled: callers that cannot vouch
// for both should go through GuardedRenderCamera.
void RenderCamera(Camera& camera, CullResults& results, ShaderPassContext& context, uint32_t renderFlags, CameraRenderLoopCallback renderLoop)
{
    GfxDevice& device = GetGfxDevice();
    // A render started outside a frame opens one here; this function does not end it.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // Set before the callbacks, so that a script in them which renders this camera through the
    // guarded entry is turned away instead of recursing.
    camera.SetIsRendering(true);
    GetGlobalCallbacks().beforeCameraRender.Invoke(camera);
    if ((renderFlags & kCameraRenderReplacement) == 0)
        SendPreRenderMessages(camera);
    // Validity is about the viewport and the clip values a script may have changed just now.
    if (!IsCameraValidToRender(camera))
    {
        WarningStringObject("After executing OnPreRender callback Camera is no longer valid to render.", camera.GetInstanceID());
        // This exit has to clear the flag as well, or later guarded renders of the camera would be
        // refused.
        camera.SetIsRendering(false);
        return;
    }
    // Comes after the callbacks and messages so that what scripts changed on renderers and lights
    // counts for this render.
    UpdateRenderersAndLightsForFrame();
    // The camera's own target is current while the depth textures are made; the stack's choice
    // replaces it afterwards.
    camera.SetCurrentTargetTexture(camera.GetTargetTexture());
    CullResultsSharedData& shared = results.GetOrCreateSharedData();
    (void)RenderCameraDepthTextures(camera, results, &shared, int32_t(renderFlags));
    // Has to be in place before SetupCameraRender, which takes the HDR state and the viewport from
    // the current target.
    camera.SetCurrentTargetTexture(ChooseTargetOfStack(camera));
    CameraRenderingParams params;
    // Read only after the scripts have run, so matrices they changed are the ones used.
    camera.GetCameraRenderingParams(params);
    SetupCameraRender(camera, context, params, renderFlags);
    DoRenderCamera(camera, results, shared, renderFlags, renderLoop);

    // Decided once, so that both halves of the post steps agree even if the camera is enabled or
    // disabled in between.
    const bool postSteps = RunsPostSteps(camera, renderFlags);
    if (postSteps)
    {
        // The test is on the shader in the culling result, not on the replacement bit of the
        // render flags.
        if (results.camera.replacementShader == nullptr)
            RenderHalosAndFlares(camera, context);
        // The render-loop state runs events 18 and 19 around the effects itself.
        if (CameraRenderLoopState* state = GetCameraRenderLoopState(camera))
            RenderCameraImageEffects(*state, false);
        else
        {
            FireCameraEvent(camera, kCameraEventBeforeImageEffects);
            RenderEndOfCameraImageEffects(camera);
            FireCameraEvent(camera, kCameraEventAfterImageEffects);
        }
    }
    // Outside stereo passes the camera ends with its own target current, whatever texture the
    // effects left there. In a stereo pass the current target is kept.
    if (!camera.IsStereoPassActive())
        camera.SetCurrentTargetTexture(camera.GetTargetTexture());
    // Cleared before the GUI layer and the last event, so a guarded render of this camera started
    // from there is no longer refused.
    camera.SetIsRendering(false);
    if (postSteps)
    {
        if ((renderFlags & kCameraRenderReplacement) == 0)
            RenderCameraGUILayer(camera);
        FireCameraEvent(camera, kCameraEventAfterEverything);
    }
    // Comes last because the buffers of event 20 must have run before the command buffers are told
    // that execution is over.
    ReleaseCameraFrameResources(camera, &results);
}

void DoRenderCamera(Camera& camera, CullResults& results, CullResultsSharedData& shared, uint32_t renderFlags, CameraRenderLoopCallback renderLoop)
{
    if (!IsCameraValidToRender(camera))
        return;
    (void)shared;
    (void)PrepareCameraRenderLoop(camera, results);
    // The copy has to precede the render loop: in the clear modes that keep the picture, the
    // camera draws on top of what is copied here.
    if (StackNeedsTargetCopy(camera))
        CopyTargetIntoIntermediate(camera);
    if (renderLoop != nullptr)
        renderLoop(camera, results.camera.renderingPath, results);
    // Drawing mirrored objects may have left this set on the device; the post-render messages
    // start from the normal state.
    GetGfxDevice().SetOddNegativeScale(false);
    SendPostRenderMessages(camera, renderFlags);
}

void SetupCurrentCamera(Camera& camera)
{
    // The two halves are independent: without a manager the device is still set up, and without a
    // pass context only the current camera changes.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCameraOnly(&camera);
    if (ShaderPassContext* context = GetDefaultPassContextPtr())
        SetupCameraRenderDefault(camera, *context, kCameraRenderSetupViewport | kCameraRenderStandalone);
}

// Shares the frame, flag and validity steps with RenderCamera, but leaves the target choice,
// set-up and drawing to the pipeline. The GUI layer and the last event follow for a disabled
// camera too, as no post-step test is made.
void CustomRenderWithPipeline(Camera& camera, ShaderPassContext&, uint32_t renderFlags, CameraPipelineRenderFunction render, void* userData)
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    camera.SetIsRendering(true);
    GetGlobalCallbacks().beforeCameraRender.Invoke(camera);
    if (!IsCameraValidToRender(camera))
    {
        WarningStringObject("After executing OnPreRender callback Camera is no longer valid to render.", camera.GetInstanceID());
        camera.SetIsRendering(false);
        return;
    }
    UpdateRenderersAndLightsForFrame();
    // The array lives on this call's stack, so the pipeline may use the pointer only until it
    // returns.
    Camera* const cameras[1] = {&camera};
    if (render != nullptr)
        render(cameras, 1, userData);
    if (!camera.IsStereoPassActive())
        camera.SetCurrentTargetTexture(camera.GetTargetTexture());
    camera.SetIsRendering(false);
    RenderCameraGUILayer(camera);
    FireCameraEvent(camera, kCameraEventAfterEverything);
}

void GuardedCustomRenderWithPipeline(Camera& camera, ShaderPassContext& context, uint32_t renderFlags, CameraPipelineRenderFunction render,
                                     void* userData)
{
    if (!IsCameraValidToRender(camera))
        return;
    if (camera.GetIsRendering())
        return WarnRenderingAlready(camera);
    CustomRenderWithPipeline(camera, context, renderFlags, render, userData);
}

void RenderHalosAndFlares(Camera& camera, ShaderPassContext& context)
{
    FireCameraEvent(camera, kCameraEventBeforeHalosAndFlares);
    // Set again after the event, so that the flares use the camera's view even if the event's
    // buffers changed it.
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());
    RenderLensFlaresForCamera(camera);
    FireCameraEvent(camera, kCameraEventAfterHalosAndFlares);
}

void ReleaseCameraFrameResources(Camera& camera, CullResults* results)
{
    if (results != nullptr)
    {
        // The lights are reached only through the culling result; with null results just the
        // camera's own buffers are told.
        for (const ActiveLight& light : results->activeLights.lights)
        {
            if (light.light != nullptr && light.light->m_RenderEvents != nullptr)
                static_cast<RenderEventsContext*>(light.light->m_RenderEvents)->ReleaseAfterExecution();
        }
    }
    if (RenderEventsContext* events = GetCameraRenderEvents(camera))
        events->ReleaseAfterExecution();
    ReleaseCameraRenderLoop(camera);
    camera.ReleaseDepthTextures();
    // Stereo renders keep the maps until the last eye.
    if (ShadowCache* cache = static_cast<ShadowCache*>(camera.GetShadowCache()); cache != nullptr && !camera.IsStereoPassActive())
        cache->Clear();
}
