/*
 * Drives a camera's eyes through a callback and puts back the state it changes on the way. The
 * matrices and viewport are saved first, then culling fills result sets that live until both eyes
 * are done, and the eye loop calls the callback between the device's begin and end of the eye. The
 * render manager's entry supplies the guarded camera render as that callback. Whether one cull
 * serves both eyes is decided inside the render, after the stereo view mode may have changed.
 */
#include "Runtime/Camera/CameraRender/CameraStereoRender.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
bool SingleCullPossible(Camera& camera, CameraVRDevice&)
{
    // A mask of 3 has both eye bits set; a camera with any other mask passes only when it is
    // single-pass stereo.
    return camera.GetTargetEye() == 3 || camera.IsSinglePassStereo();
}

// The eye's view and projection become the camera's (the projection serving the skybox too when
// it has no oblique near plane).
void ApplyEyeMatrices(Camera& camera, int eye)
{
    camera.SetWorldToCameraMatrix(camera.GetStereoViewMatrix(eye));
    camera.SetProjectionMatrix(camera.GetStereoProjectionMatrix(eye));
}

void BroadcastStereoEye(int32_t argument, int eye)
{
    StereoEyeEventData data = {argument, eye};
    BroadcastRenderingExtEvent(kRenderingExtEventStereoEye, &data);
}

StereoEyeResult RenderEyeThroughRoad(Camera& camera, CullResults& results, uint32_t renderFlags, void*)
{
    GuardedRenderCamera(camera, results, GetDefaultPassContext(), renderFlags);
    return StereoEyeResult();
}

// The camera as a stereo render leaves it: no target, its own matrices, an implicit aspect.
void FinishStereoRender(Camera& camera, const CameraMatrixState& matrices, const Rectf& viewport)
{
    camera.SetStereoPassActive(false);
    ClearPerCameraRendererScene(camera);
    // Both targets are cleared before the bind below, so that it takes the camera's target buffers
    // or the back buffer and not a texture left from the last eye.
    camera.SetTargetTexture(nullptr);
    camera.SetCurrentTargetTexture(nullptr);
    (void)BindCameraTargetSurfaces(camera);
    if (ShadowCache* cache = static_cast<ShadowCache*>(camera.GetShadowCache()))
        cache->Clear();
    camera.SetNormalizedViewportRect(viewport);
    camera.SetMatrixState(matrices);
    camera.ResetAspect();
}
}

bool CanCameraStereoSingleCull(Camera& camera)
{
    CameraVRDevice* vr = GetCameraVRInterface();
    // Mode 1 is refused while 0 and 2 pass. StereoRenderCamera moves a nonzero mode to 2 when the
    // eye views lie within tolerance, so it must do that before asking here.
    return vr != nullptr && camera.GetStereoEnabled() && camera.GetStereoViewMatrixMode() != 1 && camera.AreStereoProjectionsImplicit() &&
           SingleCullPossible(camera, *vr);
}

void StereoRenderCamera(Camera& camera, uint32_t eyeRenderFlags, uint32_t extraCullFlags, StereoEyeCallback renderEye, void* userData)
{
    CameraVRDevice* vr = GetCameraVRInterface();
    if (renderEye == nullptr || vr == nullptr)
        return;
    CameraMatrixState matrices;
    camera.GetMatrixState(matrices);
    const Rectf viewport = camera.GetNormalizedViewportRect();
    camera.SetStereoPassActive(true);
    if (camera.GetStereoViewMatrixMode() != 0 && camera.AreStereoViewMatricesWithinSingleCullTolerance())
        camera.SetStereoViewMatrixMode(2);
    const int firstEye = camera.GetFirstTargetEye();
    const int endEye = camera.GetEndTargetEye();
    camera.SetAspect(vr->SetupStereoEyes(viewport, firstEye == 1));

    CullResults* results[2] = {CreateCullResults(), CreateCullResults()};
    const bool singleCull = CanCameraStereoSingleCull(camera);
    vr->BeginStereoRender(camera, singleCull);
    if (singleCull)
    {
        camera.SetWorldToCameraMatrix(vr->GetCullingViewMatrix(camera));
        camera.SetProjectionMatrix(vr->GetCullingProjectionMatrix(camera));
        CullCamera(camera, *results[0], extraCullFlags | kCameraCullStereoSingle);
    }
    else
    {
        // Only the combined cull runs with the stereo pass active; the per-eye culls see an
        // ordinary camera, and the flag is not raised again here for the eye loop.
        camera.SetStereoPassActive(false);
        for (int eye = firstEye; eye < endEye; ++eye)
        {
            ApplyEyeMatrices(camera, eye);
            // Results are indexed by eye number, not loop position: a range of 1 to 2 fills only
            // results[1], which the eye loop reads back under the same index.
            CullCamera(camera, *results[eye], extraCullFlags);
        }
    }
    UpdateCameraVelocity(camera);

    for (int eye = firstEye; eye < endEye; ++eye)
    {
        BroadcastStereoEye(1, eye);
        vr->BeginEye(camera, eye);
        BroadcastStereoEye(0, eye);
        ApplyEyeMatrices(camera, eye);
        const StereoEyeResult answer = renderEye(camera, *results[singleCull ? 0 : eye], eyeRenderFlags, userData);
        vr->EndEye(camera, eye, answer);
        // The callback or the device may have changed the viewport, and the next eye has to start
        // from the saved one.
        camera.SetNormalizedViewportRect(viewport);
        camera.UpdateImplicitAspect();
    }
    FinishStereoRender(camera, matrices, viewport);
    DestroyCullResults(results[0]);
    DestroyCullResults(results[1]);
}

void RenderStereoCameraForManager(Camera& camera, int32_t renderFlags)
{
    StereoRenderCamera(camera, uint32_t(renderFlags), 0, &RenderEyeThroughRoad, nullptr);
}

bool VRDeviceRendersCamera(Camera& camera)
{
    CameraVRDevice* vr = GetCameraVRInterface();
    return vr != nullptr && vr->IsActive() && camera.GetStereoEnabled();
}
