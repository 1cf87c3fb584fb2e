// Reflection probe captures through the probes camera.
#include "Runtime/Camera/Probes/ReflectionProbeCapture.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Draws one probe capture at a time with a camera borrowed from the reflection probes manager.
// RenderReflectionProbeFaces picks the cube or planar path by probe type; both check target,
// transforms and camera before changing anything, then place the camera, swap in the probe's
// shadow distance, apply the shared settings and render. ConvolveReflectionProbeMips is a separate
// step that filters what the faces left in the target. Camera and quality settings are shared
// state, so captures must not be nested. This constant is the smallest width and height of a
// planar view.
const float kMinimumPlanarSize = 0.01f;

// Null when the component has no game object or that object no transform; the captures then report
// that nothing was rendered.
Transform* TransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Holds the probe's shadow distance in the current quality level for one render.
class ShadowDistanceSwap
{
public:
    // Reads the old distance before overwriting it, since the destructor writes it back. Without
    // quality settings both do nothing.
    explicit ShadowDistanceSwap(float probeDistance) : m_Quality(GetQualitySettingsPtr())
    {
        if (m_Quality == nullptr)
            return;
        m_Saved = m_Quality->GetShadowDistance();
        m_Quality->SetShadowDistance(probeDistance);
    }
    ~ShadowDistanceSwap()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Saved);
    }

private:
    // Kept from the constructor so that the restore goes to the same object that was changed.
    QualitySettings* m_Quality;
    float m_Saved = 0.0f;
};

// Only the settings common to both paths. Projection, aspect and occlusion culling differ and are
// set by the callers.
void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbe& probe)
{
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(probe.GetClearFlags());
    // Quantised whatever the target's format, so a background channel of 3.0 clears to 1.0 even in
    // an HDR capture.
    camera.SetBackgroundColor(QuantizeProbeBackground(probe.GetBackgroundColor()));
    camera.SetCullingMask(probe.GetCullingMask());
}

// Gives a camera only together with its transform, so callers need to test just the camera.
Camera* ProbesCamera(Transform*& transform)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    Camera* camera = manager != nullptr ? manager->GetRenderCamera() : nullptr;
    transform = camera != nullptr ? TransformOf(*camera) : nullptr;
    return transform != nullptr ? camera : nullptr;
}
}

ColorRGBAf QuantizeProbeBackground(const ColorRGBAf& color)
{
    auto quantize = [](float value) {
        // Written as "greater than 0" so that a NaN fails the test and becomes 0 before the
        // integer conversion.
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 128 / 255 is about 0.502.
        return float(int32_t(clamped * 255.0f + 0.5f)) / 255.0f;
    };
    return ColorRGBAf(quantize(color.r), quantize(color.g), quantize(color.b), 1.0f);
}

// The face mask matters to cube probes only; a planar probe redraws its whole view at each call.
bool RenderReflectionProbeFaces(ProbeRenderTargets& targets, ReflectionProbe& probe, int32_t faceMask, bool useOcclusion)
{
    switch (probe.GetProbeType())
    {
    case kReflectionProbeTypeCube: return RenderReflectionProbeCube(probe, targets.GetRenderTarget(), faceMask, useOcclusion);
    case kReflectionProbeTypePlanar: return RenderReflectionProbeOrthographic(probe, targets.GetRenderTarget(), useOcclusion);
    default: return false;
    }
}

bool RenderReflectionProbeCube(ReflectionProbe& probe, RenderTexture* target, int32_t faceMask, bool useOcclusion)
{
    Transform* probeTransform = TransformOf(probe);
    Transform* cameraTransform = nullptr;
    Camera* camera = ProbesCamera(cameraTransform);
    if (target == nullptr || probeTransform == nullptr || camera == nullptr)
        return false;
    // Faces left out of a partial mask keep what an earlier step drew.
    if (target->IsCreated())
        target->DiscardContents(faceMask == kAllCubeFaces, true);
    // Identity, so the faces follow the world axes and the probe's own rotation has no effect on a
    // cube.
    cameraTransform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    camera->SetOrthographic(false);
    // Follows the format the target really has, not the probe's HDR setting.
    camera->SetAllowHDR(IsHDRRenderTextureFormat(target->GetColorFormat()));
    // Paired with EndSkyboxCubemapCapture below. Don't return between the two; the result is kept
    // in a variable for that reason.
    BeginSkyboxCubemapCapture();
    cameraTransform->SetPosition(probeTransform->GetPosition());
    bool rendered = false;
    {
        // The inner block ends the swap, so the shadow distance is back before the skybox capture
        // is closed.
        ShadowDistanceSwap shadows(probe.GetShadowDistance());
        ApplyProbeCameraSettings(*camera, probe);
        camera->SetAspect(1.0f);
        camera->SetOcclusionCulling(useOcclusion);
        rendered = RenderCameraToCubemap(*camera, target, uint32_t(faceMask), nullptr, nullptr, 1);
    }
    EndSkyboxCubemapCapture();
    return rendered;
}

bool RenderReflectionProbeOrthographic(ReflectionProbe& probe, RenderTexture* target, bool useOcclusion)
{
    Transform* probeTransform = TransformOf(probe);
    Transform* cameraTransform = nullptr;
    Camera* camera = ProbesCamera(cameraTransform);
    if (target == nullptr || probeTransform == nullptr || camera == nullptr)
        return false;
    // Without scale the columns read below are unit axes, so the near clip offset along forward is
    // a true world distance.
    const Matrix4x4f frame = probeTransform->GetLocalToWorldMatrixNoScale();
    const Vector3f position(frame.Get(0, 3), frame.Get(1, 3), frame.Get(2, 3));
    const Vector3f up(frame.Get(0, 1), frame.Get(1, 1), frame.Get(2, 1));
    const Vector3f forward(frame.Get(0, 2), frame.Get(1, 2), frame.Get(2, 2));
    const Vector3f scale = probeTransform->GetLossyScale();
    // A zero or negative scale becomes 0.01, which also keeps the aspect division below away from
    // zero.
    const float width = std::max(kMinimumPlanarSize, scale.x);
    const float height = std::max(kMinimumPlanarSize, scale.y);
    // The camera stands in front of the probe and looks back along -forward. With a near clip of
    // 0.3 it sits 0.3 ahead, so its near plane passes exactly through the probe's position.
    cameraTransform->SetPosition(position + probe.GetNearClip() * forward);
    Quaternionf rotation;
    if (LookRotationToQuaternion(-forward, -up, rotation))
        cameraTransform->SetRotation(rotation);
    // Lives to the end of the function, so the restore comes after the render.
    ShadowDistanceSwap shadows(probe.GetShadowDistance());
    ApplyProbeCameraSettings(*camera, probe);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(height);
    // A scale of (4, 2) gives an aspect of 2.
    camera->SetAspect(width / height);
    camera->SetOcclusionCulling(useOcclusion);
    camera->SetTargetTexture(target);
    StandaloneRenderCameraDefault(*camera, kStandaloneRenderFlags, nullptr, "");
    // Says that the render was issued; the call above gives no result to pass on.
    return true;
}

void ConvolveReflectionProbeMips(ProbeRenderTargets& targets, bool skipCopy, int32_t faceMask, int32_t firstMip, int32_t lastMip, bool finish)
{
    RenderTexture* target = targets.GetRenderTarget();
    if (target == nullptr || !target->HasMipMap())
        return;
    // Mips count from 0, so a chain of 8 ends at 7.
    if (lastMip < 0)
        lastMip = target->GetMipmapCount() - 1;
    (void)ConvolveCubemap(target, targets.GetConvolutionTarget(), skipCopy, uint32_t(faceMask), firstMip, lastMip, finish);
}
