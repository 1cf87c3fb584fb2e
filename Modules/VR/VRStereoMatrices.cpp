// Each eye's view and projection, one frustum enclosing both eyes for culling, the eye viewport
// inside the eye texture and the eye aspect. A provider may supply the projection or the culling
// matrices; otherwise they come from the camera's field of view, clip planes, stereo separation
// and convergence, and from the field-of-view zoom.
#include "Modules/VR/VRDevice.h"

#include <cmath>
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Projection.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const float kZoomTolerance = 1e-6f;
const float kPi = 3.1415927f;
const int32_t kCentreEye = 2;

float HalfAngleTangent(float fovDegrees)
{
    return std::tan(fovDegrees * 0.5f / 360.0f * 2.0f * kPi);
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m_Data[i]))
            return false;
    return true;
}

// The camera's world-to-camera matrix from its Transform (view space looks down -z). The camera's
// own matrix is not used: during an eye pass it holds the previous eye's view.
Matrix4x4f CameraViewFromTransform(Camera& camera)
{
    Matrix4x4f view;
    Transform* transform = CameraTransform(camera);
    if (transform != nullptr)
        view = transform->GetWorldToLocalMatrixNoScale();
    else
        view.SetIdentity();
    for (int c = 0; c < 4; ++c)
        view.Get(2, c) = -view.Get(2, c);
    return view;
}

} // namespace

void ApplyFieldOfViewZoom(Matrix4x4f& projection, float zoom)
{
    FrustumExtents f = DecomposeProjection(projection);
    float* sides[4] = {&f.left, &f.right, &f.bottom, &f.top};
    for (float* side : sides)
        *side = std::tan(std::atan2(*side, f.zNear) / zoom) * f.zNear;
    projection.SetFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
}

Rectf VRDevice::GetEyeViewport(const Rectf& rect, int32_t eye, bool fullWidth, int32_t layout) const
{
    Rectf r = m_Callbacks.providesEyeViewport != 0
                  ? Rectf(m_Callbacks.eyeViewport[0], m_Callbacks.eyeViewport[1], m_Callbacks.eyeViewport[2], m_Callbacks.eyeViewport[3])
                  : Rectf(rect.x * m_ViewportScale, rect.y * m_ViewportScale, rect.width * m_ViewportScale, rect.height * m_ViewportScale);
    // Side by side in one target: the double-wide layout, or a device that neither renders into
    // the window's eye back buffers nor gives eye textures.
    const bool sideBySide = layout == 2 || (!m_Definition->rendersToGameWindow && m_Callbacks.eyeTextureDescription.textureCount == 0);
    if (sideBySide && !fullWidth)
    {
        r.x = r.x * 0.5f + float(eye) * 0.5f;
        r.width = r.width * 0.5f;
    }
    return r;
}

float VRDevice::GetAspectRatio(const Rectf& viewport, int32_t eye, bool fullWidth) const
{
    if (m_Rendering && m_Callbacks.providesAspectRatio != 0)
        return m_Callbacks.aspectRatio;
    const Rectf r = GetEyeViewport(viewport, eye, fullWidth, EyeTextureLayout());
    return (float(GetEyeTextureWidth()) * r.width) / (float(GetEyeTextureHeight()) * r.height);
}

void VRDevice::ComputeStereoProjection(Camera& camera, int32_t eye, Matrix4x4f& out, float nearOffset, float farOffset)
{
    const float zNear = camera.GetNear() + nearOffset;
    const float zFar = camera.GetFar() + farOffset;
    if (m_Callbacks.getProjection != nullptr && m_Callbacks.getProjection(eye, out.m_Data, zNear, zFar))
        return;
    const float fov = ProvidesFieldOfView() ? GetFieldOfView() : camera.GetFov();
    const float aspect = GetAspectRatio(camera.GetNormalizedViewportRect(), eye, false);
    const float top = zNear * HalfAngleTangent(fov);
    const float bottom = -top;
    float right = top * aspect;
    float left = -right;
    if (eye == 0 || eye == 1)
    {
        const float k = eye == 0 ? -0.5f : 0.5f;
        const float shift = k * camera.GetStereoSeparation() * zNear / camera.GetStereoConvergence();
        left -= shift;
        right -= shift;
    }
    out.SetFrustum(left, right, bottom, top, zNear, zFar);
}

void VRDevice::GetStereoProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    Matrix4x4f projection;
    ComputeStereoProjection(camera, eye, projection, 0.0f, 0.0f);
    if (std::fabs(m_FieldOfViewZoom - 1.0f) > kZoomTolerance)
        ApplyFieldOfViewZoom(projection, m_FieldOfViewZoom);
    // A zero or NaN field of view, separation or near plane gives a matrix no camera can use: that
    // frame keeps the camera's own projection.
    if (!IsFiniteMatrix(projection))
    {
        if (!m_WarnedBadStereoValues)
            WarningString("VRDevice: the stereo projection is not finite (check the field of view, eye separation and near plane); the camera's own projection is used.");
        m_WarnedBadStereoValues = true;
        out = camera.GetProjectionMatrix();
        return;
    }
    out = projection;
}

// The view of a tracked eye: its pose relative to the centre eye, carried by the camera's Transform
// (which the head pose moves); false when the device reports no such eye.
bool VRDevice::GetTrackedEyeView(Matrix4x4f& out, Camera& camera, int32_t eye) const
{
    Vector3f position;
    Quaternionf rotation;
    if (m_TrackingNodes == nullptr || !m_TrackingNodes->GetEyePoseInCentreFrame(eye, position, rotation))
        return false;
    if (Transform* transform = CameraTransform(camera))
    {
        position = transform->TransformPoint(position);
        rotation = transform->GetRotation() * rotation;
    }
    Matrix4x4f view;
    view.SetTRInverse(position, rotation);
    for (int c = 0; c < 4; ++c)
        view.Get(2, c) = -view.Get(2, c);
    if (!IsFiniteMatrix(view))
        return false;
    out = view;
    return true;
}

bool VRDevice::HasTrackedEyes() const
{
    Vector3f position;
    Quaternionf rotation;
    return m_TrackingNodes != nullptr && m_TrackingNodes->GetEyePoseInCentreFrame(0, position, rotation) &&
           m_TrackingNodes->GetEyePoseInCentreFrame(1, position, rotation);
}

void VRDevice::GetStereoViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    if ((eye == 0 || eye == 1) && GetTrackedEyeView(out, camera, eye))
        return;
    // Without tracked eyes each eye sits half the camera's separation to its side.
    Matrix4x4f view = CameraViewFromTransform(camera);
    if (eye == 0 || eye == 1)
    {
        float x = eye == 0 ? -0.5f : 0.5f;
        if (m_Callbacks.swapEyeOffset != 0)
            x = -x;
        // The eye moves along the camera's own x axis: the offset is applied in view space, so a
        // turned camera keeps its eyes side by side.
        const float offset = -x * camera.GetStereoSeparation();
        if (std::isfinite(offset))
            view.Get(0, 3) += offset;
        else if (!m_WarnedBadStereoValues)
        {
            WarningString("VRDevice: the eye separation is not finite; the camera's own view is used.");
            m_WarnedBadStereoValues = true;
        }
    }
    out = view;
}

void VRDevice::GetStereoCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection, float& outSeparation)
{
    GetStereoViewMatrix(outView, camera, kCentreEye);
    const float separation = HasTrackedEyes() ? m_TrackingNodes->GetEyeSeparation() : camera.GetStereoSeparation();
    outSeparation = separation;
    if (m_Callbacks.getCullingMatrices != nullptr && m_Callbacks.getCullingMatrices(outView.m_Data, outProjection.m_Data, separation))
        return;
    // One frustum from behind the centre eye encloses both eyes' frusta.
    const float d = (separation * 0.5f) / HalfAngleTangent(camera.GetFov());
    Transform* transform = CameraTransform(camera);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f b(d * scale.x, d * scale.y, d * scale.z);
    const Vector3f back(-b.x * outView[2], -b.y * outView[6], -b.z * outView[10]);
    Matrix4x4f view = outView;
    view.Translate(back);
    Matrix4x4f projection;
    // The frustum moves back by the length of the step taken, d for an unscaled camera.
    const float distance = Magnitude(back);
    ComputeStereoProjection(camera, kCentreEye, projection, distance, distance);
    if (std::fabs(m_FieldOfViewZoom - 1.0f) > kZoomTolerance)
        ApplyFieldOfViewZoom(projection, m_FieldOfViewZoom);
    if (!IsFiniteMatrix(view) || !IsFiniteMatrix(projection))
    {
        if (!m_WarnedBadStereoValues)
            WarningString("VRDevice: the stereo culling matrices are not finite (check the field of view, eye separation and near plane); the camera's own matrices are used.");
        m_WarnedBadStereoValues = true;
        outProjection = camera.GetProjectionMatrix();
        return;
    }
    outView = view;
    outProjection = projection;
}
