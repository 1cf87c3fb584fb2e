// The camera's stereo side: when it renders in stereo, its per-eye matrices (from the VR device
// while implicit), the eye separation and the single-cull test, plus saving and restoring its main
// matrices and the small per-camera queries of culling and shadows.
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Stereo needs both sides to agree. The device side is an active VR device with a nonzero eye
// mask, or a stereoscopic screen. The camera side is a VR-type camera outside play, a camera
// without a target texture, or a stereo pass in progress. An ordinary camera drawing into a
// texture is therefore mono even with an active device, until m_IsStereoPassActive is set.
bool Camera::GetStereoEnabled() const
{
    CameraVRDevice* vr = GetCameraVRInterface();
    ScreenManager* screen = GetScreenManagerPtr();
    const bool deviceSide = (vr != nullptr && vr->IsActive() && m_TargetEye != 0) || (screen != nullptr && screen->IsStereoscopic());
    const bool cameraSide = (m_CameraType == kCameraTypeVR && !IsWorldPlaying()) || GetTargetTexture() == nullptr || m_IsStereoPassActive;
    return deviceSide && cameraSide;
}

// A stereoscopic screen without a VR device satisfies GetStereoEnabled but still answers false
// here, because the eye texture has to come from a device.
bool Camera::IsSinglePassStereo() const
{
    CameraVRDevice* vr = GetCameraVRInterface();
    // Stereo rendering path 1 of the player settings draws both eyes into one texture.
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return GetStereoEnabled() && vr != nullptr && vr->GetEyeTextureDimension() == 2 && player != nullptr && player->m_StereoRenderingPath == 1;
}

bool Camera::IsStereoDeviceCamera() const
{
    return IsVRDriven();
}

int32_t Camera::GetStereoActiveEye() const
{
    // The device test comes before GetGfxDevice is used, so a run without graphics answers mono.
    if (!GetStereoEnabled() || !IsGfxDevice())
        return kCameraEyeMono;
    return GetGfxDevice().GetSinglePassStereoSupport().GetCurrentEye();
}

// While the mode is 0 and stereo is on, each call refreshes the stored matrix from the VR device;
// otherwise the last stored one is returned as it is. The result refers to the member, so a later
// call or setter for the same eye changes what the caller sees.
const Matrix4x4f& Camera::GetStereoViewMatrix(int eye)
{
    CameraVRDevice* vr = GetCameraVRInterface();
    if (m_StereoViewMatrixMode == 0 && vr != nullptr && GetStereoEnabled())
        m_StereoViewMatrices[eye] = vr->GetEyeViewMatrix(*this, eye);
    return m_StereoViewMatrices[eye];
}

// Follows the same refresh rule as GetStereoViewMatrix but has its own implicit flag, so a script
// may fix the projections while the views still follow the device.
const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye)
{
    CameraVRDevice* vr = GetCameraVRInterface();
    if (m_ImplicitStereoProjectionMatrices && vr != nullptr && GetStereoEnabled())
        m_StereoProjectionMatrices[eye] = vr->GetEyeProjectionMatrix(*this, eye);
    return m_StereoProjectionMatrices[eye];
}

// Goes through both getters so that implicit matrices are refreshed before the product projection
// * view is stored. The view reference stays valid across the projection call, which writes to a
// different array.
const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int eye)
{
    const Matrix4x4f& view = GetStereoViewMatrix(eye);
    MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), view, m_StereoWorldToClipMatrices[eye]);
    return m_StereoWorldToClipMatrices[eye];
}

void Camera::GetStereoSkyboxProjectionMatrix(int eye, float zNear, Matrix4x4f& out)
{
    // Works on a copy, so the changed near plane does not reach the eye's stored projection.
    out = GetStereoProjectionMatrix(eye);
    out.AdjustDepthRange(m_NearClip, zNear, m_FarClip);
}

void Camera::SetStereoTargetEye(int32_t mask)
{
    if (mask == m_TargetEye)
        return;
    // The mask is stored before the early return below, so it is kept even without a device or
    // transform. With both present, going from 0 to 3 registers the camera, 3 to 1 registers it
    // again, and 1 to 0 unregisters it.
    m_TargetEye = mask;
    CameraVRDevice* vr = GetCameraVRInterface();
    Transform* transform = GetTransformPtr();
    if (vr == nullptr || transform == nullptr)
        return;
    if (mask != 0)
        vr->RegisterCamera(transform->GetInstanceID());
    else
        vr->UnregisterCamera(transform->GetInstanceID());
}

void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye] = matrix;
    // The mode is shared by both eyes: setting one eye also stops the device refresh of the other,
    // which keeps its last stored matrix until it is set too.
    m_StereoViewMatrixMode = 1;
}

// The mode decides how long the matrices last: with 0, the next GetStereoViewMatrix in stereo
// replaces them with the device's.
void Camera::SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right, int mode)
{
    m_StereoViewMatrices[0] = left;
    m_StereoViewMatrices[1] = right;
    m_StereoViewMatrixMode = mode;
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[eye] = matrix;
    // One flag covers both eyes, so after this call the other eye's projection is no longer
    // refreshed either.
    m_ImplicitStereoProjectionMatrices = false;
}

float Camera::GetStereoSeparationIgnoringMode() const
{
    CameraVRDevice* vr = GetCameraVRInterface();
    return vr != nullptr && vr->SuppliesEyeSeparation() ? vr->GetEyeSeparation() : m_StereoSeparation;
}

// In mode 1, where the views were set explicitly, the camera's own separation counts even if a
// device supplies one.
float Camera::GetStereoSeparation() const
{
    return m_StereoViewMatrixMode == 1 ? m_StereoSeparation : GetStereoSeparationIgnoringMode();
}

// Tells whether both eyes are close enough to the device's culling view to share one culling pass.
// It reads the stored eye matrices without refreshing them, so implicit ones must be brought up to
// date through GetStereoViewMatrix first.
bool Camera::AreStereoViewMatricesWithinSingleCullTolerance()
{
    CameraVRDevice* vr = GetCameraVRInterface();
    if (vr == nullptr)
        return false;
    const float separation = GetStereoSeparationIgnoringMode();
    // Half the separation plus a millimetre-sized slack of 0.001, squared to match SqrMagnitude. A
    // separation of 0.064 gives 0.033 squared, about 0.00109: an eye offset of 0.032 passes and
    // 0.034 fails.
    const float limit = (separation * 0.5f + 0.001f) * (separation * 0.5f + 0.001f);
    const Matrix4x4f combined = vr->GetCullingViewMatrix(*this);
    Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The eye offset is divided by the transform's scale, so a scaled camera rig is held to the
    // same limit as an unscaled one.
    const Vector3f inverseScale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    for (int eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f& m = m_StereoViewMatrices[eye];
        // The upper 3x3 part must match to within 0.001 per element. The comparison is written as
        // not-less-than, so a NaN counts as a mismatch.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                if (!(std::fabs(m.Get(row, column) - combined.Get(row, column)) < 0.001f))
                    return false;
        const Vector3f offset(m.Get(0, 3) - combined.Get(0, 3), m.Get(1, 3) - combined.Get(1, 3), m.Get(2, 3) - combined.Get(2, 3));
        if (SqrMagnitude(Scale(offset, inverseScale)) > limit)
            return false;
    }
    return true;
}

// Pairs with SetMatrixState. The implicit flags travel with the matrices, so restoring also brings
// back which matrices were set explicitly; the per-eye stereo matrices are not part of this state.
void Camera::GetMatrixState(CameraMatrixState& out) const
{
    out.worldToCamera = m_WorldToCameraMatrix;
    out.projection = m_ProjectionMatrix;
    out.skyboxProjection = m_SkyboxProjectionMatrix;
    out.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    out.implicitProjection = m_ImplicitProjectionMatrix;
    out.implicitSkyboxProjection = m_ImplicitSkyboxProjectionMatrix;
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    SetDirty();
}

void Camera::SetLayerCullDistances(const float* distances)
{
    // The caller must supply 32 values, one per layer.
    for (int i = 0; i < 32; ++i)
        m_LayerCullDistances[i] = distances[i];
}

void Camera::GetLayerFarCullDistances(float offset, float* out) const
{
    // A stored distance of 0 means the layer uses the far plane. With a far plane of 1000 and an
    // offset of 5, a layer at 0 gets 1005 and a layer at 50 gets 55.
    for (int i = 0; i < 32; ++i)
        out[i] = (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip) + offset;
}

float Camera::GetShadowDistance() const
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : m_FarClip;
    // Shadows never reach past the far plane: a far plane of 100 with a quality distance of 150
    // gives 100. Without quality settings the far plane itself is used.
    return std::min(m_FarClip, shadowDistance);
}

bool Camera::AreShadowsEnabled() const
{
    QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || !GetGraphicsCaps().hasDepthTextures)
        return false;
    return quality->GetCurrent().shadows != 0 && quality->GetShadowDistance() > 0.0f;
}

// Negates the third row of a copy and inverts that, which equals the plain inverse with its third
// column negated. The inversion is affine, so projection matrices do not belong here. A matrix
// that cannot be inverted gives all zeros, which callers can meet.
Matrix4x4f InvertWithZFlip(const Matrix4x4f& matrix)
{
    Matrix4x4f flipped = matrix;
    for (int c = 0; c < 4; ++c)
        flipped.Get(2, c) = -flipped.Get(2, c);
    Matrix4x4f out;
    if (!flipped.InvertAffine(out))
        out.SetZero();
    return out;
}

// Without a screen manager the size is 0 by 0, so test it before dividing by it;
// GetCameraOrScreenPixelRect passes the same empty size on when it has no camera.
Vector2f GetScreenSizeAsFloats()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
}

Rectf GetCameraOrScreenPixelRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetScreenViewportRect();
    const Vector2f size = GetScreenSizeAsFloats();
    return Rectf(0.0f, 0.0f, size.x, size.y);
}
