// The camera's geometry: view and projection matrices, aspect and field of view, pixel
// rectangles, conversions between screen, viewport and world, frustum planes and corners, and the
// view-projections kept for motion vectors.
#include <algorithm>
#include <cmath>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Row r of m applied to (p, w).
float ProjectionRow(const Matrix4x4f& m, int r, float x, float y, float z, float w)
{
    // Row 3 gives the homogeneous w, by which callers divide the results of rows 0 to 2.
    return m.Get(r, 0) * x + m.Get(r, 1) * y + m.Get(r, 2) * z + m.Get(r, 3) * w;
}

// Columns 0 to 2 of a camera-to-world matrix are the camera's axes in world space and column 3 is
// its position. The bottom row is left out.
Vector3f AxisOf(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
}

// ---- matrices ----

void Camera::CalculateWorldToCameraMatrix(Matrix4x4f& out) const
{
    // Scale is left out so that the view stays a rotation and a translation, which the short
    // inverse in GetCameraToWorldFromView depends on. With the flip below, a point 5 units ahead
    // on the transform's +z gets view z -5.
    Transform* transform = GetTransformPtr();
    if (transform != nullptr)
        out = transform->GetWorldToLocalMatrixNoScale();
    else
        out.SetIdentity();
    // View space looks down -z.
    for (int c = 0; c < 4; ++c)
        out.Get(2, c) = -out.Get(2, c);
}

// An implicit view is rebuilt on every call, with no dirty flag, so it follows the transform. The
// reference points at the member, and a later call can change what it shows.
const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCameraMatrix)
        CalculateWorldToCameraMatrix(m_WorldToCameraMatrix);
    return m_WorldToCameraMatrix;
}

// The matrix stays in force, whatever the transform does, until ResetWorldToCameraMatrix.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_ImplicitWorldToCameraMatrix = false;
    m_WorldToCameraMatrix = matrix;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

void Camera::GetCameraToWorldMatrix(Matrix4x4f& out)
{
    out = m_ViewInverses.InverseOf(GetWorldToCameraMatrix());
}

// The view passed in must be this camera's current one, since the implicit flag, and not the
// matrix, decides which way it is inverted.
void Camera::GetCameraToWorldFromView(const Matrix4x4f& view, Matrix4x4f& out) const
{
    if (!m_ImplicitWorldToCameraMatrix)
    {
        (void)view.InvertGeneral(out);
        return;
    }
    // An implicit view is a rotation (with the z flip) and a translation: its inverse is the
    // transposed rotation, with no general inversion.
    out.SetIdentity();
    // The translation is minus the transposed rotation applied to the view's translation. For an
    // unrotated camera at z = 10 the view's row 2 is (0, 0, -1, 10), and the result is -(-1 * 10)
    // = 10, the camera's position again.
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = view.Get(c, r);
        out.Get(r, 3) = -(view.Get(0, r) * view.Get(0, 3) + view.Get(1, r) * view.Get(1, 3) + view.Get(2, r) * view.Get(2, 3));
    }
}

void Camera::GetImplicitProjectionMatrix(float zNear, Matrix4x4f& out)
{
    // GetFov can replace the stored field of view with the VR device's. An orthographic projection
    // does not use the angle, so it reads the field directly and avoids that side effect.
    CalculateProjectionMatrix(zNear, m_FarClip, m_Orthographic ? m_FieldOfView : GetFov(), m_Aspect, out);
}

// The implicit projection is built on demand and kept until it is marked dirty again. An explicit
// matrix is returned as it is, even while the dirty flag is set.
const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_ImplicitProjectionMatrix && m_DirtyProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    // Without an oblique near plane it serves the skybox as well.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_SkyboxProjectionMatrix = matrix;
        m_ImplicitSkyboxProjectionMatrix = false;
    }
}

// The stored matrices still hold the explicit values at this point, so clearing the override is
// not enough: without the dirty mark the getters would go on returning them.
void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    m_ImplicitSkyboxProjectionMatrix = true;
    SetDirty();
}

void Camera::CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const
{
    // The orthographic branch takes its width from m_Aspect and ignores the aspect and fieldOfView
    // arguments. With size 5 and aspect 2 it spans -10 to 10 across and -5 to 5 up.
    if (m_Orthographic)
        out.SetOrtho(-m_Aspect * m_OrthographicSize, m_Aspect * m_OrthographicSize, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    else
        out.SetPerspective(fieldOfView, aspect, zNear, zFar);
}

void Camera::CalculateProjectionMatrixWithNear(float zNear, Matrix4x4f& out)
{
    GetImplicitProjectionMatrix(zNear, out);
}

// The cached matrix is built with the camera's own near plane, and the requested one is applied to
// the copy in out. Calls with different zNear values therefore share one cache.
void Camera::GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out)
{
    if (m_ImplicitSkyboxProjectionMatrix && m_DirtySkyboxProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_SkyboxProjectionMatrix);
        m_DirtySkyboxProjectionMatrix = false;
    }
    out = m_SkyboxProjectionMatrix;
    // The depth adjustment has to start from the near plane already in the matrix, so an explicit
    // matrix has its near plane read back and an implicit one uses m_NearClip.
    const float builtNear = m_ImplicitSkyboxProjectionMatrix ? m_NearClip : GetProjectionNear();
    out.AdjustDepthRange(builtNear, zNear, m_FarClip);
}

// The product is recomputed on every call. As a side effect m_WorldToCameraMatrix is brought up to
// date, which the screen conversions below rely on.
const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    MultiplyMatrices4x4(GetProjectionMatrix(), view, m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out)
{
    (void)GetWorldToClipMatrix().InvertGeneral(out);
}

// While implicit, culling follows the view and projection; a matrix set by SetCullingMatrix stays
// fixed when the camera moves.
const Matrix4x4f& Camera::GetCullingMatrix()
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_ImplicitCullingMatrix = true;
}

// Falls back to the ordinary projection when none was set. The one set below stays until
// ResetMotionVectorMatrices drops it.
const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return m_HasNonJitteredProjectionMatrix ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    m_HasNonJitteredProjectionMatrix = true;
}

namespace
{
// A symmetric, non-oblique projection gives its planes back; others do not.
bool IsPlainProjection(const Matrix4x4f& m)
{
    // Terms (0, 2) and (1, 2) are nonzero for an off-centre frustum, and (2, 0) and (2, 1) for an
    // oblique near plane.
    return m.Get(0, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 0) == 0.0f && m.Get(1, 2) == 0.0f && m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f;
}
}

float Camera::GetProjectionNear()
{
    if (m_ImplicitProjectionMatrix)
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (!IsPlainProjection(m))
        return m_NearClip;
    // The near clip plane is row 3 plus row 2, and its distance is the constant term over the
    // normal's length. With row 2 = (0, 0, -2, -3) and row 3 = (0, 0, -1, 0) the normal is (0, 0,
    // -3) and the constant -3, which gives 3 / 3 = 1.
    const Vector3f normal(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    return -(m.Get(2, 3) + m.Get(3, 3)) / Magnitude(normal);
}

float Camera::GetProjectionFar()
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (!IsPlainProjection(m))
        return m_FarClip;
    // The far clip plane is row 3 minus row 2. The same example matrix gives the normal (0, 0, 1)
    // and the constant 3, so the far distance is 3.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

// Takes the planes from the matrix, then usually replaces near (4) and far (5) with planes square
// to the camera's axis. In both cases baseFarDistance is the far plane's distance without
// farDistance, so a caller can place a far plane at another range by adding that range to it.
void Camera::CalculateFrustumPlanes(const Matrix4x4f& worldToClip, Plane* planes, float& baseFarDistance, bool useCameraAxis, float farDistance)
{
    ExtractProjectionPlanes(worldToClip, planes);
    if (!m_ImplicitWorldToCameraMatrix && !useCameraAxis)
    {
        // An explicit view keeps the matrix's own near and far planes unless the caller asks for
        // the camera axis.
        baseFarDistance = planes[5].distance - farDistance;
        return;
    }
    GetWorldToCameraMatrix();
    Matrix4x4f cameraToWorld;
    GetCameraToWorldMatrix(cameraToWorld);
    // The view looks down -z, so this axis points backwards, away from what the camera sees.
    Vector3f axis = AxisOf(cameraToWorld, 2);
    const float length = Magnitude(axis);
    // A degenerate view would otherwise divide by a length near zero; it gets a zero axis instead.
    axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f position = GetPosition();
    const float along = Dot(axis, position);
    // For a camera at z = 10 looking along +z, with near 0.3 and far 100, the axis is (0, 0, -1)
    // and along is -10. The near plane gets distance -10.3, the far plane 110, and the base is 10.
    planes[4] = Plane(-axis, along - m_NearClip);
    planes[5] = Plane(axis, -along + farDistance);
    baseFarDistance = -along;
}

// Changes the matrix in place, so callers pass a copy and keep the cached projection in its
// device-independent form. Without a device the matrix stays as it is.
void Camera::ConvertToDeviceProjection(Matrix4x4f& projection) const
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLClipDepth, device.GetInvertProjectionMatrix());
}

// Starts the motion-vector history afresh: previous and current view-projections become equal, so
// the camera's own movement contributes no motion until one of them changes.
void Camera::ResetMotionVectorMatrices()
{
    Matrix4x4f projection = GetProjectionMatrix();
    ConvertToDeviceProjection(projection);
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), m_ViewProjectionMatrix);
    m_PreviousViewProjectionMatrix = m_ViewProjectionMatrix;
    if (GetStereoEnabled())
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f eyeProjection = GetStereoProjectionMatrix(eye);
            ConvertToDeviceProjection(eyeProjection);
            MultiplyMatrices4x4(eyeProjection, GetStereoViewMatrix(eye), m_StereoViewProjectionMatrices[eye]);
            m_PreviousStereoViewProjectionMatrices[eye] = m_StereoViewProjectionMatrices[eye];
        }
    }
    m_HasNonJitteredProjectionMatrix = false;
}

// Has to run before the current matrices are replaced for a new frame; afterwards the old ones
// would be lost and previous would equal current. Just the set in use, stereo or mono, moves on.
void Camera::UpdatePreviousViewProjectionMatrices()
{
    if (GetStereoEnabled())
    {
        m_PreviousStereoViewProjectionMatrices[0] = m_StereoViewProjectionMatrices[0];
        m_PreviousStereoViewProjectionMatrices[1] = m_StereoViewProjectionMatrices[1];
    }
    else
        m_PreviousViewProjectionMatrix = m_ViewProjectionMatrix;
}

void Camera::GetCameraRenderingParams(CameraRenderingParams& out)
{
    out.matView = GetWorldToCameraMatrix();
    out.matProj = GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    GetCameraToWorldMatrix(cameraToWorld);
    // The position is read from the inverse view and not from the transform, so it agrees with a
    // view matrix that was set explicitly.
    out.worldPosition = AxisOf(cameraToWorld, 3);
}

// ---- projection parameters ----

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    SetDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    UpdateImplicitAspect();
}

// Has to be called after anything that changes the viewport or the target size. An aspect set by
// SetAspect is left alone.
void Camera::UpdateImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    const Rectf rect = GetScreenViewportRect();
    // On a 1920 by 1080 target, a viewport of half the width gives 960 / 1080, about 0.89. An
    // empty height gives 1 and avoids the division by zero.
    m_Aspect = rect.height == 0.0f ? 1.0f : rect.width / rect.height;
    SetDirty();
}

// A game camera counts as driven only while the world is playing, a VR camera at other times too.
// Both need an active device and stereo enabled.
bool Camera::IsVRDriven() const
{
    CameraVRDevice* vr = GetCameraVRInterface();
    return vr != nullptr && vr->IsActive() && GetStereoEnabled() && ((m_CameraType == kCameraTypeGame && IsWorldPlaying()) || m_CameraType == kCameraTypeVR);
}

float Camera::GetFov()
{
    if (IsVRDriven() && GetCameraVRInterface()->ProvidesFieldOfView())
    {
        const float deviceValue = GetCameraVRInterface()->GetFieldOfView();
        // The comparison protects the saved value: once the device's angle has been taken over, a
        // repeated call with the same angle must not save it over the camera's own.
        if (deviceValue != m_FieldOfView)
        {
            m_SavedFieldOfView = m_FieldOfView;
            m_FieldOfView = deviceValue;
        }
    }
    return m_FieldOfView;
}

void Camera::SetFov(float fieldOfView)
{
    if (IsVRDriven())
    {
        WarningStringObject("Cannot set field of view on this camera while VR is enabled.", GetInstanceID());
        return;
    }
    m_FieldOfView = fieldOfView;
    SetDirty();
}

// Puts back the angle that GetFov set aside. The saved value is cleared afterwards, so a second
// call does nothing; while VR still drives the camera it is dropped with a warning.
void Camera::RestoreSavedFieldOfView()
{
    if (std::fabs(m_SavedFieldOfView) <= 1e-6f)
        return;
    if (IsVRDriven())
    {
        WarningStringObject("Cannot set field of view on this camera while VR is enabled.", GetInstanceID());
        m_SavedFieldOfView = 0.0f;
        return;
    }
    m_FieldOfView = m_SavedFieldOfView;
    SetDirty();
    m_SavedFieldOfView = 0.0f;
}

void Camera::SetNear(float distance)
{
    m_NearClip = distance;
    SetDirty();
}

void Camera::SetFar(float distance)
{
    m_FarClip = distance;
    SetDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    SetDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    SetDirty();
}

// Reads the fields directly, so taking the state does not pull in the VR device's field of view as
// GetFov could.
void Camera::GetProjectionState(CameraProjectionState& out) const
{
    out.renderingPath = m_RenderingPath;
    out.fieldOfView = m_FieldOfView;
    out.aspect = m_Aspect;
    out.implicitAspect = m_ImplicitAspect ? 1 : 0;
}

// Writes the fields directly: unlike SetFov it is not refused under VR, and the aspect is kept as
// given, even when implicit, until the next UpdateImplicitAspect.
void Camera::SetProjectionState(const CameraProjectionState& state)
{
    m_RenderingPath = state.renderingPath;
    m_FieldOfView = state.fieldOfView;
    m_Aspect = state.aspect;
    m_ImplicitAspect = state.implicitAspect != 0;
    SetDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateImplicitAspect();
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_TargetDisplay = display;
    UpdateImplicitAspect();
}

// ---- rectangles ----

void Camera::GetTargetSize(float& width, float& height) const
{
    // The first source that applies wins: the target texture, an explicit colour buffer, the VR
    // eye texture, a secondary display, then the main screen.
    if (RenderTexture* target = GetTargetTexture())
    {
        width = float(target->GetWidth());
        height = float(target->GetHeight());
        return;
    }
    // A back-buffer handle falls through, so the size comes from the eye texture, display or
    // screen below.
    if (RenderSurfaceHandle color = m_TargetColorBuffers[0]; color != nullptr && !color->backBuffer)
    {
        width = float(color->width);
        height = float(color->height);
        return;
    }
    CameraVRDevice* vr = GetCameraVRInterface();
    if (vr != nullptr && vr->IsActive() && GetStereoEnabled())
    {
        width = float(vr->GetEyeTextureWidth());
        height = float(vr->GetEyeTextureHeight());
        return;
    }
    ScreenManager* screen = GetScreenManagerPtr();
    if (m_TargetDisplay != 0 && screen != nullptr)
    {
        const Rectf display = screen->GetDisplayRect(m_TargetDisplay);
        // A display that reports an empty size falls back to the main screen's.
        if (display.width > 0.0f && display.height > 0.0f)
        {
            width = display.width;
            height = display.height;
            return;
        }
    }
    width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f, height = 0.0f;
    GetTargetSize(width, height);
    const Rectf& n = m_NormalizedViewPortRect;
    // The rectangle is clipped to the target. On a width of 1000, a normalized x of -0.1 and width
    // of 0.5 run from -100 to 400 and leave x = 0 and width 400. One wholly outside ends with size
    // 0, never a negative one.
    const float x0 = std::max(0.0f, n.x * width);
    const float y0 = std::max(0.0f, n.y * height);
    const float x1 = std::min(width, n.x * width + n.width * width);
    const float y1 = std::min(height, n.y * height + n.height * height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

Rectf Camera::GetRenderRectangle() const
{
    RenderTexture* current = m_CurrentTargetTexture;
    if (current == nullptr)
        return GetScreenViewportRect();
    // Both eyes side by side in one eye texture: the eye pass set the camera's rectangle to its eye's
    // part of the texture, so the rectangle is measured on the texture itself (the eye texture size
    // the screen viewport rect uses is one eye's).
    if (IsDoubleWideEyeTexture(current))
    {
        // On a texture 2000 wide, an eye with x = 0.5 and width 0.5 gets the pixels from 1000 to
        // 2000.
        const float width = float(current->GetWidth()), height = float(current->GetHeight());
        const Rectf& n = m_NormalizedViewPortRect;
        const float x0 = std::max(0.0f, n.x * width);
        const float y0 = std::max(0.0f, n.y * height);
        const float x1 = std::min(width, (n.x + n.width) * width);
        const float y1 = std::min(height, (n.y + n.height) * height);
        return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    // Eye textures: no plug-in of this player answers the rendering-extension query.
    if (current->GetVRUsage() != 0 && m_IsStereoPassActive)
        return GetScreenViewportRect();
    // A current target that is neither the camera's texture nor its first target buffer is covered
    // completely, because the normalized viewport applies to the camera's own target.
    if (current != GetTargetTexture() && current != m_TargetBufferTextures[0])
        return Rectf(0.0f, 0.0f, float(current->GetWidth()), float(current->GetHeight()));
    return GetScreenViewportRect();
}

int32_t Camera::GetPixelWidth() const
{
    return RectToPixelRect(GetScreenViewportRect()).width;
}

int32_t Camera::GetPixelHeight() const
{
    return RectToPixelRect(GetScreenViewportRect()).height;
}

void Camera::SetPixelRect(const Rectf& rect)
{
    float width = 0.0f, height = 0.0f;
    GetTargetSize(width, height);
    // On a 1000 by 500 target, the pixel rectangle (250, 0, 500, 500) becomes (0.25, 0, 0.5, 1).
    // Without a target size there is nothing to divide by, and a default rectangle is stored.
    if (width > 0.0f && height > 0.0f)
        m_NormalizedViewPortRect = Rectf(rect.x / width, rect.y / height, rect.width / width, rect.height / height);
    else
        m_NormalizedViewPortRect = Rectf();
    UpdateImplicitAspect();
}

// ---- conversions ----

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const Rectf r = GetScreenViewportRect();
    // With a viewport at (100, 50) of 800 by 600, the point (0.5, 0.5) becomes (500, 350). The
    // depth passes through unchanged.
    return Vector3f(p.x * r.width + r.x, p.y * r.height + r.y, p.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p)
{
    const RectInt viewport = RectToPixelRect(GetScreenViewportRect());
    Matrix4x4f clipToWorld, cameraToWorld;
    // This must come before m_WorldToCameraMatrix is read on the next line: it refreshes that
    // member, and a stale view would not match the clip matrix.
    GetClipToWorldMatrix(clipToWorld);
    GetCameraToWorldFromView(m_WorldToCameraMatrix, cameraToWorld);
    Vector3f out;
    (void)CameraUnProject(p, cameraToWorld, clipToWorld, viewport, out);
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p)
{
    return ScreenToWorldPoint(ViewportToScreenPoint(p));
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& p)
{
    const RectInt viewport = RectToPixelRect(GetScreenViewportRect());
    // Fetched before m_WorldToCameraMatrix is used below, for the same reason as in
    // ScreenToWorldPoint.
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    Matrix4x4f cameraToWorld;
    GetCameraToWorldFromView(m_WorldToCameraMatrix, cameraToWorld);
    Vector3f out;
    (void)CameraProject(p, cameraToWorld, worldToClip, viewport, out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p)
{
    const Vector3f screen = WorldToScreenPoint(p);
    const Vector3f viewport = ScreenToViewportPoint(screen);
    return Vector3f(viewport.x, viewport.y, screen.z);
}

// The ray starts on the near plane, not at the camera's position. If either point cannot be
// unprojected, it starts at the camera's position and points along world +z.
CameraRay Camera::ScreenPointToRay(float x, float y)
{
    const RectInt viewport = RectToPixelRect(GetScreenViewportRect());
    Matrix4x4f clipToWorld, cameraToWorld;
    GetClipToWorldMatrix(clipToWorld);
    GetCameraToWorldFromView(m_WorldToCameraMatrix, cameraToWorld);
    CameraRay ray;
    Vector3f farPoint;
    const bool nearOk = CameraUnProject(Vector3f(x, y, m_NearClip), cameraToWorld, clipToWorld, viewport, ray.origin);
    // The second point lies 1000 units deeper under the same pixel. Just the direction between the
    // two matters, as it is normalized below.
    const bool farOk = CameraUnProject(Vector3f(x, y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport, farPoint);
    if (!nearOk || !farOk)
    {
        ray.origin = AxisOf(cameraToWorld, 3);
        ray.direction = Vector3f(0.0f, 0.0f, 1.0f);
        return ray;
    }
    // Orthographic rays are parallel, so each takes the camera's forward axis, the negated z
    // column, whatever the pixel.
    if (m_Orthographic)
        ray.direction = Normalize(-AxisOf(cameraToWorld, 2));
    else
        ray.direction = Normalize(farPoint - ray.origin);
    return ray;
}

CameraRay Camera::ViewportPointToRay(float x, float y)
{
    // The depth of 0 has no effect, since the ray takes just x and y.
    const Vector3f screen = ViewportToScreenPoint(Vector3f(x, y, 0.0f));
    return ScreenPointToRay(screen.x, screen.y);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p)
{
    Vector3f out;
    ViewportToCameraPoints(&p, 1, &out);
    return out;
}

void Camera::ViewportToCameraPoints(const Vector3f* points, int count, Vector3f* out)
{
    // The inverse is fetched once for the whole batch, so converting many points in one call is
    // cheaper than one by one.
    const Matrix4x4f& inverse = InverseOfProjection(GetProjectionMatrix());
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        const float nx = 2.0f * p.x - 1.0f, ny = 2.0f * p.y - 1.0f, nz = 2.0f * (p.z - m_NearClip) / m_FarClip - 1.0f;
        const float w = ProjectionRow(inverse, 3, nx, ny, nz, 1.0f);
        // A w this close to zero has no usable quotient, so the point becomes the origin.
        // Otherwise x and y are unprojected and the input's depth is passed on as z.
        if (std::fabs(w) <= 1e-7f)
            out[i] = Vector3f(0.0f, 0.0f, 0.0f);
        else
            out[i] = Vector3f(ProjectionRow(inverse, 0, nx, ny, nz, 1.0f) / w, ProjectionRow(inverse, 1, nx, ny, nz, 1.0f) / w, p.z);
    }
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f* corners)
{
    const Matrix4x4f projection = eye == kCameraEyeMono ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye);
    const Matrix4x4f& inverse = InverseOfProjection(projection);
    // The corners run from the lower left to the upper left, upper right and lower right.
    const float us[4] = {viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width};
    const float vs[4] = {viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y};
    for (int i = 0; i < 4; ++i)
    {
        const float nx = 2.0f * us[i] - 1.0f, ny = 2.0f * vs[i] - 1.0f;
        // The depth 0.95 merely picks a point on each corner's line; the scaling below moves it to
        // the requested distance.
        const float w = ProjectionRow(inverse, 3, nx, ny, 0.95f, 1.0f);
        if (std::fabs(w) <= 1e-7f)
        {
            corners[i] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f c(ProjectionRow(inverse, 0, nx, ny, 0.95f, 1.0f) / w, ProjectionRow(inverse, 1, nx, ny, 0.95f, 1.0f) / w,
                   ProjectionRow(inverse, 2, nx, ny, 0.95f, 1.0f) / w);
        // View-space z is negative in front of the camera, hence the minus sign. A point (2, 1,
        // -4) with z = 8 is scaled by 2 and gives (4, 2, 8), so the corners carry a positive
        // depth.
        const float scale = z / -c.z;
        corners[i] = Vector3f(c.x * scale, c.y * scale, z);
    }
}

// Measures the viewport's lower edge in world units at the far distance, from the unprojected
// lower right and lower left corners.
float Camera::CalculateFarPlaneWorldSpaceLength()
{
    const Rectf r = GetScreenViewportRect();
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip)) - ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip)));
}

float Camera::CalculateNearPlaneWorldSpaceLength()
{
    const Rectf r = GetScreenViewportRect();
    return Magnitude(ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_NearClip)) - ScreenToWorldPoint(Vector3f(r.x, r.y, m_NearClip)));
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t Camera::CalculateRenderingPath()
{
    int32_t path = m_RenderingPath;
    if (path == kRenderingPathUseTier)
        path = GetActiveTierRenderingPath();
    // Just the two deferred paths have requirements to meet; others are returned unchecked.
    if (path != kRenderingPathLegacyDeferred && path != kRenderingPathDeferred)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == kRenderingPathLegacyDeferred ? caps.supportsLegacyDeferredPath : caps.supportsDeferredShadingPath;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // Deferred rendering falls back to forward without hardware support, for an orthographic
    // camera, or when row 2 of the projection shows an oblique near plane.
    if (!supported || m_Orthographic || projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return kRenderingPathForward;
    return path;
}
