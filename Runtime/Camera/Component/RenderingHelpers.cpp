/*
 * Derives frustum planes and point projections from the rows of 4x4 matrices, and sets up or
 * restores matrices, viewport, scissor and clip planes on the graphics device. Points are
 * multiplied as column vectors with an implied w of 1, so row 3 of a world-to-clip matrix yields
 * w. The two scope classes capture matrices on construction, put them back on destruction and then
 * call UpdateFrustumPlanes, which reads the device's matrices and so has to follow any change to
 * them. That function keeps its last result per thread; the projection helpers work from their
 * arguments alone.
 */
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

float RowDot(const Matrix4x4f& m, int row, const Vector3f& p)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
}

// Row 3 plus sign times another row, normalised by its normal's length.
Plane PlaneFromRows(const Matrix4x4f& m, int row, float sign)
{
    // Clip space is inside where -w <= x <= w, which gives w + x >= 0 for one side and w - x >= 0
    // for the other. With an identity matrix, row 0 and sign 1, the normal is (1, 0, 0) and the
    // distance 1, so x >= -1 is inside.
    Vector3f normal(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1), m.Get(3, 2) + sign * m.Get(row, 2));
    float distance = m.Get(3, 3) + sign * m.Get(row, 3);
    // The normal must not vanish here; the robust variant works out its far plane separately for
    // that reason.
    const float inverseLength = 1.0f / Magnitude(normal);
    return Plane(normal * inverseLength, distance * inverseLength);
}

// The planes of the last device projection and view asked for, kept with their bits: a scope
// that puts a camera's matrices back (around every light quad) asks again for the planes it had.
struct FrustumPlanesOfMatrices
{
    Matrix4x4f projection;
    Matrix4x4f view;
    Plane planes[6];
    bool valid = false;
};
// One per thread, so no lock is needed. The key is the two matrices and not the device, which is
// enough because the planes depend on nothing else.
thread_local FrustumPlanesOfMatrices t_LastFrustumPlanes;

// The distance of p in front of the camera described by cameraToWorld (its +z points back).
float DistanceInFront(const Vector3f& p, const Matrix4x4f& cameraToWorld)
{
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    const Vector3f axis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    // With an identity camera and p = (0, 0, -5) the dot product is -5 and the result 5; points
    // behind come out negative. The axis must have unit length for this to be a true distance.
    return -Dot(p - position, axis);
}
}

DeviceMatricesState::DeviceMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatricesState::~DeviceMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Has to come last, since it reads the projection and view back from the device.
    UpdateFrustumPlanes(m_Device);
}

DeviceViewProjectionState::DeviceViewProjectionState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjectionState::~DeviceViewProjectionState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateFrustumPlanes(m_Device);
}

void UpdateFrustumPlanes(GfxDevice& device)
{
    const Matrix4x4f& projection = device.GetDeviceProjectionMatrix();
    const Matrix4x4f& view = device.GetViewMatrix();
    FrustumPlanesOfMatrices& last = t_LastFrustumPlanes;
    // Comparing bits can miss on 0 against -0, which costs a recomputation but cannot reuse planes
    // of different matrices.
    if (!last.valid || std::memcmp(last.projection.m_Data, projection.m_Data, sizeof(projection.m_Data)) != 0 ||
        std::memcmp(last.view.m_Data, view.m_Data, sizeof(view.m_Data)) != 0)
    {
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(projection, view, viewProjection);
        ExtractProjectionPlanes(viewProjection, last.planes);
        last.projection = projection;
        last.view = view;
        last.valid = true;
    }
    const Plane* planes = last.planes;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
    {
        // Written even when the planes were reused, because the cache does not know what this
        // device's parameters hold. The six indices from kShaderVecCameraWorldClipPlanes0 on must
        // be consecutive.
        float* v = builtins.GetVector(kShaderVecCameraWorldClipPlanes0 + i);
        v[0] = planes[i].normal.x;
        v[1] = planes[i].normal.y;
        v[2] = planes[i].normal.z;
        v[3] = planes[i].distance;
    }
    builtins.changed = 1;
}

void LoadPixelOrtho(GfxDevice& device, const Rectf& rect, bool resetView)
{
    Matrix4x4f ortho;
    // A rectangle at (100, 50) of 800 by 600 spans x 100 to 900 and y 50 to 650, so one unit is
    // one pixel under a viewport of the same rectangle.
    ortho.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    if (resetView)
        device.SetViewMatrix(IdentityMatrix());
}

void SetupDisplayPixelRendering(int display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    const Rectf rect = screen != nullptr ? screen->GetDisplayRect(display) : Rectf();
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectToPixelRect(rect));
    LoadPixelOrtho(device, rect, true);
}

void SetViewportFromRect(const Rectf& rect)
{
    GetGfxDevice().SetViewport(RectToPixelRect(rect));
}

Rectf GetCameraScreenRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetScreenViewportRect();
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())) : Rectf();
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes)
{
    // Each row gives two planes, plus sign first: i = 3 takes row 1 with a minus, the top plane,
    // and i = 4 takes row 2 with a plus, the near plane.
    for (int i = 0; i < 6; ++i)
        planes[i] = PlaneFromRows(m, i / 2, (i & 1) == 0 ? 1.0f : -1.0f);
}

void ExtractProjectionPlanesRobustFar(const Matrix4x4f& m, Plane* planes)
{
    for (int i = 0; i < 5; ++i)
        planes[i] = PlaneFromRows(m, i / 2, (i & 1) == 0 ? 1.0f : -1.0f);
    // With an infinitely distant far plane rows 2 and 3 can share their first three entries, as in
    // (0, 0, -1, -2n) and (0, 0, -1, 0). The normal is then zero and normalising it would divide
    // by zero.
    Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    const float distance = m.Get(3, 3) - m.Get(2, 3);
    float inverseLength = 0.0f;
    const Vector3f unit = NormalizeWithInverseLength(normal, 1e-16f, inverseLength);
    // The zero plane gives distance 0 for every point, so a test that rejects negative distances
    // rejects nothing by it.
    planes[5] = inverseLength == 0.0f ? Plane(0.0f, 0.0f, 0.0f, 0.0f) : Plane(unit, distance * inverseLength);
}

Plane ExtractNearPlane(const Matrix4x4f& m)
{
    return PlaneFromRows(m, 2, 1.0f);
}

float SmallestFarClip(float nearClip, float gap)
{
    const float farClip = nearClip + gap;
    // For near 5 and gap 0.01 the sum 5.01 is used. At near 1000000 floats lie 0.0625 apart, so
    // adding 0.01 changes nothing and the next float, 1000000.0625, is returned.
    return farClip > nearClip ? farClip : std::nextafter(nearClip, HUGE_VALF);
}

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out)
{
    const float w = RowDot(worldToClip, 3, p);
    // Only w close to zero is refused. A point behind a perspective camera has a negative w and
    // still succeeds, with a negative out.z to tell it apart.
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float invW = 1.0f / w;
    // Maps -1..1 onto the viewport: 0.5 in a viewport at x 100 and 800 wide gives 100 + 1.5 * 400
    // = 700.
    out.x = float(viewport.x) + (RowDot(worldToClip, 0, p) * invW + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (RowDot(worldToClip, 1, p) * invW + 1.0f) * float(viewport.height) * 0.5f;
    out.z = DistanceInFront(p, cameraToWorld);
    return true;
}

bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out)
{
    // Set before the checks so that both early returns leave zeros.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    // Undoes the viewport mapping, 700 going back to 0.5 in the example of CameraProject. The
    // depth 0.95 merely picks some point on the line through the screen point; the steps below
    // move it to the wanted distance. Width and height must not be zero.
    const Vector3f ndc((point.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f,
                       (point.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f, 0.95f);
    const float w = RowDot(clipToWorld, 3, ndc);
    if (std::fabs(w) <= 1e-7f)
        return false;
    const Vector3f q = Vector3f(RowDot(clipToWorld, 0, ndc), RowDot(clipToWorld, 1, ndc), RowDot(clipToWorld, 2, ndc)) * (1.0f / w);
    const float d = DistanceInFront(q, cameraToWorld);
    if (std::fabs(d) < 1e-6f)
        return false;
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // Orthographic lines are parallel, so q slides along the view direction: from d = 3 to a
    // wanted 10 it moves 7. Perspective lines meet at the camera, so the offset from it is scaled:
    // from d = 50 to 10 it shrinks to a fifth.
    if (orthographic)
    {
        const Vector3f viewDirection(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
        out = q + viewDirection * (point.z - d);
    }
    else
        out = position + (q - position) * (point.z / d);
    return true;
}

void ClearWithScissor(uint32_t clearFlags, const ColorRGBAf& color, const Rectf& rect, bool fromTargetOrigin)
{
    Rectf scissor = rect;
    // Only the position changes; the size stays that of the given rectangle.
    if (fromTargetOrigin)
        scissor.x = scissor.y = 0.0f;
    GfxDevice& device = GetGfxDevice();
    device.SetScissorRect(RectToPixelRect(scissor));
    const float colorValues[4] = {color.r, color.g, color.b, color.a};
    device.Clear(clearFlags, colorValues, 1.0f, 0);
    // Leaves the scissor off, whatever it was before the call.
    device.DisableScissor();
}

bool StereoEyeDrawsFromTargetOrigin(const Camera& camera)
{
    // A stereo camera without a target texture also gives true, because a null texture is not
    // double-wide.
    return camera.GetStereoEnabled() && !IsDoubleWideEyeTexture(camera.GetCurrentTargetTexture());
}

bool IsDoubleWideEyeTexture(const RenderTexture* texture)
{
    // The VR usage of an eye texture is the number of eyes it holds; an array keeps them in slices.
    return texture != nullptr && (texture->GetFlags() & kRTFlagEyeTexture) != 0 && texture->GetVRUsage() == 2 &&
           texture->GetDimension() == kTexDim2D;
}
