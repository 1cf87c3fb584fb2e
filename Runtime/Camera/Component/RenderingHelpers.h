#pragma once
// Small geometric and device-state helpers of the camera code and the render loops: scoped
// save and restore of the device matrices, orthographic set-ups, frustum planes, projecting
// points between world and screen, and a scissored clear. The geometric helpers hold no state;
// the device helpers use the calling thread's device.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class GfxDevice;
class RenderTexture;
struct Plane;
struct ColorRGBAf;

// Saves the device's world, view and projection matrices; restores projection, view, then world
// when it goes out of scope, and the clip planes with them. Destroy it on the thread that made it.
class DeviceMatricesState
{
public:
    explicit DeviceMatricesState(GfxDevice& device);
    ~DeviceMatricesState();
    DeviceMatricesState(const DeviceMatricesState&) = delete;
    DeviceMatricesState& operator=(const DeviceMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class DeviceViewProjectionState
{
public:
    explicit DeviceViewProjectionState(GfxDevice& device);
    ~DeviceViewProjectionState();
    DeviceViewProjectionState(const DeviceViewProjectionState&) = delete;
    DeviceViewProjectionState& operator=(const DeviceViewProjectionState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The six planes of the device's projection (as prepared for the device) times its view go into
// its built-in camera clip planes, marked changed.
void UpdateFrustumPlanes(GfxDevice& device);
// Orthographic projection over the rectangle (near -1, far 100); optionally an identity view.
void LoadPixelOrtho(GfxDevice& device, const Rectf& rect, bool resetView);
// Viewport and pixel-space orthographic set-up over a display's rectangle.
void SetupDisplayPixelRendering(int display);
void SetViewportFromRect(const Rectf& rect);
// The camera's pixel rectangle on its render target; for no camera the whole screen (0, 0, screen
// width, screen height), empty without a screen.
Rectf GetCameraScreenRect(const Camera* camera);
inline Rectf PixelRectToRectf(const RectInt& rect) { return Rectf(float(rect.x), float(rect.y), float(rect.width), float(rect.height)); }

// Six inward planes of a world-to-clip matrix: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes);
// The same; a far plane whose normal vanishes comes out as the zero plane.
void ExtractProjectionPlanesRobustFar(const Matrix4x4f& matrix, Plane* planes);
Plane ExtractNearPlane(const Matrix4x4f& matrix);

// World point to screen point; z is the distance in front of the camera. False (and zeros) when
// the point projects to w = 0.
// The smallest far clip distance a near clip distance allows: near + gap, or the next float above
// near where the gap is lost in rounding (a huge near), so that far always lies beyond near.
float SmallestFarClip(float nearClip, float gap);

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out);
// Screen point with a depth back to the world point at that distance in front of the camera.
bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out);

// Clears part of the current render target (flags as the device's clear flags). The rectangle is
// moved to the origin only when asked: a stereo eye drawn into a texture of one eye.
void ClearWithScissor(uint32_t clearFlags, const ColorRGBAf& color, const Rectf& rect, bool fromTargetOrigin = false);

// Whether the camera's current render is a stereo eye drawn from the origin of its target: a target
// of one eye. A double-wide eye texture holds both eyes, and the eye's rectangle lies in its half.
bool StereoEyeDrawsFromTargetOrigin(const Camera& camera);

// A VR eye texture that holds both eyes side by side (each eye pass draws into its own half),
// rather than one eye or one eye per array slice.
bool IsDoubleWideEyeTexture(const RenderTexture* texture);
