// The device's answers and settings: capability queries, names, eye-texture sizes, render and
// viewport scales, boundary and tracking-space calls, and the provider's hooks that the device
// only forwards.
#include "Modules/VR/VRDevice.h"

#include <cmath>
#include <cstring>
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
// An absolute difference: the setters below treat a change no larger than this as no change and do
// not tell the provider.
const float kSettingTolerance = 1e-6f;
const float kDefaultEyeSeparation = 0.064f;
// Limits the second request to 65536 points of three floats, 786432 bytes.
const uint32_t kMaxBoundaryPoints = 1u << 16;

bool Same(float a, float b)
{
    return std::fabs(a - b) <= kSettingTolerance;
}

// A name field holds at most 64 characters and needs no terminator when it is full.
core::string NameFieldText(const char* field)
{
    return core::string(field, strnlen(field, 64));
}

// Asks with room for 64 points and, if the provider reports more, once more with the reported
// size. The caller's array is written only on success; a count of zero is a success that empties
// it.
bool QueryBoundaryGeometry(const VRDeviceCallbacks& callbacks, VRBoundaryPoints* points, int32_t kind)
{
    if (points == nullptr || callbacks.tryGetBoundaryGeometry == nullptr)
        return false;
    uint32_t count = 0;
    dynamic_array<float> coordinates(kMemTempAlloc);
    coordinates.resize_uninitialized(3 * 64);
    if (!callbacks.tryGetBoundaryGeometry(kind, coordinates.data(), 64, &count))
        return false;
    // A count no play area has is refused rather than sized into memory.
    if (count > kMaxBoundaryPoints)
        return false;
    if (count > 64)
    {
        // The provider told its full count: ask once more with room for all of it.
        coordinates.resize_uninitialized(size_t(count) * 3);
        // The second call overwrites count, so the size of the buffer is kept apart. With 100
        // points reported, the buffer becomes 300 floats, and an answer above 100 is refused
        // because it would be read past the end.
        const uint32_t capacity = count;
        if (!callbacks.tryGetBoundaryGeometry(kind, coordinates.data(), capacity, &count) || count > capacity)
            return false;
    }
    points->resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        (*points)[i] = Vector3f(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);
    return true;
}
} // namespace

// The missing flag describes the latest call only. It is set both when the definition has no
// function and when the function returns null.
void* VRDevice::GetGraphicsDeviceData(int32_t renderer)
{
    m_GraphicsDataMissing = false;
    void* data = m_Definition->prepareGraphicsDevice != nullptr ? m_Definition->prepareGraphicsDevice(renderer) : nullptr;
    if (data == nullptr)
        m_GraphicsDataMissing = true;
    return data;
}

float VRDevice::GetEyeSeparation() const
{
    return m_TrackingNodes != nullptr ? m_TrackingNodes->GetEyeSeparation() : kDefaultEyeSeparation;
}

// The provider's width is scaled and rounded to the nearest whole number, halves upwards: 1001 at
// scale 0.5 is 500.5 and gives 501. A provider width of zero falls back to the screen width, to
// which the render scale is not applied; without a screen manager the result is 0.
int32_t VRDevice::GetEyeTextureWidth() const
{
    const uint32_t width = m_Callbacks.eyeTextureDescription.width;
    if (width != 0)
        return int32_t(std::floor(float(width) * m_RenderScale + 0.5f));
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? int32_t(std::floor(float(screen->GetWidth()) + 0.5f)) : 0;
}

// Follows the rule of the width but decides on its own field, so one dimension can come from the
// provider and the other from the screen.
int32_t VRDevice::GetEyeTextureHeight() const
{
    const uint32_t height = m_Callbacks.eyeTextureDescription.height;
    if (height != 0)
        return int32_t(std::floor(float(height) * m_RenderScale + 0.5f));
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? int32_t(std::floor(float(screen->GetHeight()) + 0.5f)) : 0;
}

// A bit test: either layout bit is enough, whatever other bits are set.
bool VRDevice::UsesSinglePassLayout() const
{
    return (EyeTextureLayout() & (kVRLayoutDoubleWide | kVRLayoutArray)) != 0;
}

// The pose is filed under the Transform's instance ID, so RestoreCameraTransformPose finds it only
// while the camera resolves to the same Transform. Without tracking nodes or a Transform both do
// nothing.
void VRDevice::SaveCameraTransformPose(Camera& camera)
{
    if (m_TrackingNodes != nullptr && CameraTransform(camera) != nullptr)
        m_TrackingNodes->SavePose(CameraTransform(camera)->GetInstanceID());
}

void VRDevice::RestoreCameraTransformPose(Camera& camera)
{
    if (m_TrackingNodes != nullptr && CameraTransform(camera) != nullptr)
        m_TrackingNodes->RestorePose(CameraTransform(camera)->GetInstanceID());
}

// Which container this refers to depends on whether tracking nodes exist at the time of the call,
// so fetch it anew instead of keeping the reference.
VRTrackingObservers& VRDevice::GetTrackingObservers()
{
    return m_TrackingNodes != nullptr ? m_TrackingNodes->GetTrackingObservers() : m_TrackingObservers;
}

// The player setting is enough by itself; when it is off or there are no settings, a resolvable
// splash image still turns the splash on.
bool VRDevice::ShouldShowSplash() const
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->GetSplashScreenSettings().m_ShowTovanSplashScreen)
        return true;
    return ResolveVRSplashImage() != nullptr;
}

// Does nothing while a splash exists, so repeated calls do not leak or restart one.
void VRDevice::ShowSplash()
{
    if (m_Splash != nullptr)
        return;
    VRSplashSettings settings;
    // The definition's flag has the opposite sense: set means the splash does not follow the head.
    settings.followHead = m_Definition->splashFollowsHeadOff ? 0 : 1;
    m_Splash = TOVAN_NEW(VRSplashScreen, kMemVR)(settings);
}

// A splash keeps the device awake, and the provider is not even asked while one exists.
bool VRDevice::ShouldSleep() const
{
    return m_Splash == nullptr && m_Callbacks.shouldSleep != nullptr && m_Callbacks.shouldSleep();
}

// Returns 0 without calling the provider when the device is not rendering, so 0 does not tell a
// missing hook from a hook that answered 0.
int32_t VRDevice::CallSplashHook(void* texture, const float* position, const float* size)
{
    return m_Rendering && m_Callbacks.splashHook != nullptr ? m_Callbacks.splashHook(texture, position, size) : 0;
}

void VRDevice::NotifySplashFinished()
{
    if (m_Rendering && m_Callbacks.splashFinished != nullptr)
        m_Callbacks.splashFinished();
}

int32_t VRDevice::CallActionHook()
{
    return m_Rendering && m_Callbacks.actionHook != nullptr ? m_Callbacks.actionHook() : 0;
}

// Unlike the splash and action hooks, this one is also called while the device is not rendering.
int32_t VRDevice::CallQueryHook(intptr_t value)
{
    return m_Callbacks.queryHook != nullptr ? m_Callbacks.queryHook(value) : 0;
}

core::string VRDevice::GetDeviceName() const
{
    return NameFieldText(m_Definition->deviceName);
}

core::string VRDevice::GetModel() const
{
    return NameFieldText(m_Callbacks.modelName);
}

// Compares the whole layout value, not one bit as UsesSinglePassLayout does, so an array layout
// combined with another bit gives 2.
int32_t VRDevice::GetEyeTextureDimension() const
{
    return EyeTextureLayout() == kVRLayoutArray ? 5 : 2;
}

// Squeezes a viewport into one eye's half of the shared texture. For the full width, x 0 and width
// 1, eye 0 gets x 0 and eye 1 gets x 0.5, both with width 0.5; y and height pass through. When the
// result is false, out is not written.
bool VRDevice::GetDoubleWideViewport(int32_t eye, const Rectf& in, Rectf& out) const
{
    if (GetStereoRenderingPath() != 1 || GetSinglePassStereoKind() != 1)
        return false;
    out = in;
    out.x = (float(eye) + in.x) * 0.5f;
    out.width = in.width * 0.5f;
    return true;
}

void VRDevice::SetViewportScale(float scale)
{
    // The scale must stay the same for all cameras of a frame, so a change is refused until the
    // frame has finished.
    if (!m_FrameFinished)
    {
        ErrorString("Cannot change renderViewportScale while cameras are rendering!");
        return;
    }
    // Not a number survives the clamp below and would reach every eye viewport.
    if (std::isnan(scale))
    {
        WarningStringFormat("The Requested Viewport Scale: %f, is not a number. VRSettings.renderViewportScale reverted to %f.", double(scale),
                            double(m_ViewportScale));
        return;
    }
    const float clamped = scale > 1.0f ? 1.0f : scale < 0.0f ? 0.0f : scale;
    // Compared after clamping, so asking for 1.5 when the scale is already 1 sends no event.
    if (Same(clamped, m_ViewportScale))
        return;
    m_ViewportScale = clamped;
    SendEvent(kVREventViewportScale, VRFloatBits(clamped));
}

// Values below 1 are raised to 1, and so is not a number, because its comparison is false. The
// value is stored even while not rendering, but the provider is told only while rendering.
void VRDevice::SetOcclusionMaskScale(float scale)
{
    const float raised = scale > 1.0f ? scale : 1.0f;
    if (Same(raised, m_OcclusionMaskScale))
        return;
    m_OcclusionMaskScale = raised;
    if (m_Rendering && m_Callbacks.onOcclusionMaskScale != nullptr)
        m_Callbacks.onOcclusionMaskScale(raised);
}

// The change is stored and marked even while not rendering; only the event to the provider depends
// on m_Rendering.
void VRDevice::SetShowDeviceView(bool show)
{
    if (show == m_ShowDeviceView)
        return;
    m_ShowDeviceView = show;
    m_DeviceViewChanged = true;
    if (m_Rendering)
        SendEvent(kVREventShowDeviceView, show ? 1 : 0);
}

// The pointer leads into the device's own callback table, so it must not be kept beyond the
// device's life.
const VRDeviceStatistics* VRDevice::GetStats() const
{
    return m_Rendering ? &m_Callbacks.stats : nullptr;
}

void* VRDevice::GetNativePtr() const
{
    return m_Rendering ? m_Callbacks.nativePointer : nullptr;
}

void VRDevice::Recenter()
{
    if (m_Rendering)
        SendEvent(kVREventRecenter, 0);
}

int32_t VRDevice::GetTrackingSpaceType() const
{
    return m_Callbacks.getTrackingSpaceType != nullptr ? m_Callbacks.getTrackingSpaceType() : 0;
}

bool VRDevice::SetTrackingSpaceType(int32_t type)
{
    return m_Callbacks.setTrackingSpaceType != nullptr && m_Callbacks.setTrackingSpaceType(type);
}

// Hands the provider the caller's current values and writes the result back even on failure, so a
// provider that writes nothing leaves out as it was.
bool VRDevice::TryGetBoundaryDimensions(Vector3f* out, int32_t kind) const
{
    if (out == nullptr || m_Callbacks.tryGetBoundaryDimensions == nullptr)
        return false;
    float dimensions[3] = {out->x, out->y, out->z};
    const bool found = m_Callbacks.tryGetBoundaryDimensions(dimensions, kind);
    *out = Vector3f(dimensions[0], dimensions[1], dimensions[2]);
    return found;
}

bool VRDevice::TryGetBoundaryGeometry(VRBoundaryPoints* points, int32_t kind) const
{
    return QueryBoundaryGeometry(m_Callbacks, points, kind);
}

bool VRDevice::GetBoundaryVisible() const
{
    return m_Callbacks.getBoundaryVisible != nullptr && m_Callbacks.getBoundaryVisible();
}

void VRDevice::SetBoundaryVisible(bool visible)
{
    if (m_Callbacks.setBoundaryVisible != nullptr)
        m_Callbacks.setBoundaryVisible(visible);
}

bool VRDevice::GetBoundaryConfigured() const
{
    return m_Callbacks.getBoundaryConfigured != nullptr && m_Callbacks.getBoundaryConfigured();
}

// The four boundary operations answer for the loaded device, which need not be this object.
void VRDevice::GetPlaySpaceDimensions(Vector3f& out)
{
    // Zeroed first, because TryGetBoundaryDimensions starts from the values it is given: without a
    // device, or with a provider that writes nothing, the answer is zero.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (VRDevice* device = GetVRDevice())
        (void)device->TryGetBoundaryDimensions(&out, 0);
}

void VRDevice::GetTrackedSpaceDimensions(Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (VRDevice* device = GetVRDevice())
        (void)device->TryGetBoundaryDimensions(&out, 1);
}

// On false, points keeps its old contents; kind 0 asks for the play space and kind 1, below, for
// the tracked space.
bool VRDevice::GetPlaySpaceGeometry(VRBoundaryPoints* points)
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->TryGetBoundaryGeometry(points, 0);
}

bool VRDevice::GetTrackedSpaceGeometry(VRBoundaryPoints* points)
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->TryGetBoundaryGeometry(points, 1);
}
